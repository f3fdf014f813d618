// Places the console's tones on the sample numbers of one audio stream, for
// every sound device: a tone starts on the sample its instant falls on, and a
// tone whose first samples the stream has already written (as silence)
// starts at the write position instead, whole, with every later tone moved
// by as much, so tones that meet on the clock still meet in the stream.
#pragma once

#include <cstdint>
#include <optional>

#include "console/ports.h"
#include "sound/square_wave.h"

namespace letrdril {

class SampleTimeline {
 public:
  // A new stream: sample 0 sounds at `origin`, and every tone `lead` samples
  // later than its instant (the silence the stream opens with).
  void Start(Instant origin, int sample_rate, std::int64_t lead);
  // After the tones were dropped: the next tone meets none.
  void Forget() { last_tone_end_ = 0; }

  // The samples of `tone` when `position` is the next sample the stream
  // writes, or nullopt when nothing of it is left after the stream's start
  // or the last tone placed. `gap_samples` grows by the samples a tone that
  // meets the last one had to move.
  std::optional<SampleTone> Place(ToneRecord tone, std::int64_t position,
                                  std::int64_t& gap_samples);

 private:
  Instant origin_ = 0;
  int rate_ = 1;
  std::int64_t shift_ = 0;     // samples the tones were moved later by
  Instant last_tone_end_ = 0;  // on the clock, of the last tone placed
};

}  // namespace letrdril
