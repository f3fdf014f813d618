// The window in a class: the real program's window in an Xvfb server of the
// test's own joins a class on the real letrdril-server with LETRDRIL_CLASS,
// keys typed with xdotool; each letter reaches the class as it is answered
// (the next one is typed once it has), and every letter is stored once, as
// the window's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "drill_screens.h"
#include "pty_harness.h"
#include "real_class.h"
#include "sync_fixture.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

using std::chrono::seconds;

TEST(RealServerWindow, TheWindowJoinsAClassAndItsLettersAreStoredOnce) {
  RealClass room;
  TempFolder folder;
  XvfbServer display;
  std::string error;
  ASSERT_TRUE(display.Start(&error)) << error;
  const auto x = [&](const std::string& command) {
    return RunInDisplay(display.display(), command);
  };

  PtyTerminal program;
  program.Start({LETRDRIL_BINARY, "--window", "--square-pixels"},
                {{"DISPLAY", display.display()},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"LETRDRIL_PRINTER", ""},
                 {"LETRDRIL_PROGRESS", folder / "progress.sqlite"},
                 {"LETRDRIL_CLASS", room.link()},
                 {"LETRDRIL_CLASS_CA", room.server->certificate()}});
  const std::string window = AwaitWindow(display.display(), "--name '^letrdril$'");
  ASSERT_FALSE(window.empty()) << program.ScreenText();
  x("xdotool windowfocus --sync " + window);
  // Keys go in once the title asks for the name.
  const ShownScreen title = ScreensOfRun({}).last;
  ASSERT_TRUE(Eventually([&] {
    Shot shot;
    return TakeShot(display.display(), window, shot) &&
           AnyPhaseMismatches(SquarePixelScreen(shot), title.cells, title.cursor).empty();
  })) << "the window never showed the title";

  x("xdotool type --delay 30 ann");
  x("xdotool key Return");
  for (int l = 0; l < 26; ++l) {
    x(std::string("xdotool type --delay 30 ") + static_cast<char>('a' + l));
    x("xdotool key Return");
    ASSERT_TRUE(room.WaitForLetters(static_cast<std::size_t>(l) + 1))
        << "letter " << static_cast<char>('A' + l) << " never reached the class";
  }
  // The last screen stays until a key goes down.
  int status = -1;
  ASSERT_TRUE(Eventually(
      [&] {
        x("xdotool key space");
        status = program.WaitExit(std::chrono::milliseconds(1000));
        return status != -1;
      },
      60))
      << program.ScreenText();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program.ScreenText();

  EXPECT_EQ(room.Letters(), Expected("ANN", 26));
  for (const std::vector<std::string>& cells : room.Rows()) {
    ASSERT_GE(cells.size(), 4u);
    EXPECT_EQ(cells[3], "window");
    EXPECT_EQ(cells[5], "finished");
  }
}

}  // namespace
}  // namespace letrdril::testing
