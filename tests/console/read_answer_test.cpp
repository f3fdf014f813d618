// ReadAnswer on a whole console over the test fakes: the input mark, the
// stored value, "Redo from start" with its placement and scrolling, the long
// line, type-ahead between inputs, the waiting with its one frame per batch,
// the cursor shown, and the stops met at the input.
#include <gtest/gtest.h>

#include "console/line_echo.h"
#include "fakes.h"

namespace letrdril::testing {
namespace {

class ReadAnswerTest : public ::testing::Test {
 protected:
  TextConsole& console() { return *rig.console; }
  const Screen& screen() { return rig.console->screen(); }
  ScreenPosition Cursor() { return {screen().row(), screen().column()}; }
  Text ReadAt(int row, int column) {
    console().Locate(row, column);
    Text answer = "old";
    console().ReadAnswer(answer);
    return answer;
  }
  // Runs the input, expecting it to stop the program.
  StopKind StopAt(int row, int column) {
    try {
      ReadAt(row, column);
    } catch (const ProgramStop& stop) {
      return stop.kind;
    }
    ADD_FAILURE() << "the input returned";
    return StopKind::kEnd;
  }
  Instant Later(int ticks = 1) { return rig.clock.now + ticks * kTickCycles; }

  ConsoleRig rig;
};

TEST_F(ReadAnswerTest, MarkThenTheLineWhichStaysWithoutALineEnd) {
  console().SetColour(1, 15);
  rig.keys.Type("  b \r");
  EXPECT_EQ(ReadAt(16, 28), "b");
  EXPECT_EQ(RowText(screen(), 16, 28, 6), "?   b ");
  EXPECT_EQ(screen().cell(16, 28).attribute, 113);
  EXPECT_EQ(screen().cell(16, 32).attribute, 113);
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 34}));  // where Enter was pressed
  EXPECT_EQ(rig.display.bells, 0);
}

TEST_F(ReadAnswerTest, EnterAloneStoresTheEmptyString) {
  rig.keys.Type("\r");
  EXPECT_EQ(ReadAt(12, 38), "");
  EXPECT_EQ(RowText(screen(), 12, 38, 2), "? ");
  EXPECT_EQ(Cursor(), (ScreenPosition{12, 40}));
}

TEST_F(ReadAnswerTest, EnterEndsTheInputWhereverThePositionIs) {
  rig.keys.Type("abc");
  rig.keys.Press(KeyEvent::Named(KeyName::kLeft));
  rig.keys.Type("\r");
  EXPECT_EQ(ReadAt(16, 28), "abc");
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 32}));
}

TEST_F(ReadAnswerTest, ARefusedLineIsAskedAgainBelowAtTheDrillAndTheTitle) {
  const struct { int row, column; } places[] = {{16, 28}, {12, 38}};
  for (const auto& at : places) {
    console().ClearScreen();
    rig.keys.Type("A,B\r");
    rig.keys.Press(
        KeyEvent::Named(KeyName::kInsert));  // insert mode is off again after the refusal
    rig.keys.Type("\"A\"\r");
    EXPECT_EQ(ReadAt(at.row, at.column), "A");
    EXPECT_EQ(RowText(screen(), at.row, at.column, 5), "? A,B");
    EXPECT_EQ(RowText(screen(), at.row + 1, 1, 16), "Redo from start ");
    EXPECT_EQ(RowText(screen(), at.row + 2, 1, 6), "? \"A\" ");
    EXPECT_EQ(Cursor(), (ScreenPosition{at.row + 2, 6}));
  }
}

TEST_F(ReadAnswerTest, ARefusalOnRow24ScrollsAsTheScreenDoes) {
  console().Locate(5, 1);
  console().PrintText("top");
  rig.keys.Type("x,\rok\r");
  EXPECT_EQ(ReadAt(24, 1), "ok");
  EXPECT_EQ(RowText(screen(), 22, 1, 4), "? x,");
  EXPECT_EQ(RowText(screen(), 23, 1, 15), "Redo from start");
  EXPECT_EQ(RowText(screen(), 24, 1, 4), "? ok");
  EXPECT_EQ(RowText(screen(), 3, 1, 3), "top");
}

