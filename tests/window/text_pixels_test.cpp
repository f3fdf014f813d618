// The text screen as pixels, in memory: the generated font (every code page
// 437 character found, a few glyphs by their known rows), the palette, the
// 9th-column rule, both cursor shapes, blinking cells in both phases, the
// display's rates, the redrawing of changed cells only, and rows drawn on
// demand.
#include "pixels/text_pixels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cell_pixels.h"
#include "common/cp437.h"
#include "drill_screens.h"
#include "font/font8x16.h"
#include "pixels/text_timing.h"

namespace letrdril::testing {
namespace {

using Cells = ScreenCells;

Cells BlankCells(std::uint8_t attribute = 0x71) {
  Cells cells;
  cells.fill(ScreenCell{32, attribute});
  return cells;
}

ScreenCell& At(Cells& cells, int row, int column) {
  return cells[(row - 1) * kScreenColumns + column - 1];
}

PixelReader ReaderOf(const TextPixels& pixels) {
  return [&pixels](int x, int y) {
    return pixels.pixels()[static_cast<std::size_t>(y * kScreenPixelWidth + x)] & 0xFFFFFF;
  };
}

std::uint32_t PixelAt(const TextPixels& pixels, int x, int y) {
  return ReaderOf(pixels)(x, y);
}

TEST(FontTest, EveryCodeHasTheGlyphOfItsCharacter) {
  for (int code = 1; code < 255; ++code) {
    EXPECT_EQ(GlyphUnicode(static_cast<std::uint8_t>(code)),
              UnicodeFromCp437(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
  // The two blanks of the PC.
  EXPECT_EQ(GlyphUnicode(0), U' ');
  EXPECT_EQ(GlyphUnicode(255), U'\u00A0');
  for (std::uint8_t code : {std::uint8_t{0}, std::uint8_t{32}, std::uint8_t{255}}) {
    for (std::uint8_t row : GlyphRows(code)) EXPECT_EQ(row, 0) << "code " << int{code};
  }
  for (std::uint8_t row : GlyphRows(219)) EXPECT_EQ(row, 0xFF);  // the full block
  const std::uint8_t letter_a[16] = {0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                     0xC6, 0xC6, 0xC6, 0xC6, 0,    0,    0,    0};
  EXPECT_TRUE(std::equal(std::begin(letter_a), std::end(letter_a), GlyphRows('A').begin()));
}

TEST(TextPixelsTest, PaletteIsThePcsInBothPackings) {
  const PackedPalette argb = ArgbPalette();
  const PackedPalette rgba = RgbaBytePalette();
  EXPECT_EQ(argb[6], 0xFFAA5500u);  // brown, not dark yellow
  EXPECT_EQ(argb[7], 0xFFAAAAAAu);
  EXPECT_EQ(argb[9], 0xFF5555FFu);
  EXPECT_EQ(rgba[6], 0xFF0055AAu);
  EXPECT_EQ(rgba[9], 0xFFFF5555u);
}

TEST(TextPixelsTest, GlyphsColoursAndTheNinthColumn) {
  Cells cells = BlankCells();
  At(cells, 1, 1) = {'A', 0x1E};   // yellow on blue
  At(cells, 2, 5) = {0xC4, 0x4F};  // ─, in the line range: joins its neighbour
  At(cells, 2, 6) = {0xC4, 0x4F};
  At(cells, 3, 80) = {0xB3, 0x07};   // │ lies below the range: 9th column blank
  At(cells, 25, 80) = {0xDB, 0x0C};  // █ in the range: all 9 columns
  TextPixels pixels;
  const PixelRect first = pixels.Draw({&cells, {}, true, true});
  EXPECT_EQ(first, (PixelRect{0, 0, 720, 400}));
  EXPECT_EQ(pixels.cells_drawn(), kScreenRows * kScreenColumns);

  // Known pixels: the top of the A, the line of ─ through all 18 columns.
  EXPECT_EQ(PixelAt(pixels, 3, 2), 0xFFFF55u);
  EXPECT_EQ(PixelAt(pixels, 2, 2), 0x0000AAu);
  EXPECT_EQ(PixelAt(pixels, 8, 7), 0x0000AAu);  // 9th column of A
  for (int x = 36; x < 54; ++x) EXPECT_EQ(PixelAt(pixels, x, 16 + 7), 0xFFFFFFu) << x;
  EXPECT_EQ(PixelAt(pixels, 36 + 8, 16 + 6), 0xAA0000u);
  EXPECT_EQ(PixelAt(pixels, 79 * 9 + 4, 32), 0xAAAAAAu);
  EXPECT_EQ(PixelAt(pixels, 79 * 9 + 8, 32), 0x000000u);
  EXPECT_EQ(PixelAt(pixels, 719, 399), 0xFF5555u);
  EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}), "");
}

TEST(TextPixelsTest, CursorShapesOnTheirScanLinesInTheForeground) {
  for (const CursorShape shape : {CursorShape::kUnderline, CursorShape::kHalfBlock}) {
    Cells cells = BlankCells();
    At(cells, 16, 30) = {'H', 0x74};
    TextPixels pixels;
    const CursorView cursor{true, shape, 16, 30};
    pixels.Draw({&cells, cursor, true, true});
    const int top = 15 * 16, left = 29 * 9;
    const ScanLines lines = CursorLines(shape);
    for (int line = 0; line < 16; ++line) {
      const bool cursor_line = line >= lines.first && line <= lines.last;
      EXPECT_EQ(cursor_line, line >= (shape == CursorShape::kHalfBlock ? 8 : 13) &&
                                 line <= (shape == CursorShape::kHalfBlock ? 15 : 14));
      if (cursor_line) {
        for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelAt(pixels, left + x, top + line), 0xAA0000u);
      }
    }
    EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, cursor), "");

