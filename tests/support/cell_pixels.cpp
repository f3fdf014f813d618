// The expected pixels of a text cell, from the font and the PC palette.
#include "cell_pixels.h"

#include <cstdio>

#include "common/pc_palette.h"
#include "font/font8x16.h"
#include "pixels/text_pixels.h"

namespace letrdril::testing {
namespace {

// The index is not range-checked here; the callers mask it to 0-15 for a foreground and 0-7 for a
// background.
std::uint32_t Rgb(int colour) {
  const PaletteRgb& c = kPcPalette[static_cast<std::size_t>(colour)];
  return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

}  // namespace

// The first rule that applies decides the pixel: the cursor's scan lines, then the hidden blink
// phase, then the glyph. A cursor therefore still shows on a blinking character that is hidden.
std::uint32_t ExpectedPixel(const ExpectedCell& expected, int x, int line) {
  const std::uint8_t attribute = expected.cell.attribute;
  const std::uint32_t foreground = Rgb(attribute & 0x0F);
  // Bit 7 means blinking, so only three bits are left for the background: attribute 0x9E gives
  // foreground 14 on background 1, blinking.
  const std::uint32_t background = Rgb((attribute >> 4) & 0x07);
  if (expected.cursor) {
    const ScanLines lines = CursorLines(*expected.cursor);
    if (line >= lines.first && line <= lines.last) return foreground;
  }
  if ((attribute & 0x80) && !expected.blink_shown) return background;
  const unsigned bits = GlyphRows(expected.cell.code)[static_cast<std::size_t>(line)];
  // A glyph row has eight pixels with bit 7 leftmost. The ninth column (x 8) repeats the eighth
  // for codes that extend and is plain background for others.
  const int bit_x = x < 8 ? x : (ExtendsToNinthColumn(expected.cell.code) ? 7 : -1);
  if (bit_x < 0) return background;
  return (bits >> (7 - bit_x)) & 1u ? foreground : background;
}

std::string CellMismatch(const PixelReader& pixel, int row, int column,
                         const ExpectedCell& expected) {
  for (int line = 0; line < kCellPixelHeight; ++line) {
    for (int x = 0; x < kCellPixelWidth; ++x) {
      const std::uint32_t want = ExpectedPixel(expected, x, line);
      // Rows and columns count from 1, so with 9x16 cells the cell at 2,3 starts at pixel 18,16.
      // The mask drops whatever a reader leaves above the 24 colour bits.
      const std::uint32_t got =
          pixel((column - 1) * kCellPixelWidth + x, (row - 1) * kCellPixelHeight + line) & 0xFFFFFF;
      if (got != want) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "cell %d,%d (code %u attribute %u): pixel %d,%d is %06X, expected %06X", row,
                      column, expected.cell.code, expected.cell.attribute, x, line, got, want);
        return text;
      }
    }
  }
  return "";
}

std::string ScreenMismatches(const PixelReader& pixel,
                             const std::array<ScreenCell, kScreenRows * kScreenColumns>& cells,
                             const CursorView& cursor, bool blink_shown) {
  std::string report;
  int count = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ExpectedCell expected{cells[(row - 1) * kScreenColumns + column - 1], blink_shown, {}};
      if (cursor.visible && cursor.row == row && cursor.column == column)
        expected.cursor = cursor.shape;
      const std::string mismatch = CellMismatch(pixel, row, column, expected);
      if (mismatch.empty()) continue;
      // Counting goes on after the fifth mismatch, so the closing line can give the full total
      // while the report stays short.
      if (++count <= 5) report += mismatch + "\n";
    }
  }
  if (count > 5) report += std::to_string(count) + " cells differ in all\n";
  return report;
}

}  // namespace letrdril::testing

namespace letrdril::testing {

// A cell passes only if all its pixels fit one and the same combination of phases; each cell is
// judged on its own, so neighbours may be in different phases.
std::string AnyPhaseMismatches(const PixelReader& pixel,
                               const std::array<ScreenCell, kScreenRows * kScreenColumns>& cells,
                               const CursorView& cursor) {
  std::string report;
  int count = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& cell = cells[(row - 1) * kScreenColumns + column - 1];
      const bool at_cursor = cursor.visible && cursor.row == row && cursor.column == column;
      std::string first;
      bool matched = false;
      for (const bool blink : {true, false}) {
        for (const bool drawn : {false, true}) {
          // Combinations that cannot apply are skipped: a plain cell away from the cursor is
          // compared once, a blinking cell under the cursor four times.
          if ((drawn && !at_cursor) || (!blink && !(cell.attribute & 0x80))) continue;
          ExpectedCell expected{cell, blink, {}};
          if (drawn) expected.cursor = cursor.shape;
          const std::string mismatch = CellMismatch(pixel, row, column, expected);
          if (mismatch.empty()) matched = true;
          // The mismatch kept comes from the earliest combination that failed; it is reported only
          // when none matched.
          if (first.empty()) first = mismatch;
        }
      }
      if (matched) continue;
      if (++count <= 5) report += first + "\n";
    }
  }
  if (count > 5) report += std::to_string(count) + " cells differ in all\n";
  return report;
}

}  // namespace letrdril::testing
