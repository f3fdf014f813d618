// TextPixels: cells to pixels, redrawing only the cells whose look changed.
#include "pixels/text_pixels.h"

#include <algorithm>

#include "common/pc_palette.h"
#include "font/font8x16.h"

namespace letrdril {

PackedPalette ArgbPalette() {
  PackedPalette packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const PaletteRgb& c = kPcPalette[i];
    packed[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  return packed;
}

PackedPalette RgbaBytePalette() {
  PackedPalette packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const PaletteRgb& c = kPcPalette[i];
    packed[i] = 0xFF000000u | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
  }
  return packed;
}

bool HasBlinkingCells(const ScreenCellArray& cells) {
  return std::any_of(cells.begin(), cells.end(),
                     [](const ScreenCell& cell) { return (cell.attribute & 0x80) != 0; });
}

TextPixels::TextPixels(const PackedPalette& palette, Storage storage) : palette_(palette) {
  if (storage == Storage::kPicture) {
    pixels_.assign(static_cast<std::size_t>(kScreenPixelWidth) * kScreenPixelHeight, palette[0]);
  } else {
    rows_.assign(2 * static_cast<std::size_t>(kScreenPixelWidth), palette[0]);
  }
}

TextPixels::CellLook TextPixels::LookOf(const TextFrame& frame, int row, int column) {
  const ScreenCell& cell = (*frame.cells)[(row - 1) * kScreenColumns + (column - 1)];
  CellLook look;
  look.code = cell.code;
  look.foreground = cell.attribute & 0x0F;
  look.background = (cell.attribute >> 4) & 0x07;
  look.glyph_shown = (cell.attribute & 0x80) == 0 || frame.blink_shown;
  const CursorView& cursor = frame.cursor;
  if (cursor.visible && frame.cursor_shown && cursor.row == row && cursor.column == column) {
    const ScanLines lines = CursorLines(cursor.shape);
    look.cursor_first = static_cast<std::int8_t>(lines.first);
    look.cursor_last = static_cast<std::int8_t>(lines.last);
  }
  return look;
}

void TextPixels::DrawCellLine(const CellLook& look, int line, std::uint32_t* out) const {
  const std::uint32_t foreground = palette_[look.foreground];
  const std::uint32_t background = palette_[look.background];
  if (line >= look.cursor_first && line <= look.cursor_last) {
    std::fill(out, out + kCellPixelWidth, foreground);
    return;
  }
  const unsigned bits =
      look.glyph_shown ? GlyphRows(look.code)[static_cast<std::size_t>(line)] : 0u;
  for (int x = 0; x < kGlyphWidth; ++x) out[x] = (bits >> (7 - x)) & 1u ? foreground : background;
  out[kGlyphWidth] = ExtendsToNinthColumn(look.code) && (bits & 1u) ? foreground : background;
}

void TextPixels::DrawCell(int row, int column, const CellLook& look) {
  if (pixels_.empty()) return;  // drawn by Row when asked for
  std::uint32_t* line_start =
      pixels_.data() + static_cast<std::size_t>(row - 1) * kCellPixelHeight * kScreenPixelWidth +
      static_cast<std::size_t>(column - 1) * kCellPixelWidth;
  for (int line = 0; line < kCellPixelHeight; ++line, line_start += kScreenPixelWidth) {
    DrawCellLine(look, line, line_start);
  }
}

const std::uint32_t* TextPixels::Row(int y, int from, int to) {
  if (!pixels_.empty()) return pixels_.data() + static_cast<std::ptrdiff_t>(y) * kScreenPixelWidth;
  const std::size_t slot = static_cast<std::size_t>(y & 1);
  std::uint32_t* out = rows_.data() + slot * kScreenPixelWidth;
  const int first = from / kCellPixelWidth, last = (to + kCellPixelWidth - 1) / kCellPixelWidth;
  RowDrawn& drawn = row_drawn_[slot];
  if (drawn.y == y && drawn.first <= first && last <= drawn.last) return out;
  const std::size_t cells = static_cast<std::size_t>(y / kCellPixelHeight) * kScreenColumns;
  for (int column = first; column < last; ++column) {
    DrawCellLine(shown_[cells + static_cast<std::size_t>(column)], y % kCellPixelHeight,
                 out + column * kCellPixelWidth);
  }
  // The cells drawn before for the same row are still good.
  drawn = drawn.y == y ? RowDrawn{y, std::min(first, drawn.first), std::max(last, drawn.last)}
                       : RowDrawn{y, first, last};
  return out;
}

PixelRect TextPixels::Draw(const TextFrame& frame) {
  int first_row = kScreenRows + 1, last_row = 0;
  int first_column = kScreenColumns + 1, last_column = 0;
  cells_drawn_ = 0;
  const auto look_at = [&](int row, int column) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
    const CellLook look = LookOf(frame, row, column);
    CellLook& shown = shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
    if (valid_ && shown == look) return;
    DrawCell(row, column, look);
    shown = look;
    ++cells_drawn_;
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
  };
  // The same cells in the same blink phase (a cursor's blink or move): only
  // the cells under the cursor, before and now, can look different.
  const bool same_cells =
      valid_ && frame.blink_shown == last_blink_shown_ && *frame.cells == last_cells_;
  if (same_cells) {
    look_at(last_cursor_.row, last_cursor_.column);
    look_at(frame.cursor.row, frame.cursor.column);
  } else {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) look_at(row, column);
    }
    last_cells_ = *frame.cells;
    last_blink_shown_ = frame.blink_shown;
  }
  last_cursor_ = frame.cursor;
  valid_ = true;
  if (cells_drawn_ == 0) return {};
  row_drawn_ = {};
  return {(first_column - 1) * kCellPixelWidth, (first_row - 1) * kCellPixelHeight,
          (last_column - first_column + 1) * kCellPixelWidth,
          (last_row - first_row + 1) * kCellPixelHeight};
}

}  // namespace letrdril
