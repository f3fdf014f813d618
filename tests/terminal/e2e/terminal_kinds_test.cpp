// The real program in terminals other than a roomy UTF-8 one, end to end in
// a pseudo-terminal read back through libvterm: the cursor style the
// terminal had is given back; a break in a 60x20 terminal shows its messages
// and leaves the shell a line of its own; a Latin-1 terminal gets no byte
// outside its set, and its lines from the DEC special graphics set;
// TERM=dumb gets a message and exit code 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "alsa_config.h"
#include "pty_harness.h"

namespace letrdril::testing {
namespace {

class TerminalKindsTest : public ::testing::Test {
 protected:
  // Runs the program through sh, which first writes `before` to the terminal
  // and afterwards a prompt, as a shell would.
  void Start(PtyTerminal& term, const std::string& before,
             std::map<std::string, std::string> environment = {}) {
    environment["ALSA_CONFIG_PATH"] = alsa_config_.ConfigPath();
    environment.try_emplace("LETRDRIL_PRINTER", "");
    environment.try_emplace("COLORTERM", "truecolor");
    term.Start(
        {"/bin/sh", "-c", "printf '" + before + "'; \"$0\" --terminal; printf 'PROMPT$ '; sleep 30",
         LETRDRIL_BINARY},
        environment);
  }
  static int PressKeysUntilTheProgramEnds(PtyTerminal& term) {
    for (int i = 0; i < 100; ++i) {
      term.Send(" ");
      if (term.WaitForText("PROMPT$", 0, std::chrono::milliseconds(300))) return 0;
    }
    return -1;
  }
  AlsaConfigFile alsa_config_;
};

TEST_F(TerminalKindsTest, TheCursorStyleFoundIsGivenBack) {
  PtyTerminal term;
  Start(term, "\\033[4 q");  // a steady underline, the user's choice
  ASSERT_TRUE(term.WaitForText("Enter your Name:", 12)) << term.ScreenText();
  term.Send("\003");  // Ctrl-C at the name: a break
  ASSERT_TRUE(term.WaitForText("Hit any key", 0)) << term.ScreenText();
  ASSERT_EQ(PressKeysUntilTheProgramEnds(term), 0);
  const std::string& out = term.transcript();
  const std::size_t last_shape = out.rfind(" q");
  ASSERT_NE(last_shape, std::string::npos);
  // The program showed its own shapes (it was told the style in force),
  // then wrote back the one it was told.
  EXPECT_NE(out.find("\033[3 q"), std::string::npos);
  EXPECT_EQ(out.substr(last_shape - 3, 5), "\033[4 q") << out.substr(out.size() - 80);
  EXPECT_EQ(out.find("\033[0 q"), std::string::npos);
}

TEST_F(TerminalKindsTest, ABreakInASmallTerminalIsSeenAndTheShellGetsItsOwnLine) {
  PtyTerminal term(20, 60);
  Start(term, "");
  ASSERT_TRUE(term.WaitForText("letrdril needs at least 80x24", 1)) << term.ScreenText();
  term.Send("\003");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    const std::string screen = t.ScreenText();
    return screen.find("*Break*") != std::string::npos &&
           screen.find("Hit any key to return to system") != std::string::npos &&
           t.Cursor().visible;
  })) << term.ScreenText();
  ASSERT_EQ(PressKeysUntilTheProgramEnds(term), 0);
  int prompt_row = 0, wait_row = 0;
  for (int row = 1; row <= 20; ++row) {
    if (term.RowText(row).rfind("PROMPT$", 0) == 0) prompt_row = row;
    if (term.RowText(row).find("Hit any key") != std::string::npos) wait_row = row;
  }
  EXPECT_GT(prompt_row, wait_row) << term.ScreenText();  // at column 1, below everything
  EXPECT_GT(wait_row, 1);
}

TEST_F(TerminalKindsTest, ALatin1TerminalGetsOnlyItsOwnCharacters) {
  PtyTerminal term;
  term.SetEightBit();
  Start(term, "", {{"LANG", "de_DE.ISO-8859-1"}});
  ASSERT_TRUE(term.WaitForText("Enter your Name:", 12)) << term.ScreenText();
  // é typed as its one byte is echoed as that byte (libvterm's 8-bit mode
  // shows it as an ASCII letter, so the bytes are read, not the cell).
  term.Mark();
  const std::size_t from = term.transcript().size();
  term.Send("\xE9");
  ASSERT_TRUE(term.WaitFor(
      [from](PtyTerminal& t) { return t.transcript().find('\xE9', from) != std::string::npos; }));
  // The frame's corners and lines from the DEC special graphics set (single
  // lines for the double ones), the letters in reverse video.
  EXPECT_EQ(term.Cell(20, 75).ch, U'┘');
  EXPECT_EQ(term.Cell(5, 6).ch, U'─');
  term.Send("\r");
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) { return t.Cell(16, 28).ch == U'?'; }));
  bool reversed = false;
  for (int column = 30; column < 50; ++column) reversed = reversed || term.Cell(6, column).reverse;
  EXPECT_TRUE(reversed) << term.ScreenText();
  term.Send("\003");
  ASSERT_TRUE(term.WaitForText("Hit any key", 0)) << term.ScreenText();
  ASSERT_EQ(PressKeysUntilTheProgramEnds(term), 0);
  // No C1 byte, so no UTF-8 sequence, ever came; bytes above 127 only as
  // Latin-1 characters (the probe's é in UTF-8 reads as two of them, blanked
  // at once).
  for (const char c : term.transcript()) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << static_cast<int>(byte);
  }
}

TEST_F(TerminalKindsTest, TermDumbIsRefusedWithAMessage) {
  PtyTerminal term;
  term.Start({LETRDRIL_BINARY, "--terminal"}, {{"TERM", "dumb"}});
  const int status = term.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(term.ScreenText().find("TERM=dumb"), std::string::npos) << term.ScreenText();
  EXPECT_EQ(term.transcript().find('\033'), std::string::npos);
  // One line, and nothing before it.
  const std::string& said = term.transcript();
  EXPECT_EQ(said.rfind("letrdril: ", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace letrdril::testing
