// The three stops: their messages, where they stand, the key wait, and the
// stop sequence (speaker silenced, screen left, cursor placed).
#include <gtest/gtest.h>

#include <regex>

#include "fakes.h"

namespace letrdril::testing {
namespace {

// Runs a step that should throw a ProgramStop and returns a copy for FinishStop. Other exceptions
// pass through; a step that throws nothing fails the test, and the kEnd stop returned then only
// lets it run on.
ProgramStop CatchStop(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "no stop";
  return ProgramStop{StopKind::kEnd};
}

TEST(Stops, EndProgramWritesNothingAndLeavesTheCursorAfterTheLastOutput) {
  ConsoleRig rig;
  rig.output.interactive = true;
  rig.console->Locate(21, 32);
  rig.console->PrintLine("banner");
  // Started just before the stop, so there is a tone to silence.
  rig.console->Tone(440, 5.0f);
  const ProgramStop stop = CatchStop([&] { rig.console->EndProgram(); });
  EXPECT_EQ(stop.kind, StopKind::kEnd);
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.output.written, "");  // no message and no key wait
  EXPECT_EQ(rig.sound.silences, 1);
  // PrintLine at row 21 moved the cursor to the start of row 22, and that is where the terminal is
  // handed back.
  EXPECT_EQ(rig.display.handover_row, 22);
  EXPECT_EQ(rig.display.handover_column, 1);
  EXPECT_EQ(RowText(rig.console->screen(), 21, 32, 6), "banner");
}

TEST(Stops, BreakWritesAtTheCursorThenTheKeyWaitWithNoBlankRowBetween) {
  ConsoleRig rig;
  rig.output.interactive = true;
  rig.console->Locate(16, 30);
  rig.keys.Type("queued");
  // Collect moves the typed keys into the keyboard's queue; without it the size of 0 below would
  // prove nothing.
  rig.console->keyboard().Collect();
  const ProgramStop stop = CatchStop([&] { rig.console->BreakStop(); });
  EXPECT_EQ(stop.kind, StopKind::kBreak);
  EXPECT_EQ(rig.console->keyboard().size(), 0u);  // the queue is emptied
  // Checked before FinishStop: BreakStop itself has already left the screen and written its
  // message.
  EXPECT_EQ(rig.display.handover_row, 16);
  EXPECT_EQ(rig.display.handover_column, 30);
  EXPECT_EQ(rig.output.written, "*Break*");
  rig.keys.Press(KeyEvent::Character('x'));  // typed before: dropped by the key wait
  // Timed kTimerHz ticks ahead, past the point where the wait drops old keys. Had the x ended the
  // wait, this k would still be pending at the end.
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character('k'));
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.output.written, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(rig.keys.pending(), 0u);  // the key press was awaited
}

TEST(Stops, ErrorReportNamesTheModuleAndAnAddressThenABlankRowBeforeTheKeyWait) {
  ConsoleRig rig;
  rig.output.interactive = true;
  ProgramStop stop{};
  try {
    // Row 30 is outside the 25-row screen, which raises the ConsoleError to report.
    rig.console->Locate(30, 1);
  } catch (const ConsoleError& error) {
    stop = CatchStop([&] { rig.console->ErrorStop(error); });
  }
  EXPECT_EQ(stop.kind, StopKind::kError);
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character(' '));
  rig.console->FinishStop(stop);
  // The address may be any two groups of four hex digits. regex_match covers the entire output, so
  // extra text fails as well; the second line break before "Hit" is the blank row that a break
  // does not have.
  const std::regex report(
      "\r\nIllegal function call in module LETRDRIL at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"
      "\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(std::regex_match(rig.output.written, report)) << rig.output.written;
}

TEST(Stops, NoKeyWaitWhenTheConsoleIsNotInteractive) {
  ConsoleRig rig;
  rig.output.interactive = false;
  const ProgramStop stop = CatchStop([&] { rig.console->BreakStop(); });
  rig.console->FinishStop(stop);  // would throw ScriptExhausted if it waited for a key
  EXPECT_EQ(rig.output.written, "*Break*");
}

TEST(Stops, EveryStopSwitchesTheKeyLabelsOff) {
  ConsoleRig rig;
  rig.console->SetColour(1, 15);
  rig.console->ToggleKeyLabels();
  const ProgramStop stop = CatchStop([&] { rig.console->EndProgram(); });
  rig.console->FinishStop(stop);
  EXPECT_FALSE(rig.console->key_labels_on());
  // Row 25, where the labels stood, must be blank over its full 80 columns.
  EXPECT_EQ(RowText(rig.console->screen(), 25), std::string(80, ' '));
}

}  // namespace
}  // namespace letrdril::testing