    // The cursor's hidden phase, and a hidden cursor, show the cell alone.
    EXPECT_EQ(pixels.Draw({&cells, cursor, true, false}), (PixelRect{left, top, 9, 16}));
    EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}), "");
    pixels.Draw({&cells, cursor, true, true});
    pixels.Draw({&cells, {false, shape, 16, 30}, true, true});
    EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}), "");
  }
}

TEST(TextPixelsTest, BlinkingCellsInBothPhasesAndOnlyTheyChange) {
  Cells cells = BlankCells();
  At(cells, 4, 37) = {0xDB, 0xF0};  // blinking black on light grey (W's colour)
  At(cells, 4, 38) = {0xDB, 0xF0};
  At(cells, 5, 10) = {'M', 0x72};
  TextPixels pixels;
  pixels.Draw({&cells, {}, true, true});
  EXPECT_EQ(PixelAt(pixels, 36 * 9, 3 * 16), 0x000000u);

  EXPECT_EQ(pixels.Draw({&cells, {}, false, true}), (PixelRect{36 * 9, 3 * 16, 18, 16}));
  EXPECT_EQ(pixels.cells_drawn(), 2);
  EXPECT_EQ(pixels.drawn_runs(), (std::vector<PixelRect>{{36 * 9, 3 * 16, 18, 16}}));
  EXPECT_EQ(PixelAt(pixels, 36 * 9, 3 * 16), 0xAAAAAAu);
  EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}, false), "");

  pixels.Draw({&cells, {}, true, true});
  EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}, true), "");
  EXPECT_TRUE(HasBlinkingCells(cells));
  EXPECT_FALSE(HasBlinkingCells(BlankCells()));
}

TEST(TextPixelsTest, TheCellsDrawnAreTheirOwnRectanglesNotTheBoxAroundThem) {
  // A blinking glyph of 2x2 cells and, apart from it, a blinking word on
  // its lower row and on the row below: three rectangles.
  Cells cells = BlankCells();
  const std::pair<int, int> blinking[] = {{4, 10}, {4, 11}, {5, 10}, {5, 11},
                                          {5, 30}, {5, 31}, {5, 32}, {6, 30}};
  for (const auto& [row, column] : blinking) At(cells, row, column) = {'X', 0xF0};
  TextPixels pixels;
  pixels.Draw({&cells, {}, true, true});
  EXPECT_EQ(pixels.drawn_runs(), (std::vector<PixelRect>{{0, 0, 720, 400}}));  // the first: whole
  pixels.Draw({&cells, {}, false, true});
  EXPECT_EQ(pixels.drawn_runs(),
            (std::vector<PixelRect>{
                {9 * 9, 3 * 16, 18, 32}, {29 * 9, 4 * 16, 27, 16}, {29 * 9, 5 * 16, 9, 16}}));
  pixels.Draw({&cells, {}, false, true});
  EXPECT_TRUE(pixels.drawn_runs().empty());
}

