// The body of a post to a class's runs: the device id and the runs from the
// outbox, as JSON (names as UTF-8, as the CSV prints them).
#pragma once

#include <string>
#include <vector>

#include "store/progress_outbox.h"

namespace letrdril {

// At most this many runs in one post (each well under a kilobyte, so the
// body stays far below the class's size limit).
inline constexpr int kRunsPerPost = 20;

std::string RunsBody(const std::string& device, const std::vector<OutboxRun>& runs);

}  // namespace letrdril
