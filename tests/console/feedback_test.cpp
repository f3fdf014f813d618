// The RIGHT and WRONG banners cell by cell: their codes, their colour on the
// program's background, the trailing blanks, the cursor and colour they leave,
// and that nothing else on the screen changes.
#include "letters/feedback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes.h"

namespace letrdril::testing {
namespace {

struct BannerCase {
  const char* name;
  std::function<void(TextConsole&)> show;
  int column;
  int foreground;
  std::uint8_t attribute;
  std::vector<std::vector<int>> rows;  // screen rows 21 to 23
};

const BannerCase kBanners[] = {
    {"WRONG",
     ShowWrong,
     30,
     12,
     124,
     {{183, 32, 32,  214, 32,  210, 196, 183, 32,  214, 196,
       183, 32, 214, 183, 214, 32,  214, 196, 183, 32},
      {186, 214, 183, 186, 32,  199, 210, 189, 32,  186, 32,
       186, 32,  186, 186, 186, 32,  186, 196, 183, 32},
      {211, 189, 211, 189, 32,  189, 211, 196, 32,  211, 196,
       189, 32,  189, 211, 189, 32,  211, 196, 189, 32}}},
    {"RIGHT",
     ShowRight,
     32,
     11,
     123,
     {{210, 196, 183, 32, 32, 210, 32, 214, 196, 183, 32, 183, 32, 214, 32, 214, 210, 183, 32},
      {199, 210, 189, 32, 32, 186, 32, 186, 196, 183, 32, 186, 196, 182, 32, 32, 186, 32, 32},
      {189, 211, 196, 32, 32, 208, 32, 211, 196, 189, 32, 189, 32, 211, 32, 32, 208, 32, 32}}},
};

TEST(FeedbackTest, BannersAreDrawnCellByCellAndChangeNothingElse) {
  for (const BannerCase& banner : kBanners) {
    SCOPED_TRACE(banner.name);
    ConsoleRig rig;
    TextConsole& console = *rig.console;
    // A screen full of marks in another colour, so any stray write shows.
    console.SetColour(1, 15);
    console.ClearScreen();
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        console.screen().cell(row, column) = {static_cast<std::uint8_t>('a' + (row + column) % 26),
                                              113};
      }
    }
    const auto before = console.screen().cells();

    banner.show(console);

    const Screen& screen = console.screen();
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const int index = column - banner.column;
        const bool in_banner = row >= 21 && row <= 23 && index >= 0 &&
                               index < static_cast<int>(banner.rows[row - 21].size());
        const ScreenCell expected =
            in_banner ? ScreenCell{static_cast<std::uint8_t>(banner.rows[row - 21][index]),
                                   banner.attribute}
                      : before[(row - 1) * kScreenColumns + (column - 1)];
        ASSERT_EQ(screen.cell(row, column), expected)
            << "row " << row << " column " << column << "\n"
            << ScreenDump(screen);
      }
    }
    for (const auto& row : banner.rows)
      EXPECT_EQ(banner.column + static_cast<int>(row.size()) - 1, 50);
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.column(), 1);
    EXPECT_EQ(screen.foreground(), banner.foreground);
    EXPECT_EQ(screen.background(), 15);
    // Text printed next keeps the banner's colour.
    console.PrintText("x");
    EXPECT_EQ(screen.cell(24, 1), (ScreenCell{'x', banner.attribute}));
  }
}

}  // namespace
}  // namespace letrdril::testing
