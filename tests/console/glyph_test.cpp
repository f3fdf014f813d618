// The letter table and DrawLetterGlyph: placement, colour, the row counter.
#include <gtest/gtest.h>

#include "fakes.h"
#include "letters/letter_table.h"

namespace letrdril::testing {
namespace {

TEST(LetterTable, HoldsTheLettersInOrderWithTheirColoursAndNextLetters) {
  const auto& table = LetterTable();
  // Indexed like the table, so colours[12] belongs to M. Values of 16 and up are a foreground of 0
  // to 15 plus 16 for blinking: M's 18 is blinking 2.
  const int colours[kLetterCount] = {12, 2,  2, 6, 9, 11, 13, 15, 15, 2,  6, 4, 18,
                                     3,  17, 5, 4, 6, 12, 9,  10, 11, 16, 3, 5, 12};
  for (int i = 0; i < kLetterCount; ++i) {
    EXPECT_EQ(table[i].letter, Text(1, static_cast<char>('A' + i)));
    EXPECT_EQ(table[i].colour, colours[i]) << table[i].letter;
    // Y at index 24 must lead to 25, which is Z; Z ends the chain.
    EXPECT_EQ(table[i].next_letter, i < 25 ? i + 1 : kNoNextLetter);
    for (const Text& row : table[i].glyph) {
      // Stops the test on a wrong width, because row[7] below would be out of place on a shorter
      // row.
      ASSERT_EQ(row.size(), 8u);
      EXPECT_EQ(row[7], ' ') << table[i].letter;  // column 8 is always blank
      for (char c : row) EXPECT_TRUE(c == ' ' || c == '\xDB');
    }
    // Only Q draws on its eighth row.
    EXPECT_EQ(table[i].glyph[7] == Text(8, ' '), table[i].letter != "Q");
  }
  // A hex escape swallows every hex digit after it, so only a character such as the space here may
  // directly follow \xDB.
  EXPECT_EQ(table[16].glyph[7], "    \xDB\xDB  ");
  EXPECT_EQ(table[0].glyph[0], " \xDB\xDB\xDB\xDB\xDB  ");
  EXPECT_EQ(table[25].glyph[5], " \xDB\xDB  \xDB\xDB ");
}

TEST(DrawLetterGlyph, FillsRowsFourToElevenFromColumnThirtySevenInTheCurrentColour) {
  ConsoleRig rig;
  TextConsole& console = *rig.console;
  console.SetColour(1, 15);
  console.ClearScreen();
  const LetterEntry& m = LetterTable()[12];
  console.SetColour(m.colour);
  // A start value no drawn row can have, so the 11 expected below must come from the draw itself.
  std::int16_t row = 99;
  DrawLetterGlyph(console, m, row);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(console.screen().row(), 12);
  EXPECT_EQ(console.screen().column(), 1);
  const Screen& screen = console.screen();
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const bool inside = r >= 4 && r <= 11 && c >= 37 && c <= 44;
      const ScreenCell& cell = screen.cell(r, c);
      if (inside) {
        EXPECT_EQ(cell.code, static_cast<std::uint8_t>(m.glyph[r - 4][c - 37])) << r << "," << c;
        // 128 for blinking, 7 * 16 for the background and 2 for green. The one-argument SetColour
        // has kept the background set with 15, which is stored as 7.
        EXPECT_EQ(cell.attribute, 242);  // blinking green on light grey, blanks included
      } else {
        EXPECT_EQ(cell, (ScreenCell{32, 113})) << r << "," << c;
      }
    }
  }
  // Drawing again gives the same rows.
  const auto before = screen.cells();
  // This time row comes in as 11 and the cursor stands on row 12, so equal cells show that neither
  // shifts the glyph.
  DrawLetterGlyph(console, m, row);
  EXPECT_EQ(screen.cells(), before);
}

}  // namespace
}  // namespace letrdril::testing
