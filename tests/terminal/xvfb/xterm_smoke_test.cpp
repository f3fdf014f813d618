// One run in a real xterm with its default settings (Alt sent as the eighth
// bit until the program asks for an Esc prefix), in an Xvfb server of the
// test's own: Ctrl-Alt-P switches the printer copy on, Ctrl-Alt-S holds (the
// key that ends the hold is discarded), Ctrl-Alt-C breaks, and a key ends
// the key wait with exit code 0. The printer file shows what the screen got;
// afterwards xterm's Alt mode and cursor style are as they were found.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "x_session.h"

namespace letrdril::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Most of the window in the drill's light grey background: the program has
// taken the terminal and drawn its title screen.
bool MostlyLightGrey(const Shot& shot) {
  std::size_t grey = 0;
  for (const std::uint32_t pixel : shot.rgb) {
    const int r = static_cast<int>(pixel >> 16), g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r == g && g == b && r >= 0xA0 && r <= 0xB0) ++grey;
  }
  return grey * 2 > shot.rgb.size();
}

TEST(XtermSmokeTest, CtrlAltKeysHoldCopyAndBreak) {
  if (system("command -v xterm >/dev/null 2>&1") != 0) GTEST_SKIP() << "xterm is not installed";
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  char pattern[] = "/tmp/letrdril-xterm-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string printer = dir + "/printer.txt", rc = dir + "/rc.txt";
  const auto X = [&](const std::string& command) {
    return RunInDisplay(server.display(), command);
  };

  // The user's cursor style (a steady underline) set before the run; after
  // it, xterm is asked for its Alt mode and cursor style again.
  const std::string script = dir + "/run.sh", after = dir + "/after.txt", done = dir + "/done";
  std::ofstream(script) << "printf '\\033[4 q'\n"
                        << "LETRDRIL_PRINTER=" << printer << " COLORTERM=truecolor "
                        << LETRDRIL_BINARY << " --terminal\n"
                        << "echo $? > " << rc << "\n"
                        << "stty raw -echo\n"
                        << "printf '\\033[?1036$p\\033P$q q\\033\\\\'\n"
                        << "timeout --foreground 2 dd bs=1 count=30 of=" << after
                        << " 2>/dev/null\n"
                        << "touch " << done << "\n";
  // xterm as it comes: no resources of ours, the bitmap fonts of xfonts-base.
  // In a UTF-8 locale, as a desktop's is, whatever the machine's.
  std::istringstream started(X(
      "env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 xterm -title letrdril-xterm -geometry 80x25 -e sh " +
      script + " >/dev/null 2>&1 & echo $!"));
  pid_t xterm = -1;
  started >> xterm;
  ASSERT_GT(xterm, 0);
  const std::string window =
      AwaitWindow(server.display(), "--onlyvisible --name '^letrdril-xterm$'");
  ASSERT_FALSE(window.empty());
  X("xdotool windowfocus --sync " + window);
  ASSERT_TRUE(Eventually([&] {
    Shot shot;
    return TakeShot(server.display(), window, shot) && MostlyLightGrey(shot);
  }));

  X("xdotool key --delay 50 ctrl+alt+p");
  X("xdotool type --delay 50 bob");
  X("xdotool key --delay 50 Return ctrl+alt+s x y ctrl+alt+c");
  ASSERT_TRUE(Eventually([&] {
    return ReadAll(printer).find("Hit any key to return to system") != std::string::npos;
  })) << ReadAll(printer);
  // The key wait empties the queue after a short pause: press until it ends.
  ASSERT_TRUE(Eventually(
      [&] {
        X("xdotool key space");
        return !ReadAll(rc).empty();
      },
      30, 300));
  EXPECT_EQ(ReadAll(rc), "0\n");
  const std::string copy = ReadAll(printer);
  EXPECT_NE(copy.find("bob"), std::string::npos) << copy;
  // The x ended the hold and was discarded; the y was typed, then the break.
  EXPECT_NE(copy.find("? y*Break*"), std::string::npos) << copy;
  EXPECT_EQ(copy.find("xy"), std::string::npos) << copy;
  // The terminal as it was found: Alt as the eighth bit (mode 1036 reset)
  // and the user's steady underline.
  ASSERT_TRUE(Eventually([&] { return access(done.c_str(), F_OK) == 0; }, 30));
  const std::string found_again = "\033[?1036;2$y\033P1$r4 q\033\\";
  // (A spare space from the key presses may stand before or after it.)
  EXPECT_NE(ReadAll(after).find(found_again), std::string::npos) << ReadAll(after);

  kill(xterm, SIGTERM);
  for (const std::string& file : {printer, rc, script, after, done}) std::remove(file.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace letrdril::testing
