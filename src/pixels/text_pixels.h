// The PC colour text screen drawn as pixels: 80 x 25 cells of 9 x 16 pixels
// (720 x 400) in 32-bit colours, from the console's cells, the cursor and the
// two blink phases. Only cells whose look changed since the last frame are
// drawn again, and the rectangle around them is reported, so a front-end
// uploads and presents only what changed (nothing at all when nothing did).
//
// Each glyph is 8 pixels wide; the 9th column is the background, except for
// codes 0xC0 to 0xDF (the line-drawing range), whose 9th column repeats the
// 8th so that lines join. The cursor covers scan lines 13 and 14 of its cell
// (overwrite mode) or 8 to 15 (insert mode), in the cell's foreground colour.
// Pure C++: no window system, no browser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "console/ports.h"
#include "console/screen.h"
#include "pixels/pixel_rect.h"

namespace letrdril {

inline constexpr int kCellPixelWidth = 9;
inline constexpr int kCellPixelHeight = 16;
inline constexpr int kScreenPixelWidth = kScreenColumns * kCellPixelWidth;  // 720
inline constexpr int kScreenPixelHeight = kScreenRows * kCellPixelHeight;   // 400

// Scan lines of the two cursor shapes, 0 at the top of the cell.
struct ScanLines {
  int first;
  int last;
};
inline constexpr ScanLines kUnderlineCursorLines{13, 14};
inline constexpr ScanLines kHalfBlockCursorLines{8, 15};
constexpr ScanLines CursorLines(CursorShape shape) {
  return shape == CursorShape::kHalfBlock ? kHalfBlockCursorLines : kUnderlineCursorLines;
}

// True for the codes whose 9th pixel column repeats the 8th.
constexpr bool ExtendsToNinthColumn(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

// The 16 colours packed as 32-bit pixels in a front-end's order.
using PackedPalette = std::array<std::uint32_t, 16>;
// 0xAARRGGBB words (SDL's ARGB8888).
PackedPalette ArgbPalette();
// Bytes R, G, B, A in memory on a little-endian machine (a canvas's ImageData).
PackedPalette RgbaBytePalette();

// What one frame shows.
struct TextFrame {
  const ScreenCells* cells = nullptr;
  CursorView cursor;         // drawn only when visible and cursor_shown
  bool blink_shown = true;   // characters with the blink attribute are shown
  bool cursor_shown = true;  // the cursor's blink phase
};

class TextPixels {
 public:
  // kPicture keeps the whole 720x400 picture (pixels()); kRows keeps only
  // the cells' looks and draws a pixel row when Row asks for it, for a
  // front-end that scales as it copies (a tenth of the memory).
  enum class Storage { kPicture, kRows };
  explicit TextPixels(const PackedPalette& palette = ArgbPalette(),
                      Storage storage = Storage::kPicture);

  // Draws the cells whose look differs from the last frame (all of them the
  // first time and after Invalidate) and returns the rectangle around them;
  // empty when nothing changed.
  PixelRect Draw(const TextFrame& frame);
  // The next Draw draws every cell.
  void Invalidate() { valid_ = false; }

  // 720 x 400 pixels, row after row, kScreenPixelWidth pixels a row
  // (empty with Storage::kRows). Undefined until the first Draw, which
  // draws every one of them.
  std::span<const std::uint32_t> pixels() const {
    return {picture_.get(), picture_ ? kPicturePixels : 0};
  }
  // Row y (0 to 399) of the last frame drawn, kScreenPixelWidth pixels, of
  // which at least [from, to) are good. With Storage::kRows those pixels are
  // drawn then; the two last rows asked for (an even and an odd one) stay
  // good until the next Draw.
  const std::uint32_t* Row(int y, int from = 0, int to = kScreenPixelWidth);
  static constexpr int kPitchBytes = kScreenPixelWidth * 4;
  // Cells drawn by the last Draw.
  int cells_drawn() const { return cells_drawn_; }
  // The cells the last Draw drew, as rectangles: each run of neighbouring
  // cells in a row, joined with the same run in the rows right below it
  // (a blink's two blinking words are two rectangles, not the box around
  // them; a whole screen is one).
  const std::vector<PixelRect>& drawn_runs() const { return drawn_runs_; }

 private:
  // Everything that decides a cell's pixels.
  struct CellLook {
    std::uint8_t code = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool glyph_shown = false;
    std::int8_t cursor_first = -1;  // cursor scan lines, -1 for none
    std::int8_t cursor_last = -1;
    bool operator==(const CellLook&) const = default;
  };

  // A cell's two colours, and the four pairs of neighbouring pixels they
  // make (by bit 0: the left one lit, bit 1: the right one lit), so that a
  // scan line is four stores of two pixels and a ninth pixel.
  struct CellInk {
    std::uint32_t foreground;
    std::uint32_t background;
    std::uint32_t pairs[4][2];
  };

  static constexpr std::size_t kPicturePixels =
      static_cast<std::size_t>(kScreenPixelWidth) * kScreenPixelHeight;
  static CellLook LookOf(const TextFrame& frame, int row, int column);
  CellInk InkOf(const CellLook& look) const;
  void DrawCell(int row, int column, const CellLook& look);
  // The cell's 16 glyph rows (all blank while a blink hides the glyph).
  static const std::uint8_t* GlyphOf(const CellLook& look);
  // Scan line `line` of a cell with `look`, `ink` and `glyph`:
  // kCellPixelWidth pixels at `out`.
  static void DrawCellLine(const CellLook& look, const CellInk& ink, const std::uint8_t* glyph,
                           int line, std::uint32_t* out);

  PackedPalette palette_;
  // The whole picture (Storage::kPicture), left as allocated: the first Draw
  // paints every pixel, so filling it first would only write it twice.
  std::unique_ptr<std::uint32_t[]> picture_;
  // Storage::kRows: two rows drawn on demand, by the parity of y.
  std::vector<std::uint32_t> rows_;
  struct RowDrawn {
    int y = -1;
    int first = 0, last = 0;  // the cells [first, last) drawn
  };
  std::array<RowDrawn, 2> row_drawn_{};
  std::array<CellLook, kScreenRows * kScreenColumns> shown_{};
  // The last frame's cells, blink phase and cursor: when only the cursor
  // changed, only its cells are looked at again.
  ScreenCells last_cells_{};
  bool last_blink_shown_ = true;
  CursorView last_cursor_;
  bool valid_ = false;
  int cells_drawn_ = 0;
  std::vector<PixelRect> drawn_runs_;
  void AddDrawnCell(int row, int column);
};

}  // namespace letrdril
