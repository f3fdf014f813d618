// The display and the terminal's owner end to end: screen_demo draws test
// screens in a pseudo-terminal read back through libvterm, and is taken out
// of the terminal by every way there is; the modes it leaves are read
// through the master.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "pty_harness.h"
#include "term_modes.h"

namespace letrdril::testing {
namespace {

const std::string kDemo = std::string(LETRDRIL_TEST_HELPERS_DIR) + "/screen_demo";

// The terminal's own bytes after the last frame: cursor shown, plain
// colours, autowrap back on.
void ExpectScreenRestored(PtyTerminal& term) {
  term.Pump();
  const std::string& transcript = term.transcript();
  const std::size_t restore = transcript.rfind("\x1b[0m\x1b[?25h\x1b[?7h");
  EXPECT_NE(restore, std::string::npos);
  EXPECT_TRUE(term.Cursor().visible);
}

class DisplayTest : public ::testing::Test {
 protected:
  void Start(const std::string& scene, const std::string& action = "count",
             std::map<std::string, std::string> environment = {{"COLORTERM", "truecolor"}},
             const std::string& stdin_path = "") {
    term.Start({kDemo, scene, action}, environment, stdin_path);
    ASSERT_TRUE(term.WaitForText("READY", 1)) << term.ScreenText();
    ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return IsRaw(t.Modes()); }));
  }
  PtyTerminal term;
};

TEST_F(DisplayTest, EveryCodeShowsItsPicture) {
  Start("chars");
  for (int code = 0; code < 256; ++code) {
    const TermCell cell = term.Cell(2 + code / 32, 1 + code % 32);
    EXPECT_EQ(cell.ch, UnicodeFromCp437(static_cast<std::uint8_t>(code))) << code;
    if (code != 0 && code != 32 && code != 255) {
      EXPECT_EQ(cell.fg, PcColour(15)) << code;
    }
    EXPECT_EQ(cell.bg, PcColour(1)) << code;
  }
  EXPECT_EQ(term.Cell(2, 2).ch, U'☺');
  EXPECT_EQ(term.Cell(8, 10).ch, U'╔');  // 201
  EXPECT_EQ(term.Cell(8, 28).ch, U'█');  // 219
}

TEST_F(DisplayTest, ColoursAreTheExactPcPalette) {
  Start("colours");
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      const TermCell cell = term.Cell(2 + foreground, 1 + 2 * background);
      EXPECT_EQ(cell.ch, U'X');
      EXPECT_EQ(cell.fg, PcColour(foreground)) << foreground << "/" << background;
      EXPECT_EQ(cell.bg, PcColour(background)) << foreground << "/" << background;
    }
  }
  // The background 15 of the screen shows as light grey.
  EXPECT_EQ(term.Cell(25, 80).bg, PcColour(7));
}

TEST_F(DisplayTest, OtherTerminalsGetTheirOwnColourForms) {
  // The 16-colour and 256-colour forms, told by the bytes: the pictures of
  // indexed colours depend on the terminal's own palette.
  const struct {
    std::map<std::string, std::string> environment;
    const char* expected;
    const char* unexpected;
  } cases[] = {
      {{{"COLORTERM", ""}, {"TERM", "linux"}}, "\x1b[91;40mX", "8;5;"},
      // A COLORTERM inherited from a desktop does not give the Linux console 24-bit colour.
      {{{"COLORTERM", "truecolor"}, {"TERM", "linux"}}, "\x1b[91;40mX", "8;2;"},
      {{{"COLORTERM", ""}, {"TERM", "xterm-256color"}}, "\x1b[38;5;203;48;5;16mX", "8;2;"},
  };
  for (const auto& c : cases) {
    PtyTerminal other;
    other.Start({kDemo, "colours", "count"}, c.environment);
    ASSERT_TRUE(other.WaitForText("READY", 1));
    other.Settle();
    EXPECT_NE(other.transcript().find(c.expected), std::string::npos) << c.expected;
    EXPECT_EQ(other.transcript().find(c.unexpected), std::string::npos) << c.unexpected;
  }
}

