// The screens of a whole drill run, made in-process over a virtual clock:
// what the screen holds each time the input waits for the player, and at the
// end. End-to-end tests of a front-end wait for these screens to appear.
#pragma once

#include <string>
#include <vector>

#include "console/ports.h"
#include "pixels/text_pixels.h"

namespace letrdril::testing {

struct ShownScreen {
  ScreenCells cells;
  CursorView cursor;
};

struct DrillScreens {
  std::vector<ShownScreen> at_inputs;  // one for each line, before it is typed
  ShownScreen last;                    // after the run has stopped
  int exit_code = -1;
};

// Runs the drill with the player typing `lines` (each ended by Enter).
DrillScreens ScreensOfRun(const std::vector<std::string>& lines);

}  // namespace letrdril::testing
