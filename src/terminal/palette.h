// The PC's 16 text colours on a terminal: the SGR bytes that select a colour
// in each of the three ways terminals take them (24-bit, the 256-colour cube,
// the 16 basic colours).
#pragma once

#include <cstdint>
#include <string>

#include "common/pc_palette.h"

namespace letrdril {

enum class ColourMode : std::uint8_t {
  kTrueColour,  // 38;2;R;G;B and 48;2;R;G;B
  kCube256,     // 38;5;N and 48;5;N, N from 16 to 255
  kBasic16,     // 30-37 / 90-97 and 40-47
};

// The mode a terminal takes: the 16 basic colours on the Linux console
// (TERM=linux, whatever COLORTERM says), 24-bit when COLORTERM says truecolor
// or 24bit, else the 256-colour cube.
// Either argument may be null (unset).
ColourMode ColourModeFor(const char* term, const char* colorterm);

// The entry 16 to 255 of the 256-colour palette nearest to PC colour `colour`.
int NearestCubeEntry(int colour);

// Appends the SGR parameters (no CSI, no final 'm') selecting PC colour
// 0 to 15 as foreground or background, e.g. "38;2;0;0;170".
void AppendForegroundParameters(ColourMode mode, int colour, std::string& out);
void AppendBackgroundParameters(ColourMode mode, int colour, std::string& out);

}  // namespace letrdril