TEST_F(ReadAnswerTest, A255CharacterAnswerFillsRows16To19AndThe256thBeeps) {
  rig.keys.Type(Text(250, 'x'));
  // Arriving after a wait, six characters go in together and do not fit.
  for (char c : Text("yyyyyy")) rig.keys.PressAt(Later(), KeyEvent::Character(c));
  for (char c : Text("zzzzz")) rig.keys.PressAt(Later(2), KeyEvent::Character(c));
  rig.keys.PressAt(Later(3), KeyEvent::Character('w'));
  rig.keys.PressAt(Later(4), KeyEvent::Character('\r'));

  const Text answer = ReadAt(16, 28);
  EXPECT_EQ(answer, Text(250, 'x') + "zzzzz");
  EXPECT_EQ(rig.display.bells, 2);  // one for the group, one for the 256th
  EXPECT_EQ(RowText(screen(), 16, 30, 51), Text(51, 'x'));
  EXPECT_EQ(RowText(screen(), 17, 1), Text(80, 'x'));
  EXPECT_EQ(RowText(screen(), 19, 39, 7), "xzzzzz ");  // up to column 44
  EXPECT_EQ(Cursor(), (ScreenPosition{19, 45}));
}

TEST_F(ReadAnswerTest, TypeAheadSurvivesBetweenInputs) {
  rig.keys.Type("a\rb\r c");
  EXPECT_EQ(ReadAt(16, 28), "a");
  EXPECT_EQ(console().keyboard().size(), 4u);
  EXPECT_EQ(ReadAt(16, 28), "b");
  EXPECT_EQ(rig.display.presents, 0);  // no wait: the keys were all there
  rig.keys.PressAt(Later(), KeyEvent::Character('\r'));
  EXPECT_EQ(ReadAt(16, 28), "c");
  EXPECT_EQ(rig.display.presents, 1);
}

TEST_F(ReadAnswerTest, OneFramePerBatchWithTheCursorAtTheEditPosition) {
  rig.keys.Type("abc");
  rig.keys.PressAt(Later(), KeyEvent::Named(KeyName::kInsert));
  rig.keys.PressAt(Later(2), KeyEvent::Named(KeyName::kHome));
  rig.keys.PressAt(Later(3), KeyEvent::Character('\r'));
  ReadAt(16, 28);
  EXPECT_EQ(rig.display.presents, 3);
  // The last frame: after Home, overwrite mode again, position 0.
  EXPECT_EQ(rig.display.last_cursor.visible, true);
  EXPECT_EQ(rig.display.last_cursor.shape, CursorShape::kUnderline);
  EXPECT_EQ(rig.display.last_cursor.row, 16);
  EXPECT_EQ(rig.display.last_cursor.column, 30);
  EXPECT_FALSE(console().insert_mode());
}

TEST_F(ReadAnswerTest, InsertModeShowsAsTheHalfBlockCursor) {
  rig.keys.Type("ab");
  rig.keys.Press(KeyEvent::Named(KeyName::kInsert));
  rig.keys.PressAt(Later(), KeyEvent::Character('\r'));
  rig.keys.PressAt(Later(2), KeyEvent::Character('\r'));  // kept for a later input
  ReadAt(16, 28);
  EXPECT_EQ(rig.display.last_cursor.shape, CursorShape::kHalfBlock);
  EXPECT_EQ(rig.display.last_cursor.column, 32);
  EXPECT_FALSE(console().insert_mode());  // Enter switched it off
}

TEST_F(ReadAnswerTest, CtrlTSwitchesTheKeyLabelRow) {
  rig.keys.Type(
      "\x14"
      "a\r");
  EXPECT_EQ(ReadAt(16, 28), "a");
  EXPECT_TRUE(console().key_labels_on());
  EXPECT_EQ(RowText(screen(), 25, 1, 10), "1       2 ");
}

