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
  kBasic16,     // 30-37 / 90-97 and 40-47, in the Linux console's palette (the PC's)
  kFewXterm,    // 8 or 16 colours in xterm's palette, where 47 is nearly white
};

// The mode a terminal takes: the 16 basic colours on the Linux console
// (TERM=linux, whatever COLORTERM says), 24-bit when COLORTERM says truecolor
// or 24bit; inside a multiplexer (TERM screen or tmux) whose terminfo entry
// has fewer than 256 colours (`colours`, -1 when unknown), its few colours:
// it turns every other colour down to those of its outer terminal (an
// xterm's); else the 256-colour cube.
// Either string may be null (unset).
ColourMode ColourModeFor(const char* term, const char* colorterm, int colours = -1);

// True for the TERM names of terminal multiplexers (screen, tmux and their
// variants), whose terminfo entry says what they pass on.
bool IsMultiplexerTerm(const char* term);

// The entry 16 to 255 of the 256-colour palette nearest to PC colour `colour`.
int NearestCubeEntry(int colour);

// Appends the SGR parameters (no CSI, no final 'm') selecting PC colour
// 0 to 15 as foreground or background, e.g. "38;2;0;0;170".
void AppendForegroundParameters(ColourMode mode, int colour, std::string& out);
void AppendBackgroundParameters(ColourMode mode, int colour, std::string& out);

}  // namespace letrdril
