// CLOCK_MONOTONIC in timer cycles, and waits that end on their deadline.
#include "system/monotonic_clock.h"

#include <poll.h>

namespace letrdril {

// Reads the monotonic clock as timer cycles and sleeps to a deadline by turning the cycles left
// into a poll timeout, polling again until the clock gets there.
Instant MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return CyclesFromNanoseconds(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec);
}

Instant MonotonicClock::Now() {
  return MonotonicNow();
}

std::int64_t MonotonicClock::NanosecondsUntil(Instant deadline) {
  if (deadline == kForever) return -1;
  const Instant now = Now();
  if (deadline <= now) return 0;
  const std::int64_t cycles = deadline - now;
  // Whole seconds are split off to keep the products small. The rest rounds up: one cycle at
  // 1193180 Hz gives 839, not 838.
  return (cycles / kTimerHz) * 1'000'000'000 +
         ((cycles % kTimerHz) * 1'000'000'000 + kTimerHz - 1) / kTimerHz;
}

void MonotonicClock::SleepUntil(Instant deadline) {
  // Forever has no timeout: the wait blocks (a signal's handler only ends
  // one turn of it).
  if (deadline == kForever) {
    for (;;) ppoll(nullptr, 0, nullptr, nullptr);
  }
  while (Now() < deadline) {
    const timespec wait =
        TimespecFromNanoseconds(ShortenedForPollSlack(NanosecondsUntil(deadline)));
    ppoll(nullptr, 0, &wait, nullptr);
  }
}

std::int64_t ShortenedForPollSlack(std::int64_t ns) {
  // 10 ms becomes 9,890,000 ns; waits up to 2 ms stay whole.
  return ns > 2'000'000 ? ns - (ns / 1000 + 100'000) : ns;
}

timespec TimespecFromNanoseconds(std::int64_t ns) {
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace letrdril
