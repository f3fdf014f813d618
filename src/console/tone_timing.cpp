// The speaker's arithmetic of tone_timing.h.
#include "console/tone_timing.h"

#include <algorithm>
#include <cmath>

namespace letrdril {

bool ToneDurationRefused(float duration) {
  if (std::isnan(duration) || std::signbit(duration)) return true;
  // nearbyint rounds halves to even in the default rounding mode, as the PC does.
  return std::nearbyint(duration) > static_cast<float>(kToneLimit);
}

int ToneUnits(float duration) {
  // The product is taken in single precision first: 1.16f * 22 is 25.52f and
  // gives 26, the same as 1.2f * 22 (26.4f).
  const float product = duration * 22.0f;
  const float units = std::nearbyint(product);
  return units >= static_cast<float>(kToneLimit) ? kToneLimit : static_cast<int>(units);
}

int TonePeriods(int units) {
  return std::min(units + units / 2, kToneLimit);
}

bool ToneFrequencyRefused(int frequency) {
  return frequency < 0 || (frequency > 0 && frequency < kLowestToneHz) ||
         frequency > kHighestToneHz;
}

double SoundedHz(int frequency) {
  if (frequency <= 0) return 0.0;
  return static_cast<double>(kTimerHz) / static_cast<double>(kTimerHz / frequency);
}

}  // namespace letrdril
