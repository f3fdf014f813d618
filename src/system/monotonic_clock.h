// The console's clock on Linux: CLOCK_MONOTONIC in cycles of the 1193180 Hz
// timer, so clock ticks are 65536 cycles.
#pragma once

#include <time.h>

#include <cstdint>

#include "console/ports.h"

namespace letrdril {

class MonotonicClock : public Clock {
 public:
  Instant Now() override;
  // Nanoseconds from now until `deadline`, rounded up so a wait never ends
  // before it: -1 for kForever, 0 once it has passed.
  std::int64_t NanosecondsUntil(Instant deadline);
  // Blocks until the clock reaches `deadline`, watching nothing else; for
  // kForever, blocks for good (without spinning).
  void SleepUntil(Instant deadline);
};

// The monotonic clock read directly, in the same cycles.
Instant MonotonicNow();

// The kernel may end a poll up to 0.1% of its timeout late. A wait that must
// end on its deadline asks for this much instead, and its next turn waits out
// the rest in a short poll.
std::int64_t ShortenedForPollSlack(std::int64_t ns);
// A ppoll() timeout of `ns` nanoseconds (not negative).
timespec TimespecFromNanoseconds(std::int64_t ns);

}  // namespace letrdril
