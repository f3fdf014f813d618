// The rates of the PC's colour text display: 70 frames a second, blinking
// characters that change every 16 frames, and a blinking cursor. Pure
// functions of the console's clock, so every front-end blinks alike.
#pragma once

#include "console/timing.h"

namespace letrdril {

inline constexpr int kFramesPerSecond = 70;
// Characters with the blink attribute are shown for 16 frames, hidden for 16.
inline constexpr int kBlinkFramesPerPhase = 16;
// The cursor is shown for 8 frames, hidden for 8 (twice the blink's rate).
inline constexpr int kCursorFramesPerPhase = 8;

// The display frame the clock stands in.
constexpr std::int64_t FrameAt(Instant now) {
  return now * kFramesPerSecond / kTimerHz;
}
// True in the first half of each 2 x frames_per_phase cycle.
constexpr bool PhaseOn(Instant now, int frames_per_phase) {
  return (FrameAt(now) / frames_per_phase) % 2 == 0;
}
// The first instant after `now` at which PhaseOn changes.
constexpr Instant NextPhaseChange(Instant now, int frames_per_phase) {
  const std::int64_t frame = (FrameAt(now) / frames_per_phase + 1) * frames_per_phase;
  // The first instant of that frame, rounded up.
  return (frame * kTimerHz + kFramesPerSecond - 1) / kFramesPerSecond;
}

constexpr bool BlinkShown(Instant now) {
  return PhaseOn(now, kBlinkFramesPerPhase);
}
constexpr bool CursorShown(Instant now) {
  return PhaseOn(now, kCursorFramesPerPhase);
}

}  // namespace letrdril
