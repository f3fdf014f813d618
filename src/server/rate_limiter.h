// Token buckets by key (a device id, an address, an account): each key may
// spend `burst` at once and earns `per_second` back. Thread-safe; keys that
// are full again are forgotten now and then, so the map stays small.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace letrdril::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double per_second, double burst) : per_second_(per_second), burst_(burst) {}

  // Spends one token; false (with the whole seconds until one is back in
  // `retry_after`) when there is none.
  bool Take(const std::string& key, int* retry_after = nullptr,
            Clock::time_point now = Clock::now());
  // True while the key has no token, without spending one.
  bool Empty(const std::string& key, int* retry_after = nullptr,
             Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  Bucket& Refill(const std::string& key, Clock::time_point now);
  void Prune(Clock::time_point now);
  int RetryAfter(const Bucket& bucket) const;

  const double per_second_;
  const double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_prune_{};
};

}  // namespace letrdril::server
