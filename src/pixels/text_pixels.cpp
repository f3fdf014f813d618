// TextPixels: cells to pixels, redrawing only the cells whose look changed.
#include "pixels/text_pixels.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/pc_palette.h"
#include "console/blink.h"
#include "font/font8x16.h"

namespace letrdril {
namespace {

// Joins each run of one row to the run with the same columns right above it,
// keeping the order (runs come row by row).
void JoinRunsBelow(std::vector<PixelRect>& runs) {
  std::vector<PixelRect> joined;
  joined.reserve(runs.size());
  for (const PixelRect& run : runs) {
    const auto above = std::find_if(joined.begin(), joined.end(), [&](const PixelRect& r) {
      return r.x == run.x && r.width == run.width && r.y + r.height == run.y;
    });
    if (above != joined.end()) {
      above->height += run.height;
    } else {
      joined.push_back(run);
    }
  }
  runs = std::move(joined);
}

}  // namespace

// Turns a frame of character cells into 32-bit pixels in two stages. Draw reduces the cells it
// examines to a CellLook, compares each with the one stored in shown_, and handles only those that
// differ. With a kept picture, DrawCell paints such a cell at once; otherwise the new look is just
// stored, and Row paints the requested scan line from shown_ later. Both paths end in
// DrawCellLine, so they give the same pixels. Row therefore depends on an earlier Draw.
PackedPalette ArgbPalette() {
  PackedPalette packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const PaletteRgb& c = kPcPalette[i];
    packed[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  }
  return packed;
}

// Red goes in the lowest byte here: r = 0xAA, g = 0x55, b = 0 packs to 0xFF0055AA, which a
// little-endian machine stores as AA 55 00 FF.
PackedPalette RgbaBytePalette() {
  PackedPalette packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const PaletteRgb& c = kPcPalette[i];
    packed[i] = 0xFF000000u | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | c.r;
  }
  return packed;
}

TextPixels::TextPixels(const PackedPalette& palette, Storage storage) : palette_(palette) {
  if (storage == Storage::kPicture) {
    picture_.reset(new std::uint32_t[kPicturePixels]);
  } else {
    // Two rows suffice for a blend of vertical neighbours: y and y + 1 differ in parity, so
    // drawing one does not overwrite the other.
    rows_.assign(2 * static_cast<std::size_t>(kScreenPixelWidth), palette[0]);
  }
}

TextPixels::CellLook TextPixels::LookOf(const TextFrame& frame, int row, int column) {
  const ScreenCell& cell = (*frame.cells)[(row - 1) * kScreenColumns + (column - 1)];
  CellLook look;
  look.code = cell.code;
  look.foreground = cell.attribute & 0x0F;
  look.background = (cell.attribute >> 4) & 0x07;
  // A cell that looks the same in both blink phases keeps one look, so the
  // blink never draws it again.
  look.glyph_shown = frame.blink_shown || !BlinksVisibly(cell);
  const CursorView& cursor = frame.cursor;
  if (cursor.visible && frame.cursor_shown && cursor.row == row && cursor.column == column) {
    const ScanLines lines = CursorLines(cursor.shape);
    look.cursor_first = static_cast<std::int8_t>(lines.first);
    look.cursor_last = static_cast<std::int8_t>(lines.last);
  }
  return look;
}

TextPixels::CellInk TextPixels::InkOf(const CellLook& look) const {
  CellInk ink{palette_[look.foreground], palette_[look.background], {}};
  for (unsigned lit = 0; lit < 4; ++lit) {
    ink.pairs[lit][0] = lit & 1u ? ink.foreground : ink.background;
    ink.pairs[lit][1] = lit & 2u ? ink.foreground : ink.background;
  }
  return ink;
}

const std::uint8_t* TextPixels::GlyphOf(const CellLook& look) {
  // A hidden glyph becomes sixteen zero rows, so DrawCellLine needs no blink test of its own.
  static constexpr std::uint8_t kNoGlyph[kCellPixelHeight] = {};
  return look.glyph_shown ? GlyphRows(look.code).data() : kNoGlyph;
}

