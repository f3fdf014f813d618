// The cursor's blink on the PC's colour text display, for the front-ends that
// draw the cursor themselves (the window, the page): shown for 8 frames,
// hidden for 8, twice the rate of the characters' blink (console/blink.h,
// whose frames it counts).
#pragma once

#include "console/blink.h"

namespace letrdril {

// The cursor is shown for 8 frames, hidden for 8 (twice the blink's rate).
inline constexpr int kCursorFramesPerPhase = 8;

constexpr bool CursorShown(Instant now) {
  return PhaseOn(now, kCursorFramesPerPhase);
}

}  // namespace letrdril
