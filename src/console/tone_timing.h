// The speaker's arithmetic on the PC's terms: how a Tone duration in clock
// ticks becomes units of 1/22 tick and speaker timer periods, which values
// are refused, and the tone the timer really makes from a frequency.
#pragma once

#include <cstdint>

#include "console/timing.h"

namespace letrdril {

inline constexpr int kToneLimit = 65535;  // ticks, units and periods are each held in 16 bits
inline constexpr int kLowestToneHz = 37;
inline constexpr int kHighestToneHz = 32767;

// A duration is refused when it is negative (-0.0 and NaN included) or rounds
// to more than 65535 ticks.
bool ToneDurationRefused(float duration);
// duration * 22 in single precision, rounded to nearest with halves to even,
// at most 65535. Only for durations that are not refused.
int ToneUnits(float duration);
// One unit sounds for 1.5 timer periods: units + units div 2, at most 65535.
int TonePeriods(int units);
// A frequency is refused when below 0 or from 1 to 36 Hz (0 is a silent
// interval), or above what 16 bits hold.
bool ToneFrequencyRefused(int frequency);
// The length of a tone of `periods` speaker timer periods, in timer cycles.
constexpr Instant ToneCycles(int periods) {
  return static_cast<Instant>(periods) * kSpeakerPeriodCycles;
}
// The timer divides its 1193180 Hz clock by the whole number 1193180 div f, so
// the tone heard is 1193180 / (1193180 div f) Hz. 0 for a silent interval.
double SoundedHz(int frequency);

}  // namespace letrdril
