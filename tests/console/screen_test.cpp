// The text screen: attributes, the fit check, the wrap, the scroll, row 25,
// control codes, the string steps, and the refusals of out-of-range values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes.h"

namespace letrdril::testing {
namespace {

// GoogleTest builds a new fixture for each test, so the colours, cursor and cells always start
// from the rig's initial state. Both accessors return references to the same console, so a read
// through screen() sees whatever the calls before it have done.
class ScreenTest : public ::testing::Test {
 protected:
  TextConsole& console() { return *rig.console; }
  const Screen& screen() { return rig.console->screen(); }
  ConsoleRig rig;
};

// The expected attribute takes the low three bits of the background times 16, plus the low four
// bits of the foreground, plus 128 when the foreground is 16 or more. For 17 on a kept 15 that is
// 7 * 16 + 1 + 128 = 241.
TEST_F(ScreenTest, AttributesComeFromTheUnreducedColourState) {
  struct Case {
    int foreground;
    int background;  // -1: keep the stored one
    int attribute;
  };
  const Case cases[] = {
      {1, 15, 113},                                 // blue on light grey, not on bright white
      {12, -1, 124},                                // the background 15 is kept
      {16, -1, 240}, {17, -1, 241}, {18, -1, 242},  // blinking black, blue, green on grey
      {31, 7, 255},  {0, 8, 0},     {7, 0, 7},
  };
  // The cases share one console and their order matters: a -1 row relies on the background left by
  // the rows before it, so the 15 set in the first case carries through to foreground 18.
  for (const Case& c : cases) {
    if (c.background < 0) {
      console().SetColour(c.foreground);
    } else {
      console().SetColour(c.foreground, c.background);
    }
    EXPECT_EQ(screen().attribute(), c.attribute) << c.foreground << "," << c.background;
  }
  EXPECT_EQ(screen().foreground(), 7);
  EXPECT_EQ(screen().background(), 0);  // stored as given, not reduced
}

TEST_F(ScreenTest, StartsAsSevenOnZeroAndClearFillsAllRowsInTheCurrentAttribute) {
  EXPECT_EQ(screen().attribute(), 7);
  console().SetColour(1, 15);
  console().Locate(7, 9);
  console().PrintText("xyz");
  console().ClearScreen();
  // Row 25 is included because the key labels are off. ASSERT_EQ leaves the test at the first
  // wrong cell, where EXPECT_EQ could report up to 2000 of them.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) ASSERT_EQ(screen().cell(r, c), (ScreenCell{32, 113}));
  }
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().column(), 1);
}