TEST_F(ReadAnswerTest, KeysWithoutUseBeepAndChangeNothingPrinterCopyToggles) {
  rig.keys.Press(KeyEvent::Named(KeyName::kUp));
  rig.keys.Press(KeyEvent::Named(KeyName::kPrintCopyRequest));
  rig.keys.Press(KeyEvent::Function(3));
  rig.keys.Type("a");
  rig.keys.Press(KeyEvent::Named(KeyName::kRefusedCharacter));  // 😀, say
  rig.keys.PressAt(Later(), KeyEvent::Character('\r'));
  EXPECT_EQ(ReadAt(16, 28), "a");
  EXPECT_EQ(rig.display.bells, 3);
  EXPECT_TRUE(console().printer_copy_on());  // taken up when the input waited
}

TEST_F(ReadAnswerTest, PrinterCopyFollowsTheEchoFromTheMomentItIsOn) {
  // Switched on mid-line: only what is echoed after that, edits as backspaces.
  rig.keys.Type("ab");
  rig.keys.PressAt(Later(), KeyEvent::Named(KeyName::kPrintCopyRequest));
  rig.keys.PressAt(Later(2), KeyEvent::Character('c'));
  rig.keys.Type("x\by");
  rig.keys.Press(KeyEvent::Named(KeyName::kHome));
  rig.keys.Type("Z\r");  // before the copy began: not on paper
  EXPECT_EQ(ReadAt(16, 28), "Zbcy");
  EXPECT_EQ(rig.printer.printed, "cx\b \by");

  // On from the start: the mark, the refusal with its line ends, the new line.
  rig.printer.printed.clear();
  rig.keys.Type("a,b\rq\r");
  EXPECT_EQ(ReadAt(16, 28), "q");
  EXPECT_EQ(rig.printer.printed, "? a,b\r\nRedo from start\r\n? q");
}

TEST_F(ReadAnswerTest, CtrlCStopsWithTheCursorAtTheEditPosition) {
  rig.keys.Type("abc");
  rig.keys.Press(KeyEvent::Named(KeyName::kLeft));
  rig.keys.Type(
      "\x03"
      "d\r");
  EXPECT_EQ(StopAt(16, 28), StopKind::kBreak);
  EXPECT_EQ(RowText(screen(), 16, 28, 5), "? abc");
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 32}));
}

TEST_F(ReadAnswerTest, ABreakIsTakenUpOnlyAfterTheKeysTypedBeforeIt) {
  rig.keys.Type("ab");
  rig.keys.Press(KeyEvent::Named(KeyName::kBreakRequest));
  rig.keys.Type("c\r");  // typed after the break: never used
  EXPECT_EQ(StopAt(16, 28), StopKind::kBreak);
  EXPECT_EQ(RowText(screen(), 16, 28, 5), "? ab ");
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 32}));
}

TEST_F(ReadAnswerTest, ABreakRecordedBeforeTheInputWaitsForTheQueuedKeys) {
  rig.keys.Type("q\r");
  console().keyboard().Collect();
  rig.keys.Press(KeyEvent::Named(KeyName::kBreakRequest));
  console().keyboard().Collect();
  EXPECT_EQ(ReadAt(16, 28), "q");  // the queued Enter ends the input first
  EXPECT_EQ(StopAt(16, 28), StopKind::kBreak);
}

TEST_F(ReadAnswerTest, AHoldWaitsForAKeyWhichIsDiscarded) {
  rig.keys.Type("a");
  rig.keys.Press(KeyEvent::Named(KeyName::kHoldRequest));
  rig.keys.PressAt(Later(), KeyEvent::Named(KeyName::kShift));
  rig.keys.PressAt(Later(2), KeyEvent::Character('x'));  // ends the hold
  rig.keys.Type("b\r");
  EXPECT_EQ(ReadAt(16, 28), "ab");
}

TEST_F(ReadAnswerTest, TheEndOfInputStopsWithAnError) {
  rig.keys.Type("ab\rcd");
  rig.keys.EndInput();
  EXPECT_EQ(ReadAt(16, 28), "ab");
  EXPECT_EQ(StopAt(18, 1), StopKind::kError);
  EXPECT_EQ(RowText(screen(), 18, 1, 5), "? cd ");
}

}  // namespace
}  // namespace letrdril::testing
