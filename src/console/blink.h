// The blink of the PC's colour text display, for every front-end: the
// display draws 70 frames a second, and characters with the blink attribute
// (bit 7) are shown for 16 frames, then hidden for 16. Pure functions of the
// console's clock, so the terminal, the window and the page blink alike.
#pragma once

#include <cstdint>

#include "console/screen.h"
#include "console/timing.h"

namespace letrdril {

inline constexpr int kFramesPerSecond = 70;
// Characters with the blink attribute are shown for 16 frames, hidden for 16.
inline constexpr int kBlinkFramesPerPhase = 16;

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

// Whether blinking characters are shown at `now`.
constexpr bool BlinkShown(Instant now) {
  return PhaseOn(now, kBlinkFramesPerPhase);
}
// The next instant at which they appear or go.
constexpr Instant NextBlinkChange(Instant now) {
  return NextPhaseChange(now, kBlinkFramesPerPhase);
}

// True when the cell looks different in the two blink phases: it has the
// blink attribute and shows ink in a colour other than its background. A
// blank (ShowsBlank) or ink in the background's colour looks the same shown
// or hidden, so its blink costs no redraw.
constexpr bool BlinksVisibly(const ScreenCell& cell) {
  return (cell.attribute & 0x80) != 0 && !ShowsBlank(cell.code) &&
         (cell.attribute & 0x0F) != ((cell.attribute >> 4) & 0x07);
}

// True when some cell blinks visibly: only then does the blink cost a
// front-end a redraw.
bool HasBlinkingCells(const ScreenCells& cells);

}  // namespace letrdril
