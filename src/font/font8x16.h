// The PC's 8x16 text-mode font for code page 437: 256 glyphs of 16 rows of 8
// pixels, generated at build time from Debian's console-data font
// default8x16.psf.gz (GNU General Public License, version 2).
#pragma once

#include <cstdint>
#include <span>

namespace letrdril {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// The rows of the glyph of `code`, top first; in each row the leftmost pixel
// is the highest bit.
std::span<const std::uint8_t, kGlyphHeight> GlyphRows(std::uint8_t code);

// The Unicode character the glyph of `code` stands for in the font (the space
// for 0, the no-break space for 255).
char32_t GlyphUnicode(std::uint8_t code);

}  // namespace letrdril
