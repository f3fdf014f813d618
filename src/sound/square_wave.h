// Square-wave samples for a schedule of tones, as a pure function of the
// sample position and a carried phase: no device, no clock, so tests and the
// audio thread share it.
//
// A schedule lists tones in sample numbers of one stream: each covers the
// samples [begin, end), in order, without overlap. A tone sounds as the PC's
// timer makes it, 1193180 / (1193180 div f) Hz; frequency 0 and the samples
// outside every tone are silence (0).
#pragma once

#include <cstdint>
#include <span>

#include "console/timing.h"

namespace letrdril {

struct SampleTone {
  int frequency = 0;
  std::int64_t begin = 0;  // first sample
  std::int64_t end = 0;    // one past the last sample
  bool operator==(const SampleTone&) const = default;
};

// The sample number at which an instant of the clock falls, when sample 0
// sounds at `origin`: floor((at - origin) * rate / 1193180). Tones that meet
// on the clock (one's end is the next's start) meet on the same sample, so the
// stream has no gap; each tone is its exact length to within one sample.
std::int64_t SampleAt(Instant at, Instant origin, int sample_rate);
// The instant at which sample `sample` sounds: the inverse of SampleAt,
// rounded up.
Instant InstantOfSample(std::int64_t sample, Instant origin, int sample_rate);

class SquareWave {
 public:
  SquareWave(int sample_rate, std::int16_t amplitude) : rate_(sample_rate), amplitude_(amplitude) {}

  // Writes out.size() samples starting at sample number `position`. The
  // phase goes on from the previous call and across tone changes, so
  // consecutive tones join without a jump in phase. Tones in `schedule` that
  // end at or before `position` are passed over.
  void Render(std::span<const SampleTone> schedule, std::int64_t position,
              std::span<std::int16_t> out);

  // Where in its cycle the wave stands, 0 (inclusive) to 1 (exclusive); the
  // first half of every cycle is high.
  double phase() const { return phase_; }
  void set_phase(double phase) { phase_ = phase; }

 private:
  int rate_;
  std::int16_t amplitude_;
  double phase_ = 0.0;
};

}  // namespace letrdril
