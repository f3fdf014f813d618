// The drill inside terminal multiplexers, each in a real xterm with its
// default settings in an Xvfb server of the test's own. In GNU screen,
// which turns every colour down to the outer xterm's 8: every letter's
// glyph, read back from the screenshot cell by cell, is at least as legible
// on the background as in a 256-colour xterm, and letters of different
// colours look different.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "letters/letter_table.h"
#include "terminal/palette.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

// WCAG's contrast ratio of two colours 0xRRGGBB.
double Contrast(std::uint32_t a, std::uint32_t b) {
  const auto luminance = [](std::uint32_t rgb) {
    const auto channel = [](std::uint32_t value) {
      const double c = static_cast<double>(value & 0xFF) / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a 256-colour palette entry from 16 on (xterm's cube and greys).
std::uint32_t CubeColour(int entry) {
  if (entry >= 232) return 0x010101u * static_cast<std::uint32_t>(8 + 10 * (entry - 232));
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = entry - 16;
  return kLevels[i / 36] << 16 | kLevels[(i / 6) % 6] << 8 | kLevels[i % 6];
}

// An xterm under Xvfb running one command, found and focused.
class XtermRun {
 public:
  bool Start(const std::string& command, std::string* error) {
    if (!server_.Start(error)) return false;
    char pattern[] = "/tmp/letrdril-multiplexer-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    dir_ = pattern;
    const std::string script = dir_ + "/run.sh";
    std::ofstream(script) << command << "\n";
    // xterm as it comes, in a UTF-8 locale, with no COLORTERM of ours.
    std::istringstream started(
        X("env -u LC_ALL -u LC_CTYPE -u COLORTERM LANG=C.UTF-8 SCREENDIR=" + dir_ +
          "/screens xterm -title letrdril-mux -geometry 80x25 -e sh " + script +
          " >/dev/null 2>&1 & echo $!"));
    started >> xterm_;
    if (xterm_ <= 0) return false;
    const bool found = Eventually([&] {
      std::istringstream ids(X("xdotool search --onlyvisible --name '^letrdril-mux$' 2>/dev/null"));
      return static_cast<bool>(ids >> window_);
    });
    if (!found) {
      if (error) *error = "xterm did not show its window";
      return false;
    }
    X("xdotool windowfocus --sync " + window_);
    return true;
  }
  ~XtermRun() {
    if (xterm_ > 0) kill(xterm_, SIGTERM);
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  std::string X(const std::string& command) { return RunInDisplay(server_.display(), command); }
  bool Shot(letrdril::testing::Shot& shot) { return TakeShot(server_.display(), window_, shot); }
  const std::string& dir() const { return dir_; }

 private:
  XvfbServer server_;
  std::string dir_;
  pid_t xterm_ = -1;
  std::string window_;
};

// xterm's cells in a shot of its window: 80x25 inside its 2-pixel border.
struct XtermCells {
  const letrdril::testing::Shot& shot;
  int width() const { return (shot.width - 4) / 80; }
  int height() const { return (shot.height - 4) / 25; }
  // The colour at the middle of the cell's left half (row, column from 1).
  std::uint32_t At(int row, int column) const {
    return shot.at(2 + (column - 1) * width() + width() / 3,
                   2 + (row - 1) * height() + height() / 2);
  }
};

// The colours a letter's glyph is drawn in, when the shot shows that glyph
// whole (rows 4 to 11 from column 37): every block one colour, every blank
// the background's.
struct GlyphColours {
  std::uint32_t ink = 0, paper = 0;
};
std::optional<GlyphColours> ShownGlyph(const letrdril::testing::Shot& shot,
                                       const LetterEntry& entry) {
  const XtermCells cells{shot};
  if (cells.width() < 4 || cells.height() < 8) return std::nullopt;
  std::optional<std::uint32_t> ink, paper;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const std::uint32_t pixel = cells.At(4 + r, 37 + c);
      std::optional<std::uint32_t>& expected =
          static_cast<unsigned char>(entry.glyph[r][c]) == 219 ? ink : paper;
      if (!expected) expected = pixel;
      if (*expected != pixel) return std::nullopt;
    }
  }
  if (!ink || !paper || *ink == *paper) return std::nullopt;
  return GlyphColours{*ink, *paper};
}

TEST(MultiplexerTest, InScreensEightColoursEveryLetterIsLegibleAndApart) {
  if (system("command -v xterm >/dev/null && command -v screen >/dev/null") != 0)
    GTEST_SKIP() << "xterm or screen is not installed";
  XtermRun run;
  std::string error;
  ASSERT_TRUE(run.Start("mkdir -m 700 -p \"$SCREENDIR\"; exec screen -c /dev/null " +
                            std::string(LETRDRIL_BINARY) + " --terminal",
                        &error))
      << error;
  // The title screen (the drill's paper over xterm's white), then the name.
  ASSERT_TRUE(Eventually([&] {
    Shot shot;
    return run.Shot(shot) && XtermCells{shot}.At(1, 1) != 0xFFFFFF;
  }));
  run.X("xdotool type --delay 30 ann");
  run.X("xdotool key Return");

  std::map<std::uint32_t, int> colour_shown;  // the ink of each PC colour met
  for (const LetterEntry& entry : LetterTable()) {
    SCOPED_TRACE(entry.letter);
    GlyphColours seen;
    ASSERT_TRUE(Eventually(
        [&] {
          Shot shot;
          if (!run.Shot(shot)) return false;
          const auto glyph = ShownGlyph(shot, entry);  // a blinking one: when it shows
          if (glyph) seen = *glyph;
          return glyph.has_value();
        },
        30, 50));
    const int colour = entry.colour & 15;
    const double cube =
        Contrast(CubeColour(NearestCubeEntry(colour)), CubeColour(NearestCubeEntry(7)));
    EXPECT_GE(Contrast(seen.ink, seen.paper), cube - 0.01)
        << std::hex << seen.ink << " on " << seen.paper;
    const auto [at, added] = colour_shown.emplace(seen.ink, colour);
    EXPECT_EQ(at->second, colour) << "two letter colours look the same: " << std::hex << seen.ink;
    run.X("xdotool type --delay 30 " + std::string(1, static_cast<char>(entry.letter[0] + 32)));
    run.X("xdotool key Return");
  }
}

}  // namespace
}  // namespace letrdril::testing
