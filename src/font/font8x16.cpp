// The generated glyph table behind font8x16.h.
#include "font/font8x16.h"

#include "letrdril_font_data.h"

namespace letrdril {

std::span<const std::uint8_t, kGlyphHeight> GlyphRows(std::uint8_t code) {
  return std::span<const std::uint8_t, kGlyphHeight>(font_data::kGlyphRows[code], kGlyphHeight);
}

char32_t GlyphUnicode(std::uint8_t code) {
  return font_data::kGlyphUnicode[code];
}

}  // namespace letrdril
