// The real program end to end, in a pseudo-terminal read back through
// libvterm: a whole run from the title to the end after Z, "Redo from start"
// on the title screen and at a drill, a break, a hold during a pause, the
// printer copy, the colours under the stop messages, and input from a file
// (bytes as keys, and running out).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "alsa_config.h"
#include "common/cp437.h"
#include "pty_harness.h"

namespace letrdril::testing {
namespace {

class DrillInTerminal : public ::testing::Test {
 protected:
  void Start(const std::string& stdin_path = "",
             const std::map<std::string, std::string>& more_environment = {}) {
    StartIn(term, stdin_path, more_environment);
  }
  void StartIn(PtyTerminal& t, const std::string& stdin_path = "",
               std::map<std::string, std::string> environment = {}) {
    environment["ALSA_CONFIG_PATH"] = alsa_config_.ConfigPath();
    environment["COLORTERM"] = "truecolor";
    // No printer file unless the test names one, whatever its own environment says.
    environment.try_emplace("LETRDRIL_PRINTER", "");
    t.Start({LETRDRIL_BINARY}, environment, stdin_path);
  }
  std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "letrdril_" + name + "_" + std::to_string(getpid());
  }
  // The title screen fully drawn: the frame's last corner and the input mark.
  bool AtTitle() { return AtTitleIn(term); }
  static bool AtTitleIn(PtyTerminal& term) {
    return term.WaitFor([](PtyTerminal& t) {
      return t.Cell(20, 75).ch == U'╝' && TextAt(t, 12, 20, U"Enter your Name:") &&
             TextAt(t, 12, 38, U"? ");
    });
  }
  static bool TextAt(PtyTerminal& t, int row, int column, std::u32string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (t.Cell(row, column + static_cast<int>(i)).ch != text[i]) return false;
    }
    return true;
  }

  static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

  // The key wait drops keys pressed during its first moments: press until it ends.
  int PressKeysUntilExit() {
    for (int i = 0; i < 100; ++i) {
      term.Send(" ");
      const int status = term.WaitExit(std::chrono::milliseconds(300));
      if (status != -1) return status;
    }
    return -1;
  }

  PtyTerminal term;
  AlsaConfigFile alsa_config_;  // no test beeps
};

TEST_F(DrillInTerminal, WholeRunFromTheTitleToTheEndAfterZ) {
  Start();
  ASSERT_TRUE(AtTitle()) << term.ScreenText();
  EXPECT_EQ(term.Cell(5, 5).ch, U'╔');
  EXPECT_EQ(term.Cell(20, 75).ch, U'╝');
  EXPECT_EQ(term.Cell(12, 20).fg, PcColour(12));
  EXPECT_EQ(term.Cell(12, 20).bg, PcColour(7));  // background 15 shows as light grey
  term.Send("ann\r");
  ASSERT_TRUE(term.WaitForText("ENTER LETTER =", 16)) << term.ScreenText();
  EXPECT_EQ(term.RowText(15).substr(11, 3), "ANN");
  EXPECT_EQ(term.Cell(4, 38).ch, U'█');
  EXPECT_EQ(term.Cell(4, 38).fg, PcColour(12));

  // One wrong answer, then every letter right, typed ahead.
  std::string answers = "q\r";
  for (char c = 'a'; c <= 'z'; ++c) answers += std::string(1, c) + "\r";
  term.Send(answers);
  const int status = term.WaitExit(std::chrono::seconds(120));
  ASSERT_NE(status, -1) << "the run did not end\n" << term.ScreenText();
  EXPECT_EQ(ExitCode(status), 0);
  term.Pump();
  // The last screen stays: Z with its RIGHT banner.
  EXPECT_EQ(term.Cell(4, 37).ch, U'█');  // Z's first row starts at column 37
  EXPECT_EQ(term.Cell(21, 32).ch, U'╥');
  EXPECT_EQ(term.Cell(21, 32).fg, PcColour(11));
  EXPECT_EQ(term.Cursor().row, 24);
  EXPECT_EQ(term.Cursor().column, 1);
  EXPECT_TRUE(term.Cursor().visible);
  const termios modes = term.Modes();
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
}

