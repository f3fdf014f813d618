// The program as installed into a DESTDIR (by the install.tree test) starts in
// a terminal and draws the title screen, then ends cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "pty_harness.h"

namespace {

using letrdril::testing::PtyTerminal;

TEST(InstalledProgram, ReachesTheTitleInATerminal) {
  PtyTerminal term;
  term.Start({LETRDRIL_INSTALLED_BINARY}, {{"COLORTERM", "truecolor"}});
  ASSERT_TRUE(term.WaitFor([](PtyTerminal& t) {
    return t.Cell(20, 75).ch == U'╝' &&
           t.RowText(12).find("Enter your Name:") != std::string::npos && t.Cell(12, 38).ch == U'?';
  })) << term.ScreenText();
  term.Signal(SIGTERM);
  const int status = term.WaitExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
