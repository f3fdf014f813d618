// The three stops: their messages, where they stand, the key wait, and the
// stop sequence (speaker silenced, screen left, cursor placed).
#include <gtest/gtest.h>

#include <regex>

#include "fakes.h"

namespace letrdril::testing {
namespace {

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
  rig.console->Tone(440, 5.0f);
  const ProgramStop stop = CatchStop([&] { rig.console->EndProgram(); });
  EXPECT_EQ(stop.kind, StopKind::kEnd);
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.output.written, "");  // no message and no key wait
  EXPECT_EQ(rig.display.stop_key_waits_ended, 0);
  EXPECT_EQ(rig.sound.silences, 1);
  EXPECT_EQ(rig.display.handover_row, 22);
  EXPECT_EQ(rig.display.handover_column, 1);
  EXPECT_EQ(RowText(rig.console->screen(), 21, 32, 6), "banner");
}

TEST(Stops, BreakWritesAtTheCursorThenTheKeyWaitWithNoBlankRowBetween) {
  ConsoleRig rig;
  rig.output.interactive = true;
  rig.console->Locate(16, 30);
  rig.keys.Type("queued");
  rig.console->keyboard().Collect();
  const ProgramStop stop = CatchStop([&] { rig.console->BreakStop(); });
  EXPECT_EQ(stop.kind, StopKind::kBreak);
  EXPECT_EQ(rig.console->keyboard().size(), 0u);  // the queue is emptied
  EXPECT_EQ(rig.output.written, "*Break*");
  rig.keys.Press(KeyEvent::Character('x'));  // typed before: dropped by the key wait
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character('k'));
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.output.written, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(rig.keys.pending(), 0u);               // the key press was awaited
  EXPECT_EQ(rig.display.stop_key_waits_ended, 1);  // and the display told so
  // The output went elsewhere: the screen's cursor is where the message began.
  EXPECT_EQ(rig.display.handover_row, 16);
  EXPECT_EQ(rig.display.handover_column, 30);
}

TEST(Stops, KeysPressedAloneDoNotEndTheKeyWait) {
  ConsoleRig rig;
  rig.output.interactive = true;
  const ProgramStop stop = CatchStop([&] { rig.console->BreakStop(); });
  const Instant later = rig.clock.now + kTimerHz;
  for (const KeyName alone :
       {KeyName::kShift, KeyName::kControl, KeyName::kAlt, KeyName::kCapsLock, KeyName::kNumLock}) {
    rig.keys.PressAt(later, KeyEvent::Named(alone));
  }
  rig.keys.PressAt(later + kTimerHz, KeyEvent::Character('k'));
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.keys.pending(), 0u);  // the wait went on to the 'k'
  EXPECT_GE(rig.clock.now, later + kTimerHz);
  EXPECT_EQ(rig.display.stop_key_waits_ended, 1);  // once, for the 'k'
}

TEST(Stops, ErrorReportNamesTheModuleAndAnAddressThenABlankRowBeforeTheKeyWait) {
  ConsoleRig rig;
  rig.output.interactive = true;
  ProgramStop stop{};
  try {
    rig.console->Locate(30, 1);
  } catch (const ConsoleError& error) {
    stop = CatchStop([&] { rig.console->ErrorStop(error); });
  }
  EXPECT_EQ(stop.kind, StopKind::kError);
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character(' '));
  rig.console->FinishStop(stop);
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
  EXPECT_EQ(rig.display.stop_key_waits_ended, 0);
}

TEST(Stops, MessagesOnTheScreenKeepEachCellsColoursAndScrollTheWholeScreen) {
  ConsoleRig rig;
  rig.output.interactive = true;
  rig.output.on_screen = true;
  // Row 24 in stripes of four colours, row 25 in another; the break at row 24, column 75.
  for (int c = 1; c <= kScreenColumns; ++c) {
    rig.console->screen().cell(24, c) = {'.', static_cast<std::uint8_t>(0x70 + c % 4)};
    rig.console->screen().cell(25, c) = {'_', 0x1E};
  }
  rig.console->screen().cell(1, 1) = {'T', 0x4F};
  rig.console->Locate(24, 75);
  const ProgramStop stop = CatchStop([&] { rig.console->BreakStop(); });
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character('k'));
  rig.console->FinishStop(stop);
  const Screen& screen = rig.console->screen();
  EXPECT_EQ(rig.output.written, "") << "written onto the screen, not elsewhere";
  // "*Break" fills row 24 to column 80 and "*" goes on at row 25; the key
  // wait's line ends then scroll the whole screen twice, row 1 included.
  EXPECT_EQ(RowText(screen, 22, 75, 6), "*Break");
  for (int c = 75; c <= 80; ++c) EXPECT_EQ(screen.cell(22, c).attribute, 0x70 + c % 4) << c;
  EXPECT_EQ(RowText(screen, 23, 1, 2), "*_");
  EXPECT_EQ(screen.cell(23, 1).attribute, 0x1E);
  EXPECT_EQ(RowText(screen, 24, 1, 32), "Hit any key to return to system ");
  EXPECT_EQ(screen.cell(24, 1).attribute, 0x1E);
  EXPECT_NE(screen.cell(1, 1).code, 'T');
  // The cursor after the last line end, and the frame shown as it stands.
  EXPECT_EQ(rig.display.handover_row, 25);
  EXPECT_EQ(rig.display.handover_column, 1);
  EXPECT_EQ(rig.display.last_frame, screen.cells());
}

TEST(Stops, PrinterCopyGetsTheStopMessagesAndTheKeyWait) {
  ConsoleRig rig;
  rig.output.interactive = true;
  rig.keys.Press(KeyEvent::Named(KeyName::kPrintCopyRequest));
  rig.console->keyboard().Collect();
  rig.console->TakeUpRequests();
  ProgramStop stop{};
  try {
    rig.console->Locate(0, 1);
  } catch (const ConsoleError& error) {
    stop = CatchStop([&] { rig.console->ErrorStop(error); });
  }
  rig.keys.PressAt(rig.clock.now + kTimerHz, KeyEvent::Character(' '));
  rig.console->FinishStop(stop);
  EXPECT_EQ(rig.printer.printed, rig.output.written);
  EXPECT_NE(rig.printer.printed.find("Illegal function call in module"), std::string::npos);
}

TEST(Stops, EveryStopSwitchesTheKeyLabelsOff) {
  ConsoleRig rig;
  rig.console->SetColour(1, 15);
  rig.console->ToggleKeyLabels();
  const ProgramStop stop = CatchStop([&] { rig.console->EndProgram(); });
  rig.console->FinishStop(stop);
  EXPECT_FALSE(rig.console->key_labels_on());
  EXPECT_EQ(RowText(rig.console->screen(), 25), std::string(80, ' '));
}

}  // namespace
}  // namespace letrdril::testing
