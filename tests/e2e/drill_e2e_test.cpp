// The real program end to end, in a pseudo-terminal read back through
// libvterm: a whole run from the title to the end after Z, "Redo from start"
// on the title screen and at a drill, a break, and a piped input that runs out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "pty_harness.h"

namespace letrdril::testing {
namespace {

// A sound device that takes the samples and plays nothing, so no test beeps.
class DrillInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    alsa_conf_ = ::testing::TempDir() + "letrdril_null_" + std::to_string(getpid()) + ".conf";
    std::ofstream(alsa_conf_) << "pcm.!default { type null }\n";
  }
  void TearDown() override { std::remove(alsa_conf_.c_str()); }

  void Start(const std::string& stdin_path = "") {
    // No printer file, whatever the test's own environment names.
    term.Start({LETRDRIL_BINARY},
               {{"ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + alsa_conf_},
                {"COLORTERM", "truecolor"},
                {"LETRDRIL_PRINTER", ""}},
               stdin_path);
  }
  // The title screen fully drawn: the frame's last corner and the input mark.
  bool AtTitle() {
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
  std::string alsa_conf_;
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

}  // namespace
}  // namespace letrdril::testing