// Bit 7 of a glyph row is the leftmost pixel: four stores of two pixels,
// then the ninth pixel.
[[gnu::always_inline]] inline void TextPixels::DrawCellLine(const CellLook& look,
                                                            const CellInk& ink,
                                                            const std::uint8_t* glyph, int line,
                                                            std::uint32_t* out) {
  // Tested before the glyph, so the cursor covers all nine pixels and still shows while a blink
  // hides the character.
  if (line >= look.cursor_first && line <= look.cursor_last) {
    std::fill(out, out + kCellPixelWidth, ink.foreground);
    return;
  }
  const unsigned bits = glyph[line];
  if (bits == 0) {  // most lines of most cells: the background only
    for (int pair = 0; pair < kGlyphWidth / 2; ++pair)
      std::memcpy(out + 2 * pair, ink.pairs[0], sizeof ink.pairs[0]);
    out[kGlyphWidth] = ink.background;
    return;
  }
  for (int pair = 0; pair < kGlyphWidth / 2; ++pair) {
    // Bits 0x60, for example: pair 0 reads bits 7 and 6 as 0 and 1, index 2, background then
    // foreground; pair 1 reads 1 and 0, index 1, the reverse.
    const unsigned left = (bits >> (7 - 2 * pair)) & 1u;
    const unsigned right = (bits >> (6 - 2 * pair)) & 1u;
    std::memcpy(out + 2 * pair, ink.pairs[left | right << 1], sizeof ink.pairs[0]);
  }
  out[kGlyphWidth] =
      ExtendsToNinthColumn(look.code) && (bits & 1u) ? ink.foreground : ink.background;
}

void TextPixels::DrawCell(int row, int column, const CellLook& look) {
  if (!picture_) return;  // drawn by Row when asked for
  // The colours and the glyph, the same on every line, looked up once.
  const CellInk ink = InkOf(look);
  const std::uint8_t* glyph = GlyphOf(look);
  std::uint32_t* out = picture_.get() +
                       static_cast<std::size_t>(row - 1) * kCellPixelHeight * kScreenPixelWidth +
                       static_cast<std::size_t>(column - 1) * kCellPixelWidth;
  for (int line = 0; line < kCellPixelHeight; ++line, out += kScreenPixelWidth) {
    DrawCellLine(look, ink, glyph, line, out);
  }
}

const std::uint32_t* TextPixels::Row(int y, int from, int to) {
  // Both storages return a pointer to pixel 0 of the row, not to `from`, so callers index by
  // absolute x.
  if (picture_) return picture_.get() + static_cast<std::ptrdiff_t>(y) * kScreenPixelWidth;
  const std::size_t slot = static_cast<std::size_t>(y & 1);
  std::uint32_t* out = rows_.data() + slot * kScreenPixelWidth;
  // Widened to whole cells: from 10 to 20 gives first 1 and last 3, so pixels 9 to 26 are drawn.
  const int first = from / kCellPixelWidth, last = (to + kCellPixelWidth - 1) / kCellPixelWidth;
  RowDrawn& drawn = row_drawn_[slot];
  // An enlarged picture asks for the same source row on several output rows; this answers the
  // repeats without drawing.
  if (drawn.y == y && drawn.first <= first && last <= drawn.last) return out;
  const std::size_t cells = static_cast<std::size_t>(y / kCellPixelHeight) * kScreenColumns;
  for (int column = first; column < last; ++column) {
    const CellLook& look = shown_[cells + static_cast<std::size_t>(column)];
    DrawCellLine(look, InkOf(look), GlyphOf(look), y % kCellPixelHeight,
                 out + column * kCellPixelWidth);
  }
  // The cells drawn before for the same row are still good.
  drawn = drawn.y == y ? RowDrawn{y, std::min(first, drawn.first), std::max(last, drawn.last)}
                       : RowDrawn{y, first, last};
  return out;
}

void TextPixels::AddDrawnCell(int row, int column) {
  const int x = (column - 1) * kCellPixelWidth;
  const int y = (row - 1) * kCellPixelHeight;
  // The cell after the last run of the same row makes it longer.
  if (!drawn_runs_.empty()) {
    PixelRect& last = drawn_runs_.back();
    if (last.y == y && last.height == kCellPixelHeight && last.x + last.width == x) {
      last.width += kCellPixelWidth;
      return;
    }
  }
  drawn_runs_.push_back({x, y, kCellPixelWidth, kCellPixelHeight});
}

PixelRect TextPixels::Draw(const TextFrame& frame) {
  int first_row = kScreenRows + 1, last_row = 0;
  int first_column = kScreenColumns + 1, last_column = 0;
  cells_drawn_ = 0;
  drawn_runs_.clear();
  const auto look_at = [&](int row, int column) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
    const CellLook look = LookOf(frame, row, column);
    CellLook& shown = shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
    if (valid_ && shown == look) return;
    DrawCell(row, column, look);
    shown = look;
    ++cells_drawn_;
    AddDrawnCell(row, column);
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
  JoinRunsBelow(drawn_runs_);
  if (cells_drawn_ == 0) return {};
  row_drawn_ = {};
  return {(first_column - 1) * kCellPixelWidth, (first_row - 1) * kCellPixelHeight,
          (last_column - first_column + 1) * kCellPixelWidth,
          (last_row - first_row + 1) * kCellPixelHeight};
}

}  // namespace letrdril
