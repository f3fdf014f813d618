// The code page 437 characters on a terminal that is not UTF-8: Latin-1's
// own characters where it has them, plain ASCII stand-ins for the rest (the
// lines and corners of the frame and banners as + - | =, accented letters
// as their base letters), and the full block as a blank in reverse video, so
// the big letters keep their shape and colour. Nothing outside the
// terminal's set is ever written.
#pragma once

#include <cstdint>
#include <string>

namespace letrdril {

// The characters a terminal takes, for drawing and for typed keys.
enum class Charset : unsigned char { kUtf8, kLatin1, kAscii };

// The bytes that show code page 437 `code` on a terminal of `charset`.
void AppendGlyph(Charset charset, std::uint8_t code, std::string& out);

// The ASCII stand-in for a code (32 to 126); the full block's is a blank.
char AsciiStandIn(std::uint8_t code);

}  // namespace letrdril
