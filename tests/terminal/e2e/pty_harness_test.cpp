// The pseudo-terminal harness read back against small shell programs whose
// output is known byte for byte.
#include "pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;

// Runs `script` under /bin/sh in a fresh 25x80 terminal.
class PtyHarness : public ::testing::Test {
 protected:
  void Run(const std::string& script, const std::map<std::string, std::string>& env = {},
           const std::string& stdin_path = "") {
    term.Start({"/bin/sh", "-c", script}, env, stdin_path);
  }
  PtyTerminal term;
};

TEST_F(PtyHarness, TextLandsAtTheCursorAndErasedCellsReadBlank) {
  Run("printf 'hello\\033[3;5Hw\\342\\226\\210rld'; exit 3");
  ASSERT_EQ(WEXITSTATUS(term.WaitExit()), 3);
  EXPECT_EQ(term.RowText(1).substr(0, 6), "hello ");
  EXPECT_EQ(term.RowText(1).size(), 80u);
  EXPECT_EQ(term.RowText(3), "    w\u2588rld" + std::string(71, ' '));
  EXPECT_EQ(term.Cell(3, 6).ch, U'\u2588');
  EXPECT_EQ(term.Cell(25, 80).ch, U' ');
  const TermCursor cursor = term.Cursor();
  EXPECT_EQ(cursor.row, 3);
  EXPECT_EQ(cursor.column, 10);
  EXPECT_TRUE(term.WaitForText("w\u2588rld", 3, milliseconds(0)));
  EXPECT_FALSE(term.WaitForText("w\u2588rld", 2, milliseconds(0)));
  EXPECT_EQ(term.bytes_written(), term.transcript().size());
  EXPECT_EQ(term.transcript().substr(0, 5), "hello");
}

// Colours as the program sets them: the 16 indexed colours are the PC's own,
// in the terminal's order (a terminal reset keeps them), 24-bit colours come
// through as given, and uncoloured cells keep the terminal's default, which
// is no PC colour.
TEST_F(PtyHarness, ColoursBlinkAndCursorVisibility) {
  Run("printf '\\033c\\033[?25l\\033[38;5;12;48;5;6;5mA\\033[0m"
      "\\033[38;2;255;255;85;48;2;0;0;170mB\\033[0m\\033[31mC\\033[0mD'");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return t.Cell(1, 4).ch == U'D'; }));
  const TermCell a = term.Cell(1, 1);
  EXPECT_EQ(a.fg, PcColour(9));  // slot 12 is light blue
  EXPECT_EQ(a.bg, PcColour(3));  // slot 6 is cyan
  EXPECT_TRUE(a.blink);
  const TermCell b = term.Cell(1, 2);
  EXPECT_EQ(b.fg, PcColour(14));
  EXPECT_EQ(b.bg, PcColour(1));
  EXPECT_FALSE(b.blink);
  EXPECT_EQ(term.Cell(1, 3).fg, PcColour(4));  // SGR 31 is red, the PC's colour 4
  const TermCell d = term.Cell(1, 4);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NE(d.fg, PcColour(i));
    EXPECT_NE(d.bg, PcColour(i));
  }
  EXPECT_FALSE(term.Cursor().visible);
}

