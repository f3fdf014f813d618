// The stop messages written over the cells at the system cursor.
#include "web/console_cells.h"

#include <gtest/gtest.h>

#include <string>

namespace letrdril {
namespace {

std::string RowText(const ConsoleCells& console, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text += static_cast<char>(console.cells()[(row - 1) * kScreenColumns + column - 1].code);
  return text;
}

ConsoleCells::Cells Numbered() {
  ConsoleCells::Cells cells{};
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      cells[(row - 1) * kScreenColumns + column - 1] = {static_cast<std::uint8_t>('A' + row - 1),
                                                        static_cast<std::uint8_t>(row)};
  return cells;
}

TEST(ConsoleCells, WritesOverTheCellsKeepingTheirColours) {
  ConsoleCells console;
  console.Start(Numbered(), 16, 30);
  console.Write("*Break*\r\nHit");
  EXPECT_EQ(RowText(console, 16).substr(29, 7), "*Break*");
  EXPECT_EQ(console.cells()[15 * 80 + 29].attribute, 16);  // row 16's colour stays
  EXPECT_EQ(RowText(console, 17).substr(0, 4), "HitQ");
  EXPECT_EQ(console.row(), 17);
  EXPECT_EQ(console.column(), 4);
}

TEST(ConsoleCells, WrapsAtColumn80AndScrollsTheWholeScreenOnTheLastRow) {
  ConsoleCells console;
  console.Start(Numbered(), 25, 79);
  console.Write("xy");  // fills row 25: the cursor wraps, which scrolls
  EXPECT_EQ(RowText(console, 24).substr(78, 2), "xy");
  EXPECT_EQ(RowText(console, 1)[0], 'B');  // row 1 is gone
  EXPECT_EQ(RowText(console, 25), std::string(80, ' '));
  EXPECT_EQ(console.cells()[24 * 80].attribute, 25);  // the colour the cursor stood on
  console.Write("\r\n");
  EXPECT_EQ(RowText(console, 1)[0], 'C');
  EXPECT_EQ(console.row(), 25);
  EXPECT_EQ(console.column(), 1);
}

}  // namespace
}  // namespace letrdril