TEST_F(DisplayTest, BlinkingCellsToggleOverTime) {
  Start("blink");
  auto shows = [](char32_t ch) {
    return [ch](PtyTerminal& t) {
      return t.Cell(5, 10).ch == ch && t.Cell(5, 12).ch == (ch == U'B' ? U'█' : U' ');
    };
  };
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(term.WaitFor(shows(U' ')));
    EXPECT_EQ(term.Cell(5, 10).bg, PcColour(7));
    EXPECT_TRUE(term.WaitFor(shows(U'B')));
    EXPECT_EQ(term.Cell(5, 10).fg, PcColour(0));
  }
  EXPECT_EQ(term.Cell(1, 70).ch, U'R') << "the rest stays";
}

TEST_F(DisplayTest, FullScreenAndOneCellCosts) {
  Start("drill", "change");
  term.Settle();
  const std::uint64_t full = term.bytes_written();
  std::printf("[ figure ] drill-sized screen: %llu bytes\n", static_cast<unsigned long long>(full));
  EXPECT_EQ(term.Cell(16, 12).ch, U'E');
  EXPECT_EQ(term.Cell(16, 12).fg, PcColour(12));
  const TermCursor cursor = term.Cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 16);
  EXPECT_EQ(cursor.column, 30);

  term.Mark();
  term.Signal(SIGINT);
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return t.Cell(10, 10).ch == U'A'; }));
  term.Settle();
  std::printf("[ figure ] one-cell change: %llu bytes\n",
              static_cast<unsigned long long>(term.bytes_since_mark()));
  EXPECT_LT(term.bytes_since_mark(), 60u);
  EXPECT_EQ(term.Cell(10, 10).fg, PcColour(1));
  EXPECT_EQ(term.Cursor().row, 16) << "the cursor goes back where it was";
  EXPECT_EQ(term.Cursor().column, 30);
}

TEST_F(DisplayTest, SmallTerminalShowsANoticeUntilLargeEnough) {
  Start("drill");
  term.Resize(20, 60);
  EXPECT_TRUE(term.WaitForText("letrdril needs at least 80x24: this one is 60x20", 1));
  EXPECT_EQ(term.ScreenText().find("ENTER"), std::string::npos);
  term.Resize(30, 100);
  EXPECT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  EXPECT_EQ(term.Cell(4, 37).ch, U'█');
  // 80x24: the view keeps the cursor's row (16) in sight, from row 1. The
  // screen of 100x30 still shows the same until the program paints it again.
  term.Mark();
  term.Resize(24, 80);
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.transcript().find("\x1b[2J", t.transcript().size() - t.bytes_since_mark()) !=
           std::string::npos;
  })) << "the screen is painted again";
  EXPECT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  EXPECT_TRUE(term.WaitForText("READY", 1));
}

TEST_F(DisplayTest, InterruptIsABreakRequest) {
  Start("plain");
  term.Signal(SIGINT);
  EXPECT_TRUE(term.WaitForText("BREAK 1", 24));
  term.Signal(SIGINT);
  EXPECT_TRUE(term.WaitForText("BREAK 2", 24));
}

TEST_F(DisplayTest, KeysAndDeadlinesComeBackFromTheWait) {
  Start("blink", "timeouts");
  EXPECT_TRUE(term.WaitForText("TIMEOUT 3", 21));
  term.Send("q");
  EXPECT_TRUE(term.WaitForText("KEY 0 113", 23));
  term.Send("\x1b");  // a lone Esc is settled by its timeout, not by the next key
  EXPECT_TRUE(term.WaitForText("KEY 0 27", 23));
}

TEST_F(DisplayTest, KittyProtocolIsPushedOnceAnsweredAndPoppedOnTheWayOut) {
  Start("plain");
  term.Settle();
  EXPECT_NE(term.transcript().find("\x1b[?u"), std::string::npos) << "asked at start";
  EXPECT_EQ(term.transcript().find("\x1b[>"), std::string::npos) << "not pushed unasked";
  term.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(term.WaitFor(
      [](PtyTerminal& t) { return t.transcript().find("\x1b[>29u") != std::string::npos; }));
  term.Signal(SIGTERM);
  ASSERT_NE(term.WaitExit(), -1);
  term.Pump();
  const std::string& transcript = term.transcript();
  EXPECT_NE(transcript.find("\x1b[<u", transcript.find("\x1b[>29u")), std::string::npos);
  ExpectModesLikeFresh(term.Modes());
}