// Each call is wrapped in a lambda so that it runs inside the try block. Most values lie just
// outside a limit, such as colour 32, background 16, row 26 and column 81.
TEST_F(ScreenTest, OutOfRangeValuesAreRefusedWithIllegalFunctionCall) {
  const std::function<void()> refused[] = {
      [&] { console().SetTextScreen(1); },
      [&] { console().SetColour(32); },
      [&] { console().SetColour(-1); },
      [&] { console().SetColour(1, 16); },
      [&] { console().SetColour(1, -1); },
      [&] { console().Locate(0, 1); },
      [&] { console().Locate(26, 1); },
      [&] { console().Locate(1, 81); },
      [&] { console().Locate(1, 0); },
      [&] { CharString(256); },
      [&] { CharString(-1); },
      [&] { RepeatChar(-1, 65); },
  };
  for (const auto& call : refused) {
    try {
      call();
      // Reached only when the call returned normally; ADD_FAILURE records that and lets the loop
      // go on to the remaining calls.
      ADD_FAILURE() << "not refused";
    } catch (const ConsoleError& error) {
      EXPECT_EQ(error.error_number(), kIllegalFunctionCall);
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
  }
  // The accepted side of the limits: row 25 and column 80 are valid while the labels are off, and
  // a repeat count of 0 gives an empty text where -1 is refused.
  EXPECT_NO_THROW(console().SetTextScreen(0));
  EXPECT_NO_THROW(console().Locate(25, 80));
  EXPECT_EQ(RepeatChar(0, 205), "");
}

TEST_F(ScreenTest, RowTwentyFiveIsRefusedWhileTheKeyLabelsShow) {
  console().SetColour(1, 15);
  console().ToggleKeyLabels();
  EXPECT_THROW(console().Locate(25, 1), ConsoleError);
  // Ten labels of eight columns fill the row, so label n starts at column 8 * (n - 1) + 1: the
  // first three take columns 1 to 24 and the tenth starts at 73.
  EXPECT_EQ(RowText(screen(), 25, 1, 24), "1       2       3       ");
  EXPECT_EQ(RowText(screen(), 25, 73, 8), "10      ");
  console().ClearScreen();  // the labels are drawn again, not blanked
  EXPECT_EQ(RowText(screen(), 25, 9, 1), "2");
  console().ToggleKeyLabels();
  // Switching the labels off must blank the row and also lift the refusal of Locate on it.
  EXPECT_EQ(RowText(screen(), 25), std::string(80, ' '));
  EXPECT_NO_THROW(console().Locate(25, 1));
}

// The fit check: a text longer than the room starts on a new row, unless the
// cursor is already at column 1.
TEST_F(ScreenTest, FitCheckAndLineEnd) {
  struct Case {
    int row, column, length;
    int first_row, first_column;  // where the text's first character lands
    int end_row, end_column;      // the cursor after PrintLine
  };
  // The room is 81 minus the column, so column 38 leaves 43 and column 12 leaves 69. The 100
  // characters from column 1 put 80 on row 3 and 20 on row 4, and the line end then moves to row
  // 5.
  const Case cases[] = {
      {13, 38, 43, 13, 38, 14, 1},  // fills 38 to 80 exactly; one line end, not two
      {13, 38, 44, 14, 1, 15, 1},   // does not fit: line end first
      {15, 12, 69, 15, 12, 16, 1},  // room 69 at column 12
      {15, 12, 70, 16, 1, 17, 1},
      {3, 1, 100, 3, 1, 5, 1},  // at column 1 no line end first; wraps onto row 4
      {6, 5, 0, 0, 0, 7, 1},    // empty PrintLine: only the line end
  };
  for (const Case& c : cases) {
    // A rig per case keeps earlier text off the rows, which the blank-row check below depends on.
    ConsoleRig fresh;
    TextConsole& con = *fresh.console;
    con.Locate(c.row, c.column);
    con.PrintLine(Text(c.length, 'n'));
    // The empty case has 0 for its first row and column, which is no cell on the screen, so it
    // must not be looked up.
    if (c.length > 0) {
      EXPECT_EQ(fresh.console->screen().cell(c.first_row, c.first_column).code, 'n')
          << c.row << "," << c.column << " len " << c.length;
      // A text that does not fit moves down whole; no part of it may stay on the starting row.
      if (c.first_row != c.row) {
        EXPECT_EQ(RowText(con.screen(), c.row), std::string(80, ' '));
      }
    }
    EXPECT_EQ(con.screen().row(), c.end_row) << c.row << "," << c.column << " len " << c.length;
    EXPECT_EQ(con.screen().column(), c.end_column);
  }
}

TEST_F(ScreenTest, PendingWrapAtColumnEightyOne) {
  // Row 23 is the last start whose wrap lands on the next row of the window; a line end on row 24
  // scrolls instead.
  for (int r : {1, 12, 23}) {
    ConsoleRig fresh;
    TextConsole& con = *fresh.console;
    con.Locate(r, 80);
    con.PrintText("a");
    EXPECT_EQ(con.screen().cell(r, 80).code, 'a');
    EXPECT_EQ(con.screen().row(), r);
    // Column 81 means the row is full but the move down has not happened yet. The next character,
    // not the one at column 80, causes it.
    EXPECT_EQ(con.screen().column(), 81);
    con.PrintText("b");
    EXPECT_EQ(con.screen().cell(r + 1, 1).code, 'b');
    EXPECT_EQ(con.screen().column(), 2);
  }
  // An empty text changes nothing, not even a pending wrap.
  console().Locate(4, 80);
  console().PrintText("a");
  console().PrintText("");
  EXPECT_EQ(screen().row(), 4);
  EXPECT_EQ(screen().column(), 81);
}

// The window is rows 1 to 24. The line end drops "top", moves "second" from row 2 to row 1 and
// "last" from row 24 to row 23.
TEST_F(ScreenTest, LineEndOnRowTwentyFourScrollsTheWindowButNotRowTwentyFive) {
  console().SetColour(1, 15);
  console().ClearScreen();
  console().Locate(1, 1);
  console().PrintText("top");
  console().Locate(2, 1);
  console().PrintText("second");
  console().Locate(25, 1);
  console().PrintText("bottom");
  // Changing from attribute 113 to 124 before the scroll lets the checks tell the newly blanked
  // row from the untouched row 25.
  console().SetColour(12, 15);
  console().Locate(24, 1);
  console().PrintLine("last");
  EXPECT_EQ(RowText(screen(), 1, 1, 6), "second");
  EXPECT_EQ(RowText(screen(), 23, 1, 4), "last");
  EXPECT_EQ(RowText(screen(), 24), std::string(80, ' '));
  EXPECT_EQ(screen().cell(24, 1).attribute, 124);  // the new row has the current attribute
  EXPECT_EQ(RowText(screen(), 25, 1, 6), "bottom");
  EXPECT_EQ(screen().cell(25, 1).attribute, 113);
  EXPECT_EQ(screen().row(), 24);
  EXPECT_EQ(screen().column(), 1);

  // A line end on row 25 moves to row 24 and scrolls.
  console().Locate(25, 10);
  console().PrintLine("");
  EXPECT_EQ(RowText(screen(), 22, 1, 4), "last");
  EXPECT_EQ(RowText(screen(), 25, 1, 6), "bottom");
  EXPECT_EQ(screen().row(), 24);
}

TEST_F(ScreenTest, ControlCodes) {
  struct Case {
    const char* name;
    int row, column;
    Text text;
    int end_row, end_column;
  };
  // Tab stops stand at columns 1, 9, 17 and so on, so a tab at column 8 writes one blank and one
  // at column 9 writes eight. The cursor codes never scroll: at an edge of the window, and on row
  // 25 for 28 to 31, they leave the cursor on its row.
  const Case cases[] = {
      {"8 draws its glyph", 5, 5, "\x08", 5, 6},
      {"9 at column 1 gives 8 blanks", 5, 1, "\x09", 5, 9},
      {"9 at column 8 gives one blank", 5, 8, "\x09", 5, 9},
      {"9 at column 9 gives 8 blanks", 5, 9, "\x09", 5, 17},
      {"9 at column 80 wraps to 81", 5, 80, "\x09", 5, 81},
      {"10 is a line end", 5, 5, "\x0a", 6, 1},
      {"13 is a line end", 5, 5, "\x0d", 6, 1},
      {"11 homes", 5, 5, "\x0b", 1, 1},
      {"28 right", 5, 5, "\x1c", 5, 6},
      {"28 past 80 goes down", 5, 80, "\x1c", 6, 1},
      {"28 on row 24 stays at 80", 24, 80, "\x1c", 24, 80},
      {"28 on row 25 stays at 80", 25, 80, "\x1c", 25, 80},
      {"29 left", 5, 5, "\x1d", 5, 4},
      {"29 from column 1 goes up", 5, 1, "\x1d", 4, 80},
      {"29 on row 1 stays", 1, 1, "\x1d", 1, 1},
      {"29 on row 25 stays", 25, 1, "\x1d", 25, 1},
      {"30 up", 5, 5, "\x1e", 4, 5},
      {"30 on row 1", 1, 5, "\x1e", 1, 5},
      {"30 on row 25", 25, 5, "\x1e", 25, 5},
      {"31 down", 5, 5, "\x1f", 6, 5},
      {"31 on row 24", 24, 5, "\x1f", 24, 5},
      {"31 on row 25", 25, 5, "\x1f", 25, 5},
      {"7 moves nothing", 5, 5, "\x07", 5, 5},
  };
  for (const Case& c : cases) {
    ConsoleRig fresh;
    fresh.console->Locate(c.row, c.column);
    fresh.console->PrintText(c.text);
    EXPECT_EQ(fresh.console->screen().row(), c.end_row) << c.name;
    EXPECT_EQ(fresh.console->screen().column(), c.end_column) << c.name;
  }

  ConsoleRig glyphs;
  glyphs.console->Locate(3, 1);
  // The length is given because the last code is 0, which would otherwise end the literal after
  // four characters. All five codes must be drawn as glyphs, without ringing the bell.
  glyphs.console->PrintText(Text("\x01\x08\x0e\x1b\x00", 5));
  EXPECT_EQ(RowText(glyphs.console->screen(), 3, 1, 5), Text("\x01\x08\x0e\x1b\x00", 5));
  EXPECT_EQ(RowText(glyphs.console->screen(), 3, 6, 1), " ");
  EXPECT_EQ(glyphs.display.bells, 0);
  glyphs.console->PrintText("\x07");
  EXPECT_EQ(glyphs.display.bells, 1);
}

// Unlike ClearScreen, code 12 leaves row 25 alone. The blanks take the current attribute, 124,
// because SetColour(12) keeps the background 15.
TEST_F(ScreenTest, FormFeedBlanksTheWindowOnly) {
  console().SetColour(1, 15);
  console().Locate(25, 1);
  console().PrintText("keep");
  console().Locate(10, 10);
  console().PrintText("gone");
  console().SetColour(12);
  console().PrintText("\x0c");
  EXPECT_EQ(RowText(screen(), 10, 10, 4), "    ");
  EXPECT_EQ(screen().cell(10, 10).attribute, 124);
  EXPECT_EQ(RowText(screen(), 25, 1, 4), "keep");
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().column(), 1);
}