TEST_F(DrillInTerminal, RedoFromStartOnTheTitleAndAtADrillThenABreak) {
  Start();
  ASSERT_TRUE(AtTitle()) << term.ScreenText();
  term.Send("a,b\r");
  ASSERT_TRUE(term.WaitForText("Redo from start", 13)) << term.ScreenText();
  EXPECT_EQ(term.RowText(13).substr(0, 15), "Redo from start");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return t.RowText(14).substr(0, 2) == "? "; }));
  term.Send("ann\r");
  ASSERT_TRUE(term.WaitForText("ENTER LETTER =", 16)) << term.ScreenText();
  term.Send("A,B\r");
  ASSERT_TRUE(term.WaitForText("Redo from start", 17)) << term.ScreenText();
  EXPECT_EQ(term.RowText(17).substr(0, 15), "Redo from start");
  // The new mark at row 18, the cursor after it.
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.RowText(18).substr(0, 2) == "? " && t.Cursor().row == 18 && t.Cursor().column == 3;
  })) << term.ScreenText();

  term.Send("xy\x03");  // Ctrl-C at the input
  ASSERT_TRUE(term.WaitForText("*Break*", 18)) << term.ScreenText();
  EXPECT_EQ(term.RowText(18).substr(0, 11), "? xy*Break*");
  ASSERT_TRUE(term.WaitForText("Hit any key to return to system", 19)) << term.ScreenText();
  EXPECT_EQ(ExitCode(PressKeysUntilExit()), 0);
  EXPECT_NE(term.Modes().c_lflag & ICANON, 0u);
}

TEST_F(DrillInTerminal, BreakRequestDuringAPauseStopsAtTheNextInput) {
  Start();
  ASSERT_TRUE(AtTitle());
  term.Send("ann\r");
  ASSERT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  term.Send("a\r");
  ASSERT_TRUE(term.WaitForText("╥─╖", 21)) << term.ScreenText();  // RIGHT, the pause runs
  term.Signal(SIGINT);
  ASSERT_TRUE(term.WaitForText("*Break*")) << term.ScreenText();
  // The break waited for the next input: B's screen is drawn and the message at its input.
  EXPECT_EQ(term.RowText(16).substr(27, 9), "? *Break*");
  ASSERT_TRUE(term.WaitForText("Hit any key to return to system"));
  EXPECT_EQ(ExitCode(PressKeysUntilExit()), 0);
}

TEST_F(DrillInTerminal, PipedInputThatRunsOutEndsWithTheReport) {
  const std::string input = ::testing::TempDir() + "letrdril_input_" + std::to_string(getpid());
  std::ofstream(input) << "ann\rq\ra\rb";  // B's answer never ends: the input runs out first
  Start(input);
  ASSERT_TRUE(term.WaitForText("Input past end of file in module LETRDRIL at address "))
      << term.ScreenText();
  const int status = term.WaitExit();
  EXPECT_EQ(ExitCode(status), 1);
  term.Pump();
  const std::string screen = term.ScreenText();
  EXPECT_EQ(screen.find("Hit any key"), std::string::npos);  // no key wait without a terminal input
  const std::size_t at = screen.find(" at address ");
  ASSERT_NE(at, std::string::npos);
  const std::string address = screen.substr(at + 12, 9);
  EXPECT_EQ(address.size(), 9u);
  EXPECT_EQ(address[4], ':');
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i != 4) {
      EXPECT_NE(std::string("0123456789ABCDEF").find(address[i]), std::string::npos) << address;
    }
  }
  std::remove(input.c_str());
}

TEST_F(DrillInTerminal, HoldDuringAPauseIsTakenUpAtTheNextInputOverItsScreen) {
  Start();
  ASSERT_TRUE(AtTitle());
  term.Send("ann\r");
  ASSERT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  term.Send("a\r");
  ASSERT_TRUE(term.WaitForText("╥─╖", 21)) << term.ScreenText();  // RIGHT, the pause runs
  term.Send("\x1b\x13");                                          // Ctrl-Alt-S: the hold
  // Held at B's input: its screen shows, the banner gone, the cursor waiting.
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.Cell(4, 37).ch == U'█' && t.Cell(5, 37).ch == U' ' && t.Cell(21, 32).ch == U' ' &&
           TextAt(t, 16, 28, U"? ") && t.Cursor().visible && t.Cursor().row == 16 &&
           t.Cursor().column == 30;
  })) << term.ScreenText();
  term.Send(
      "q");  // ends the hold and is dropped: B's answer is right, C comes (glyph rows 1 and 3)
  term.Send("b\r");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.Cell(4, 38).ch == U'█' && t.Cell(4, 37).ch == U' ' && t.Cell(6, 42).ch == U' ' &&
           TextAt(t, 16, 28, U"? ") && t.Cell(21, 30).ch == U' ';
  })) << "C's screen, no WRONG\n"
      << term.ScreenText();
  term.Send("\x03");
  ASSERT_TRUE(term.WaitForText("Hit any key to return to system"));
  EXPECT_EQ(ExitCode(PressKeysUntilExit()), 0);
}

