// Time on the PC's terms. Every instant and length is counted in cycles of the
// 1193180 Hz timer clock, so clock ticks (65536 cycles) and speaker timer
// periods (2048 cycles) are whole numbers and nothing drifts.
#pragma once

#include <cstdint>
#include <limits>

namespace letrdril {

// Cycles of the 1193180 Hz timer since an arbitrary origin (monotonic).
using Instant = std::int64_t;

inline constexpr std::int64_t kTimerHz = 1193180;
inline constexpr std::int64_t kTickCycles = 65536;  // one clock tick, about 54.925 ms
inline constexpr std::int64_t kSpeakerPeriodCycles =
    2048;  // one speaker timer period, about 1.7164 ms
inline constexpr Instant kForever = std::numeric_limits<Instant>::max();

constexpr std::int64_t CyclesFromNanoseconds(std::int64_t ns) {
  // Split to keep the product inside 64 bits for any uptime.
  return (ns / 1'000'000'000) * kTimerHz + (ns % 1'000'000'000) * kTimerHz / 1'000'000'000;
}
constexpr std::int64_t NanosecondsFromCycles(std::int64_t cycles) {
  return (cycles / kTimerHz) * 1'000'000'000 + (cycles % kTimerHz) * 1'000'000'000 / kTimerHz;
}
constexpr double MillisecondsFromCycles(std::int64_t cycles) {
  return static_cast<double>(cycles) * 1000.0 / static_cast<double>(kTimerHz);
}

}  // namespace letrdril