TEST(TextSteps, UpperCaseOnlyChangesSmallLetters) {
  EXPECT_EQ(UpperCase("hello, World 42"), "HELLO, WORLD 42");
  // The backquote and the brace are codes 96 and 123, directly either side of a to z, so an
  // off-by-one range would change one of them.
  EXPECT_EQ(UpperCase("\x82z{`"), "\x82Z{`");  // code 130 and the neighbours of a-z stay
  EXPECT_EQ(CharString(219), "\xDB");
  EXPECT_EQ(RepeatChar(3, 205), "\xCD\xCD\xCD");
  // The comparison is exact: case and trailing blanks both count.
  EXPECT_TRUE(TextEquals("A", "A"));
  EXPECT_FALSE(TextEquals("a", "A"));
  EXPECT_FALSE(TextEquals("A ", "A"));
}

TEST(PrinterCopy, CopiesLaterOutputWithLineEnds) {
  ConsoleRig rig;
  rig.console->PrintLine("before");
  // Pressing the key does not switch the copy on by itself: Collect reads it in and TakeUpRequests
  // acts on it. "before" was printed earlier and must not reach the printer, while "after" arrives
  // with its line end as CR LF.
  rig.keys.Press(KeyEvent::Named(KeyName::kPrintCopyRequest));
  rig.console->keyboard().Collect();
  rig.console->TakeUpRequests();
  ASSERT_TRUE(rig.console->printer_copy_on());
  rig.console->PrintLine("after");
  EXPECT_EQ(rig.printer.printed, "after\r\n");
}

}  // namespace
}  // namespace letrdril::testing