TEST(TextPixelsTest, ABlinkThatLooksTheSameInBothPhasesDrawsNothing) {
  // A blinking cell whose two phases have the same pixels (a blank, or ink
  // in the background's colour) is not drawn again when the phase changes;
  // one that shows ink is.
  const struct {
    ScreenCell cell;
    bool changes;
  } kCases[] = {
      {{32, 0xF0}, false},   {{0, 0xF0}, false},   {{255, 0xF0}, false},
      {{0xDB, 0xF7}, false}, {{'X', 0xA2}, false},  // fg 2 on bg 2
      {{'X', 0xF0}, true},   {{0xDB, 0xFA}, true},  // light green on grey
  };
  for (const auto& c : kCases) {
    Cells cells = BlankCells();
    At(cells, 7, 20) = c.cell;
    EXPECT_EQ(HasBlinkingCells(cells), c.changes)
        << int{c.cell.code} << "/" << int{c.cell.attribute};
    TextPixels pixels;
    pixels.Draw({&cells, {}, true, true});
    const std::vector<std::uint32_t> shown(pixels.pixels().begin(), pixels.pixels().end());
    pixels.Draw({&cells, {}, false, true});
    EXPECT_EQ(pixels.cells_drawn(), c.changes ? 1 : 0) << int{c.cell.code};
    const bool same = std::equal(shown.begin(), shown.end(), pixels.pixels().begin());
    EXPECT_EQ(same, !c.changes) << int{c.cell.code} << "/" << int{c.cell.attribute};
    EXPECT_EQ(ScreenMismatches(ReaderOf(pixels), cells, {}, false), "");
  }
}