TEST_F(DrillInTerminal, FileBytesAreKeysOfTheirCodes) {
  std::string high_low, high_high;
  for (int code = 128; code < 192; ++code) high_low += static_cast<char>(code);
  for (int code = 192; code < 256; ++code) high_high += static_cast<char>(code);
  const struct {
    std::string line;  // the name's line in the file, before its carriage return
    std::string name;  // its capitals on the letter screen, as code page 437 codes
  } cases[] = {
      {"abc\x1bxyz", "XYZ"},  // Esc erases the line
      {"bob\x1b[Ax", "[AX"},  // no terminal sequences in a file
      {"ab\x08"
       "c\td\ne",
       "AC      DE"},            // Backspace, Tab; a line feed does nothing
      {"\xc3\xa9", "\xc3\xa9"},  // no UTF-8 either: two characters
      {high_low, high_low},
      {high_high, high_high},
  };
  const std::string input = TempPath("file_keys");
  for (const auto& c : cases) {
    std::ofstream(input, std::ios::binary) << c.line << '\r';
    PtyTerminal run;
    StartIn(run, input);
    ASSERT_TRUE(run.WaitForText("Input past end of file")) << run.ScreenText();
    std::u32string expected, shown;
    for (unsigned char code : c.name) {
      expected += UnicodeFromCp437(code);
      shown += run.Cell(15, 12 + static_cast<int>(shown.size())).ch;
    }
    EXPECT_EQ(shown, expected) << "the name read from " << ::testing::PrintToString(c.line);
    EXPECT_EQ(ExitCode(run.WaitExit()), 1);
  }
  std::remove(input.c_str());
}

TEST_F(DrillInTerminal, PrinterCopySwitchedOnMidLineTakesTheEchoTheBreakAndTheKeyWait) {
  const std::string printer = TempPath("printer");
  std::remove(printer.c_str());
  Start("", {{"LETRDRIL_PRINTER", printer}});
  ASSERT_TRUE(AtTitle());
  term.Send("an");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return TextAt(t, 12, 38, U"? an"); }));
  term.Send("\x1b\x10");  // Ctrl-Alt-P: it beeps at the input, then the copy is on
  ASSERT_TRUE(
      term.WaitFor([](PtyTerminal& t) { return t.transcript().find('\a') != std::string::npos; }));
  term.Send("nx\x7fy");  // Backspace as the terminal sends it
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return TextAt(t, 12, 38, U"? anny "); }));
  term.Send("\x03");
  ASSERT_TRUE(term.WaitForText("Hit any key to return to system", 13)) << term.ScreenText();
  EXPECT_EQ(ExitCode(PressKeysUntilExit()), 0);
  std::ifstream file(printer, std::ios::binary);
  const std::string copy((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Nothing from before it was on; the edit as a backspace, as the screen showed it.
  EXPECT_EQ(copy, "nx\b \by*Break*\nHit any key to return to system\n");
  std::remove(printer.c_str());
}

TEST_F(DrillInTerminal, StopMessagesTakeTheColoursOfTheCellsTheyLandOn) {
  Start();
  ASSERT_TRUE(AtTitle());
  term.Settle();
  std::vector<TermCell> before;
  for (int column = 1; column <= 31; ++column) before.push_back(term.Cell(13, column));
  for (int column = 40; column <= 46; ++column) before.push_back(term.Cell(12, column));
  term.Send("\x03");  // a break at the name's input: "*Break*" at row 12, the key wait at 13
  ASSERT_TRUE(term.WaitForText("Hit any key to return to system", 13)) << term.ScreenText();
  // Every cell keeps its background, and the frame's side at column 5 its
  // red, now under the "a" of "any". (A blank's foreground shows nowhere.)
  EXPECT_EQ(term.Cell(13, 5).ch, U'a');
  EXPECT_EQ(term.Cell(13, 5).fg, before[4].fg);
  EXPECT_NE(term.Cell(13, 5).fg, term.Cell(13, 1).fg);
  for (int i = 0; i < 38; ++i) {
    const int row = i < 31 ? 13 : 12;
    const int column = i < 31 ? i + 1 : 40 + (i - 31);
    EXPECT_EQ(term.Cell(row, column).bg, before[i].bg) << row << "," << column;
  }
  EXPECT_TRUE(TextAt(term, 12, 40, U"*Break*"));
  EXPECT_EQ(ExitCode(PressKeysUntilExit()), 0);
}

}  // namespace
}  // namespace letrdril::testing
