// The code page 437 characters on a terminal that is not UTF-8: the lines
// and corners of the frame and the banners from the DEC special graphics set
// (ESC ( 0, which terminals draw in any locale; double lines as single
// ones), Latin-1's own characters where it has them, plain ASCII stand-ins
// for the rest (accented letters as their base letters), and the full block
// as a blank in reverse video, so the big letters keep their shape and
// colour. Nothing outside the terminal's set is ever written, and the
// graphics set is left again after each character.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/charset.h"

namespace letrdril {

// The bytes that show code page 437 `code` on a terminal of `charset`.
void AppendGlyph(Charset charset, std::uint8_t code, std::string& out);

// The ASCII stand-in for a code (32 to 126); the full block's is a blank.
char AsciiStandIn(std::uint8_t code);

}  // namespace letrdril
