// One post of the runs to a class, and what its answer means for the
// outbox: 2xx sent; 408, 429, 5xx and no answer at all tried again later;
// any other answer never to be accepted.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace letrdril {

enum class PostOutcome { kSent, kRetry, kRefused };

struct PostAnswer {
  long status = 0;  // the HTTP status; 0 when there was no answer
  std::optional<std::chrono::seconds> retry_after;
  std::string error;  // why there was no answer
};

PostOutcome OutcomeOf(const PostAnswer& answer);

// Posts `body` (JSON) to `url`, https only, trusting `ca_file` in place of
// the system's certificates when it is not "". Gives up when `abort` is set.
PostAnswer PostRuns(const std::string& url, const std::string& ca_file, const std::string& body,
                    const std::atomic<bool>& abort);

}  // namespace letrdril
