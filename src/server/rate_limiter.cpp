// The token buckets.
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace letrdril::server {
namespace {
// Keeps one bucket for each key and refills it only when the key is asked about, from the time
// passed. Take and Empty hold the mutex throughout; Refill, Prune and RetryAfter rely on that.
constexpr auto kPruneEvery = std::chrono::seconds(60);
}

RateLimiter::Bucket& RateLimiter::Refill(const std::string& key, Clock::time_point now) {
  // Pruning comes before the lookup, so it cannot erase the bucket whose reference is returned.
  Prune(now);
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& bucket = it->second;
  const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
  if (seconds > 0) {
    bucket.tokens = std::min(burst_, bucket.tokens + seconds * per_second_);
    bucket.updated = now;
  }
  return bucket;
}

void RateLimiter::Prune(Clock::time_point now) {
  if (now - last_prune_ < kPruneEvery) return;
  last_prune_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    const double seconds = std::chrono::duration<double>(now - entry.second.updated).count();
    // A full bucket equals the one a new key would get, so forgetting it changes no answer.
    return entry.second.tokens + seconds * per_second_ >= burst_;
  });
}

int RateLimiter::RetryAfter(const Bucket& bucket) const {
  // With 0.25 tokens at 0.5 a second, the missing 0.75 takes 1.5 seconds, given as 2.
  return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tokens) / per_second_)));
}

bool RateLimiter::Take(const std::string& key, int* retry_after, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = Refill(key, now);
  if (bucket.tokens < 1.0) {
    if (retry_after) *retry_after = RetryAfter(bucket);
    return false;
  }
  bucket.tokens -= 1.0;
  return true;
}

bool RateLimiter::Empty(const std::string& key, int* retry_after, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = Refill(key, now);
  if (bucket.tokens >= 1.0) return false;
  if (retry_after) *retry_after = RetryAfter(bucket);
  return true;
}

}  // namespace letrdril::server
