// CLOCK_MONOTONIC in timer cycles.
#include "platform/monotonic_clock.h"

#include <time.h>

#include <climits>

namespace letrdril {

// Reads CLOCK_MONOTONIC in timer cycles and turns a deadline into a wait for poll() or ppoll().
// Each wait method reads the clock once, so the test for a passed deadline and the subtraction use
// the same instant.
Instant MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return CyclesFromNanoseconds(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
}

Instant MonotonicClock::Now() {
  return MonotonicNow();
}

int MonotonicClock::PollTimeoutUntil(Instant deadline) {
  if (deadline == kForever) return -1;
  const Instant now = Now();
  if (deadline <= now) return 0;
  const std::int64_t ns = NanosecondsFromCycles(deadline - now);
  const std::int64_t ms = (ns + 999'999) / 1'000'000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace letrdril

namespace letrdril {

std::int64_t MonotonicClock::NanosecondsUntil(Instant deadline) {
  if (deadline == kForever) return -1;
  const Instant now = Now();
  if (deadline <= now) return 0;
  // Whole seconds and the remainder are converted apart, because multiplying all the cycles by
  // 1'000'000'000 would overflow 64 bits for waits beyond about two hours.
  const std::int64_t cycles = deadline - now;
  // Rounded up, so a wait never ends before its deadline.
  return (cycles / kTimerHz) * 1'000'000'000 +
         ((cycles % kTimerHz) * 1'000'000'000 + kTimerHz - 1) / kTimerHz;
}

}  // namespace letrdril