TEST_F(DisplayTest, RedirectedInputEndsOnceAndTheScreenStillShows) {
  const std::string path = ::testing::TempDir() + "/display_test_keys.txt";
  std::ofstream(path) << "ab";
  Start("plain", "count", {{"COLORTERM", "truecolor"}}, path);
  EXPECT_TRUE(term.WaitForText("END OF INPUT", 22));
  EXPECT_EQ(term.Modes().c_lflag & ECHO, 0u) << "the terminal shows no echo";
  term.Signal(SIGINT);
  EXPECT_TRUE(term.WaitForText("BREAK 1", 24)) << "it goes on waiting";
  term.Signal(SIGTERM);
  EXPECT_NE(term.WaitExit(), -1);
  ExpectModesLikeFresh(term.Modes());
}

struct WayOut {
  const char* name;
  const char* action;  // what screen_demo does on SIGINT
  int signal_to_send;  // sent instead of SIGINT when not 0
  int exit_code;       // -1: killed by `killed_by`
  int killed_by;
};

class WayOutTest : public DisplayTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WayOutTest, TerminalIsPutBack) {
  const WayOut& way = GetParam();
  Start("blink", way.action);
  term.Signal(way.signal_to_send != 0 ? way.signal_to_send : SIGINT);
  const int status = term.WaitExit();
  ASSERT_NE(status, -1) << "the program did not end";
  if (way.exit_code >= 0) {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), way.exit_code);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), way.killed_by);
  }
  ExpectModesLikeFresh(term.Modes());
  ExpectScreenRestored(term);
}

INSTANTIATE_TEST_SUITE_P(Display, WayOutTest,
                         ::testing::Values(WayOut{"NormalEnd", "exit", 0, 0, 0},
                                           WayOut{"ExitCall", "exit-call", 0, 0, 0},
                                           WayOut{"UncaughtException", "throw", 0, -1, SIGABRT},
                                           WayOut{"StackOverflow", "overflow", 0, -1, SIGSEGV},
                                           WayOut{"Term", "count", SIGTERM, -1, SIGTERM},
                                           WayOut{"Hangup", "count", SIGHUP, -1, SIGHUP},
                                           WayOut{"Quit", "count", SIGQUIT, -1, SIGQUIT},
                                           WayOut{"Segv", "count", SIGSEGV, -1, SIGSEGV},
                                           WayOut{"Bus", "count", SIGBUS, -1, SIGBUS},
                                           WayOut{"Abort", "count", SIGABRT, -1, SIGABRT}),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DisplayTest, HandOverPutsStopMessagesWhereAsked) {
  Start("drill", "handover");
  term.Signal(SIGINT);
  const int status = term.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(term.WaitForText("STOPPED", 20));
  EXPECT_EQ(term.RowText(20).rfind("STOPPED", 0), 0u);
  EXPECT_EQ(term.Cell(16, 12).ch, U'E') << "the screen stays as drawn";
  ExpectModesLikeFresh(term.Modes());
  ExpectScreenRestored(term);
}

// Run straight in the pseudo-terminal the program leads its own session, so
// the kernel does not carry out a stop (there is no shell to return to): the
// terminal, given back for the stop, is taken again and painted whole. A stop
// that is carried out, under a shell, is in faults_test.
TEST_F(DisplayTest, StopThatIsNotCarriedOutTakesTheTerminalAgain) {
  Start("drill");
  ASSERT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  term.Mark();
  term.Signal(SIGTSTP);
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.transcript().find("\x1b[2J", t.transcript().size() - t.bytes_since_mark()) !=
           std::string::npos;
  })) << "the whole screen is painted again";
  EXPECT_TRUE(IsRaw(term.Modes()));
  EXPECT_TRUE(term.WaitForText("ENTER LETTER =", 16));
  term.Signal(SIGCONT);  // a continue that finds it running changes nothing
  term.Signal(SIGINT);
  EXPECT_TRUE(term.WaitForText("BREAK 1", 24)) << "and the program goes on";
  EXPECT_TRUE(IsRaw(term.Modes()));
}

TEST_F(DisplayTest, ClosedTerminalEndsTheProgram) {
  Start("blink");
  term.CloseMaster();
  const int status = term.WaitExit();
  ASSERT_NE(status, -1) << "the program must not spin on a closed terminal";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

}  // namespace
}  // namespace letrdril::testing
