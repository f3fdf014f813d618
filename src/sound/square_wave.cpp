// The square-wave renderer of square_wave.h.
#include "sound/square_wave.h"

#include <algorithm>

#include "console/tone_timing.h"

namespace letrdril {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t SampleAt(Instant at, Instant origin, int sample_rate) {
  // Split so the product stays in 64 bits for runs of any length.
  const std::int64_t cycles = at - origin;
  const std::int64_t whole = FloorDiv(cycles, kTimerHz);
  const std::int64_t rest = cycles - whole * kTimerHz;  // 0 to kTimerHz - 1
  return whole * sample_rate + rest * sample_rate / kTimerHz;
}

Instant InstantOfSample(std::int64_t sample, Instant origin, int sample_rate) {
  const std::int64_t whole = FloorDiv(sample, sample_rate);
  const std::int64_t rest = sample - whole * sample_rate;
  return origin + whole * kTimerHz + (rest * kTimerHz + sample_rate - 1) / sample_rate;
}

void SquareWave::Render(std::span<const SampleTone> schedule, std::int64_t position,
                        std::span<std::int16_t> out) {
  const std::int64_t stop = position + static_cast<std::int64_t>(out.size());
  auto tone = schedule.begin();
  std::size_t i = 0;
  for (std::int64_t at = position; at < stop;) {
    while (tone != schedule.end() && tone->end <= at) ++tone;
    // The run of samples from `at` that one tone (or the silence before the
    // next tone) covers.
    const bool sounding = tone != schedule.end() && tone->begin <= at;
    const std::int64_t until = tone == schedule.end() ? stop
                               : sounding             ? std::min(tone->end, stop)
                                                      : std::min(tone->begin, stop);
    const double step = sounding ? SoundedHz(tone->frequency) / static_cast<double>(rate_) : 0.0;
    for (; at < until; ++at, ++i) {
      if (step == 0.0) {
        out[i] = 0;
        continue;
      }
      out[i] = phase_ < 0.5 ? amplitude_ : static_cast<std::int16_t>(-amplitude_);
      phase_ += step;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
  }
}

}  // namespace letrdril