TEST(PcPalette, HasTheSixteenPcColours) {
  EXPECT_EQ(PcColour(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(PcColour(6), (Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(PcColour(9), (Rgb{0x55, 0x55, 0xFF}));
  EXPECT_EQ(PcColour(15), (Rgb{0xFF, 0xFF, 0xFF}));
}

// The terminal answers a cursor position report as a real one would, so a
// program that asks gets its answer on standard input.
TEST_F(PtyHarness, AnswersCursorPositionQueries) {
  Run("stty raw -echo; printf '\\033[7;9H\\033[6n'; "
      "reply=$(dd bs=1 count=6 2>/dev/null | od -An -c | tr -d ' '); "
      "printf '\\033[1;1H<%s>' \"$reply\"");
  ASSERT_EQ(WEXITSTATUS(term.WaitExit()), 0);
  EXPECT_EQ(term.RowText(1).substr(0, 10), "<033[7;9R>");
}

TEST_F(PtyHarness, TypedBytesReachTheProgramAndModesAreVisible) {
  Run("stty -echo -icanon min 1; printf ready; line=$(head -c 3); printf '[%s]' \"$line\"");
  ASSERT_TRUE(term.WaitForText("ready", 1));
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return (t.Modes().c_lflag & ECHO) == 0; }));
  EXPECT_EQ(term.Modes().c_lflag & ICANON, 0u);
  term.Send("xyz");
  ASSERT_TRUE(term.WaitForText("ready[xyz]", 1));
  EXPECT_EQ(WEXITSTATUS(term.WaitExit()), 0);
}

TEST_F(PtyHarness, ResizeReachesTheProgramAndTheScreen) {
  Run("trap 'printf \"%s\" \"$(stty size)\"' WINCH; printf go; "
      "while :; do sleep 0.05; done");
  ASSERT_TRUE(term.WaitForText("go", 1));
  term.Resize(30, 100);
  ASSERT_TRUE(term.WaitForText("go30 100", 1));
  EXPECT_EQ(term.RowText(30).size(), 100u);
  term.Signal(SIGTERM);
  const int status = term.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST_F(PtyHarness, StandardInputFromAFileWhileTheScreenStaysOnThePty) {
  const std::string path = ::testing::TempDir() + "pty_harness_stdin.txt";
  std::ofstream(path) << "from file";
  Run("read line; printf '%s|' \"$line\"; [ -t 0 ] || printf 'file '; [ -t 1 ] && printf 'tty '; "
      "(: </dev/tty) 2>/dev/null && printf ctty",
      {}, path);
  ASSERT_EQ(WEXITSTATUS(term.WaitExit()), 0);
  EXPECT_EQ(term.RowText(1).substr(0, 25), "from file|file tty ctty  ");
  std::remove(path.c_str());
}

TEST_F(PtyHarness, EnvironmentDefaultsAndOverrides) {
  Run("printf '%s %s' \"$TERM\" \"$LETRDRIL_PROBE\"", {{"LETRDRIL_PROBE", "on"}});
  ASSERT_TRUE(term.WaitForText("xterm-256color on", 1));
  PtyTerminal other;
  other.Start({"/bin/sh", "-c", "printf '%s' \"$TERM\""}, {{"TERM", "vt100"}});
  EXPECT_TRUE(other.WaitForText("vt100", 1));
}

// A child that never ends: WaitExit gives up at its deadline, WaitFor with a
// condition that never holds does too, and the destructor kills the child.
TEST_F(PtyHarness, DeadlinesAndClosingTheMaster) {
  Run("printf up; trap 'exit 5' HUP; while :; do sleep 0.05; done");
  ASSERT_TRUE(term.WaitForText("up", 1));
  EXPECT_EQ(term.WaitExit(milliseconds(50)), -1);
  EXPECT_FALSE(term.WaitForText("never", 0, milliseconds(50)));
  term.CloseMaster();  // the hang-up a closed window sends
  const int status = term.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

// Two screens written at once, the first overwritten by the second: the wait
// for the first still sees it, however the reads cut the bytes, and the second
// follows.
TEST_F(PtyHarness, AScreenThatPassesBetweenTwoReadsIsSeen) {
  Run("printf '\\033[1;1Hfirst\\033[1;1Hsecond\\033[1;1Hthird!'; read line");
  ASSERT_TRUE(term.WaitForText("first", 1));
  EXPECT_EQ(term.RowText(1).substr(0, 6), "first ");
  ASSERT_TRUE(term.WaitForText("second", 1));
  ASSERT_TRUE(term.WaitForText("third!", 1));
  term.Pump();
  EXPECT_EQ(term.transcript(), "\x1b[1;1Hfirst\x1b[1;1Hsecond\x1b[1;1Hthird!");
}

TEST_F(PtyHarness, EndedProgramStopsAWaitAtOnceAndMarkCountsBytes) {
  // The rest is written only once the test has marked the count.
  Run("stty -echo; printf abc; read line; printf defg");
  ASSERT_TRUE(term.WaitForText("abc", 1));
  term.Mark();
  term.Send("\n");
  EXPECT_FALSE(term.WaitForText("never", 0, milliseconds(60000)));
  // The wait ended with the program, not at its deadline: the child is reaped.
  EXPECT_EQ(term.WaitExit(milliseconds(0)), 0);
  EXPECT_EQ(term.bytes_since_mark(), 4u);
  EXPECT_EQ(term.RowText(1).substr(0, 7), "abcdefg");
}

}  // namespace
}  // namespace letrdril::testing
