// The console's clock on Linux: CLOCK_MONOTONIC in cycles of the 1193180 Hz
// timer, so clock ticks are 65536 cycles.
#pragma once

#include "console/ports.h"

namespace letrdril {

class MonotonicClock : public Clock {
 public:
  Instant Now() override;
  // Milliseconds from now until `deadline` for poll(): rounded up, so a wait
  // never ends before its deadline; -1 for kForever, 0 once it has passed.
  int PollTimeoutUntil(Instant deadline);
  // The same in nanoseconds, rounded up, for ppoll(): -1 for kForever.
  std::int64_t NanosecondsUntil(Instant deadline);
};

// The monotonic clock read directly, in the same cycles.
Instant MonotonicNow();

}  // namespace letrdril
