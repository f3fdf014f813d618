// SampleTimeline: tones of the clock to sample numbers of a stream.
#include "sound/sample_timeline.h"

#include <algorithm>

namespace letrdril {

void SampleTimeline::Start(Instant origin, int sample_rate, std::int64_t lead) {
  origin_ = origin;
  rate_ = sample_rate;
  shift_ = lead;
  last_tone_end_ = origin;
}

std::optional<SampleTone> SampleTimeline::Place(ToneRecord tone, std::int64_t position,
                                                std::int64_t& gap_samples) {
  const bool meets_last = tone.start <= last_tone_end_;
  // Cutting the start to the last tone's end keeps placed tones in order and free of overlap, as
  // Render needs.
  tone.start = std::max({tone.start, last_tone_end_, origin_});
  if (tone.end <= tone.start) return std::nullopt;
  SampleTone placed{tone.frequency, SampleAt(tone.start, origin_, rate_) + shift_,
                    SampleAt(tone.end, origin_, rate_) + shift_};
  if (placed.begin < position) {
    const std::int64_t late = position - placed.begin;
    // With begin 1000 and position 1200, late is 200; kept in shift_, it makes a tone starting at
    // this one's end begin exactly at placed.end.
    shift_ += late;
    placed.begin += late;
    placed.end += late;
    if (meets_last) gap_samples += late;
  }
  // Kept in clock time, without the shift, because the next tone's start is compared with it.
  last_tone_end_ = tone.end;
  return placed;
}

}  // namespace letrdril