TEST(TextPixelsTest, AtMEachBlinkPhaseDrawsExactlyTheCellsThatChange) {
  // The screen at M: its glyph (blocks and blanks) and the name blink.
  std::vector<std::string> lines{"ann"};
  for (char letter = 'a'; letter <= 'l'; ++letter) lines.emplace_back(1, letter);
  const ScreenCells cells = ScreensOfRun(lines).last.cells;
  // Each phase drawn whole, for the cells that differ and to compare with.
  std::vector<std::uint32_t> whole[2];
  for (const bool shown : {true, false}) {
    TextPixels fresh;
    fresh.Draw({&cells, {}, shown, true});
    whole[shown].assign(fresh.pixels().begin(), fresh.pixels().end());
  }
  const auto cell_differs = [&](int row, int column) {
    for (int y = (row - 1) * 16; y < row * 16; ++y) {
      for (int x = (column - 1) * 9; x < column * 9; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenPixelWidth + x);
        if (whole[0][at] != whole[1][at]) return true;
      }
    }
    return false;
  };
  int differing = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) differing += cell_differs(row, column);
  }
  EXPECT_EQ(differing, 34 + 3);  // the glyph's 34 blocks and the name's 3 letters

  TextPixels pixels;
  pixels.Draw({&cells, {}, true, true});
  for (const bool shown : {false, true, false}) {
    pixels.Draw({&cells, {}, shown, true});
    EXPECT_EQ(pixels.cells_drawn(), differing);
    int area = 0;
    for (const PixelRect& run : pixels.drawn_runs()) {
      area += run.width * run.height;
      for (int y = run.y; y < run.y + run.height; y += 16) {
        for (int x = run.x; x < run.x + run.width; x += 9) {
          EXPECT_TRUE(cell_differs(y / 16 + 1, x / 9 + 1)) << "cell at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(area, differing * 9 * 16);
    EXPECT_TRUE(std::equal(whole[shown].begin(), whole[shown].end(), pixels.pixels().begin()));
  }
}

TEST(TextPixelsTest, NothingDrawnWhenNothingChangedAndOneCellForOne) {
  Cells cells = BlankCells();
  TextPixels pixels;
  pixels.Draw({&cells, {}, true, true});
  EXPECT_TRUE(pixels.Draw({&cells, {}, false, false}).empty());  // no blinking cell, no cursor
  EXPECT_EQ(pixels.cells_drawn(), 0);

  At(cells, 12, 40) = {'Z', 0x71};
  At(cells, 13, 42) = {'Z', 0x71};
  EXPECT_EQ(pixels.Draw({&cells, {}, true, true}), (PixelRect{39 * 9, 11 * 16, 27, 32}));
  EXPECT_EQ(pixels.cells_drawn(), 2);

  // A cursor that moves over the same cells: its old cell and its new one.
  pixels.Draw({&cells, {true, CursorShape::kUnderline, 5, 5}, true, true});
  EXPECT_EQ(pixels.Draw({&cells, {true, CursorShape::kUnderline, 5, 7}, true, true}),
            (PixelRect{4 * 9, 4 * 16, 27, 16}));
  EXPECT_EQ(pixels.cells_drawn(), 2);

  pixels.Invalidate();
  pixels.Draw({&cells, {}, true, true});
  EXPECT_EQ(pixels.cells_drawn(), kScreenRows * kScreenColumns);
}

TEST(TextPixelsTest, RowsDrawnOnDemandAreThePicturesRows) {
  Cells cells = BlankCells();
  for (int c = 1; c <= 80; ++c) At(cells, 3, c) = {static_cast<std::uint8_t>(0xB0 + c), 0x1E};
  TextPixels picture, rows(ArgbPalette(), TextPixels::Storage::kRows);
  EXPECT_TRUE(rows.pixels().empty());
  for (const CursorView cursor : {CursorView{true, CursorShape::kHalfBlock, 3, 10}, CursorView{}}) {
    picture.Draw({&cells, cursor, true, true});
    rows.Draw({&cells, cursor, true, true});
    // A part of a row first, then the whole of it and the next.
    EXPECT_EQ(rows.Row(40, 81, 90)[85], picture.Row(40)[85]);
    for (int y = 32; y < 48; ++y) {
      const std::uint32_t* row = rows.Row(y);
      for (int x = 0; x < kScreenPixelWidth; ++x)
        ASSERT_EQ(row[x], picture.Row(y)[x]) << x << "," << y;
    }
  }
}

TEST(TextTimingTest, SeventyFramesSixteenAPhaseAndTheCursorAtTwiceTheRate) {
  // 16 frames at 70 Hz: 16 / 70 s = 272726.9 cycles of the timer clock.
  EXPECT_TRUE(BlinkShown(0));
  EXPECT_TRUE(BlinkShown(272726));
  EXPECT_FALSE(BlinkShown(272727));
  EXPECT_EQ(NextPhaseChange(0, kBlinkFramesPerPhase), 272727);
  EXPECT_EQ(NextPhaseChange(272727, kBlinkFramesPerPhase), 545454);
  EXPECT_FALSE(BlinkShown(545453));
  EXPECT_TRUE(BlinkShown(545454));
  EXPECT_EQ(NextPhaseChange(0, kCursorFramesPerPhase), 136364);
  EXPECT_FALSE(CursorShown(136364));
  // Over ten seconds: 21.875 blink cycles and twice as many cursor cycles.
  int blink_changes = 0, cursor_changes = 0;
  for (Instant t = 5; t < 10 * kTimerHz; t = NextPhaseChange(t, kBlinkFramesPerPhase)) {
    ++blink_changes;
  }
  for (Instant t = 5; t < 10 * kTimerHz; t = NextPhaseChange(t, kCursorFramesPerPhase)) {
    ++cursor_changes;
  }
  EXPECT_EQ(blink_changes, 44);
  EXPECT_EQ(cursor_changes, 88);
}

}  // namespace
}  // namespace letrdril::testing
