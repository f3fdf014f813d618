// The WRONG banner in a real xterm that is not UTF-8 (a Latin-1 one, and one
// in the C locale), read back from a screenshot cell by cell: each line or
// corner of the banner is drawn as a joined line (the DEC special graphics
// set), its strokes reaching exactly the cell edges the banner's character
// joins, so the word reads as in UTF-8 and not as rows of + - |.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes.h"
#include "letters/feedback.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

// The cell edges each line character of the banners joins.
enum Edge : unsigned { kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };
unsigned EdgesOf(std::uint8_t code) {
  switch (code) {
    case 196:
      return kLeft | kRight;  // ─
    case 186:
      return kUp | kDown;  // ║
    case 183:
      return kLeft | kDown;  // ╖
    case 214:
      return kRight | kDown;  // ╓
    case 189:
      return kLeft | kUp;  // ╜
    case 211:
      return kRight | kUp;  // ╙
    case 210:
      return kLeft | kRight | kDown;  // ╥
    case 208:
      return kLeft | kRight | kUp;  // ╨
    case 199:
      return kUp | kDown | kRight;  // ╟
    case 182:
      return kUp | kDown | kLeft;  // ╢
    default:
      return 0;
  }
}

// The edges of a cell of the shot that its ink touches; `paper` is the
// background's colour. xterm's cells sit inside its 2-pixel border.
unsigned InkedEdges(const Shot& shot, int row, int column, std::uint32_t paper) {
  const int width = (shot.width - 4) / 80, height = (shot.height - 4) / 25;
  const int x0 = 2 + (column - 1) * width, y0 = 2 + (row - 1) * height;
  unsigned edges = 0;
  for (int y = y0; y < y0 + height; ++y) {
    if (shot.at(x0, y) != paper) edges |= kLeft;
    if (shot.at(x0 + width - 1, y) != paper) edges |= kRight;
  }
  for (int x = x0; x < x0 + width; ++x) {
    if (shot.at(x, y0) != paper) edges |= kUp;
    if (shot.at(x, y0 + height - 1) != paper) edges |= kDown;
  }
  return edges;
}

TEST(XtermLatin1Test, TheWrongBannerIsDrawnInJoinedLines) {
  if (system("command -v xterm >/dev/null 2>&1") != 0) GTEST_SKIP() << "xterm is not installed";
  // The banner's cells, as the drill draws them.
  ConsoleRig rig;
  ShowWrong(*rig.console);
  const Screen& banner = rig.console->screen();

  for (const char* locale : {"de_DE.ISO-8859-1", "C"}) {
    SCOPED_TRACE(locale);
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const auto X = [&](const std::string& command) {
      return RunInDisplay(server.display(), command);
    };
    char pattern[] = "/tmp/letrdril-latin1-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, script = dir + "/run.sh";
    std::ofstream(script) << "LANG=" << locale << " LC_ALL= LC_CTYPE= " << LETRDRIL_BINARY
                          << " --terminal\n";
    // xterm in its 8-bit mode, as in any locale that is not UTF-8.
    std::istringstream started(
        X("env -u LC_ALL -u LC_CTYPE LANG=C xterm +u8 -title letrdril-latin1 -geometry 80x25 "
          "-e sh " +
          script + " >/dev/null 2>&1 & echo $!"));
    pid_t xterm = -1;
    started >> xterm;
    ASSERT_GT(xterm, 0);
    const std::string window =
        AwaitWindow(server.display(), "--onlyvisible --name '^letrdril-latin1$'");
    ASSERT_FALSE(window.empty());
    X("xdotool windowfocus --sync " + window);
    X("xdotool type --delay 50 ann");
    X("xdotool key Return");
    X("xdotool type --delay 50 b");  // wrong for A: the banner stays for the sweep and the pause
    X("xdotool key Return");

    // Each line cell joins its edges, each blank is blank; the banner's first
    // corner (row 21, column 30) tells when it is up.
    std::string mismatch = "the banner never showed";
    Eventually(
        [&] {
          Shot shot;
          if (!TakeShot(server.display(), window, shot)) return false;
          const std::uint32_t paper = shot.at(shot.width - 3, shot.height - 3);
          if (InkedEdges(shot, 21, 30, paper) == 0) return false;
          mismatch.clear();
          for (int row = 21; row <= 23; ++row) {
            for (int column = 30; column <= 50; ++column) {
              const std::uint8_t code = banner.cell(row, column).code;
              const unsigned inked = InkedEdges(shot, row, column, paper);
              if (inked != EdgesOf(code)) {
                mismatch += "row " + std::to_string(row) + " column " + std::to_string(column) +
                            " code " + std::to_string(code) + ": edges " + std::to_string(inked) +
                            " for " + std::to_string(EdgesOf(code)) + "\n";
              }
            }
          }
          return mismatch.empty();
        },
        20, 100);
    EXPECT_EQ(mismatch, "");

    kill(xterm, SIGTERM);
    std::system(("rm -rf " + dir).c_str());
  }
}

}  // namespace
}  // namespace letrdril::testing
