// The drill inside terminal multiplexers, each in a real xterm in an Xvfb
// server of the test's own. In tmux, the five Ctrl-Alt chords (the break
// and its stand-in, the hold and its stand-in, the printer copy) reach the
// drill with the one line of configuration the drill names, and through
// tmux's passthrough with xterm as it comes; with neither, that line is
// said once the run is over. In GNU screen, which turns every colour down
// to the outer xterm's 8: every letter's glyph, read back from the
// screenshot cell by cell, is at least as legible on the background as in a
// 256-colour xterm, and letters of different colours look different.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "letters/letter_table.h"
#include "terminal/palette.h"
#include "terminal/terminal_session.h"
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
  bool Start(const std::string& command, std::string* error,
             const std::string& xterm_options = "") {
    if (!server_.Start(error)) return false;
    char pattern[] = "/tmp/letrdril-multiplexer-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    dir_ = pattern;
    const std::string script = dir_ + "/run.sh";
    std::ofstream(script) << command << "\n";
    // xterm as it comes, in a UTF-8 locale, with no COLORTERM of ours.
    std::istringstream started(
        X("env -u LC_ALL -u LC_CTYPE -u COLORTERM LANG=C.UTF-8 SCREENDIR=" + dir_ +
          "/screens TMUX_TMPDIR=" + dir_ + " xterm " + xterm_options +
          " -title letrdril-mux -geometry 80x25 -e sh " + script + " >/dev/null 2>&1 & echo $!"));
    started >> xterm_;
    if (xterm_ <= 0) return false;
    window_ = AwaitWindow(server_.display(), "--onlyvisible --name '^letrdril-mux$'");
    if (window_.empty()) {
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Two runs in tmux in an xterm: the first holds with Ctrl-Alt-S and with
// Ctrl-Alt-N (the key ending each hold is discarded) and breaks with
// Ctrl-Alt-B, the second breaks with Ctrl-Alt-C; both switch the printer
// copy on with Ctrl-Alt-P. Returns the printer copy and, in `errors`, what
// the two runs wrote on standard error.
std::string FiveChordsInTmux(const std::string& xterm_options, const std::string& tmux_conf,
                             std::string* errors, std::string* alt_a_after) {
  XtermRun run;
  std::string error;
  char pattern[] = "/tmp/letrdril-tmux-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return "";
  const std::string dir = pattern;
  const std::string printer = dir + "/printer.txt", conf = dir + "/tmux.conf",
                    drill = dir + "/drill.sh", err = dir + "/errors.txt";
  std::ofstream(conf) << tmux_conf;
  std::ofstream(drill) << "for i in 1 2; do LETRDRIL_PRINTER=" << printer << " " << LETRDRIL_BINARY
                       << " --terminal 2>>" << err << "; touch " << dir
                       << "/ended$i; done\n"
                       // Afterwards: what Alt-A sends now, as tmux passes it on.
                       << "stty raw -echo; timeout --foreground 5 dd bs=1 count=2 of=" << dir
                       << "/after 2>/dev/null; touch " << dir << "/after_done\n";
  EXPECT_TRUE(run.Start("exec tmux -L letrdril -f " + conf + " new-session sh " + drill, &error,
                        xterm_options))
      << error;
  const auto press = [&](const std::string& keys) { run.X("xdotool key --delay 60 " + keys); };
  const auto copy_has = [&](const std::string& text, std::size_t times) {
    return Eventually([&] { return Count(ReadAll(printer), text) >= times; }, 30);
  };
  // The key wait empties the queue after a short pause: press until the run ends.
  const auto end_key_wait = [&](int run_number) {
    const std::string ended = dir + "/ended" + std::to_string(run_number);
    return Eventually(
        [&] {
          press("space");
          return access(ended.c_str(), F_OK) == 0;
        },
        30, 300);
  };
  std::string copy;
  // The title screen shows when tmux has drawn the pane's grey.
  EXPECT_TRUE(Eventually([&] {
    Shot shot;
    return run.Shot(shot) && XtermCells{shot}.At(5, 5) != 0xFFFFFF &&
           XtermCells{shot}.At(5, 5) != 0;
  }));
  press("ctrl+alt+p");
  run.X("xdotool type --delay 60 bob");
  press("Return");
  EXPECT_TRUE(copy_has("ENTER LETTER", 1)) << ReadAll(printer);
  press("ctrl+alt+s x y ctrl+alt+n z w ctrl+alt+b");
  EXPECT_TRUE(copy_has("Hit any key to return to system", 1)) << ReadAll(printer);
  EXPECT_TRUE(end_key_wait(1));
  press("ctrl+alt+p");
  run.X("xdotool type --delay 60 al");
  press("Return ctrl+alt+c");
  EXPECT_TRUE(copy_has("Hit any key to return to system", 2)) << ReadAll(printer);
  EXPECT_TRUE(end_key_wait(2));
  EXPECT_TRUE(Eventually(
      [&] {
        press("alt+a");
        return access((dir + "/after_done").c_str(), F_OK) == 0;
      },
      30, 300));
  copy = ReadAll(printer);
  if (errors) *errors = ReadAll(err);
  if (alt_a_after) *alt_a_after = ReadAll(dir + "/after");
  std::system(("rm -rf " + dir).c_str());
  return copy;
}

TEST(MultiplexerTest, InTmuxTheFiveChordsReachTheDrill) {
  if (system("command -v xterm >/dev/null && command -v tmux >/dev/null") != 0)
    GTEST_SKIP() << "xterm or tmux is not installed";
  struct Case {
    const char* what;
    std::string xterm_options, tmux_conf;
    std::string alt_a_after;  // what xterm sends for Alt-A after the runs: its own setting
  };
  const Case cases[] = {
      {"with the line the drill names", "-xrm 'XTerm*metaSendsEscape: true'", "", "\033a"},
      {"through tmux's passthrough, xterm as it comes", "", "set -g allow-passthrough on\n",
       "\xC3\xA1"},  // the eighth bit again: á
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    std::string alt_a_after;
    const std::string copy = FiveChordsInTmux(c.xterm_options, c.tmux_conf, &errors, &alt_a_after);
    EXPECT_EQ(alt_a_after, c.alt_a_after);
    // The holds' ending keys were discarded, the others typed; two breaks.
    EXPECT_NE(copy.find("? yw*Break*"), std::string::npos) << copy;
    EXPECT_NE(copy.find("? *Break*"), std::string::npos) << copy;
    EXPECT_EQ(Count(copy, "*Break*"), 2u) << copy;
    EXPECT_EQ(errors.find("tmux"), std::string::npos) << errors;  // no note: the chords came
  }
}

// xterm as it comes, tmux as it comes: the chords cannot reach the drill
// (tmux drops Alt sent as the eighth bit), so once the run is over one line
// says what makes them work.
TEST(MultiplexerTest, InTmuxWithoutTheChordsTheRunEndsWithTheLineThatMakesThem) {
  if (system("command -v xterm >/dev/null && command -v tmux >/dev/null") != 0)
    GTEST_SKIP() << "xterm or tmux is not installed";
  XtermRun run;
  std::string error;
  char pattern[] = "/tmp/letrdril-tmux-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, err = dir + "/errors.txt", ended = dir + "/ended";
  std::ofstream(dir + "/drill.sh")
      << LETRDRIL_BINARY << " --terminal 2>" << err << "; touch " << ended << "\n";
  ASSERT_TRUE(
      run.Start("exec tmux -L letrdril -f /dev/null new-session sh " + dir + "/drill.sh", &error))
      << error;
  ASSERT_TRUE(Eventually([&] {
    Shot shot;
    return run.Shot(shot) && XtermCells{shot}.At(5, 5) != 0xFFFFFF &&
           XtermCells{shot}.At(5, 5) != 0;
  }));
  run.X("xdotool type --delay 60 bob");
  run.X("xdotool key --delay 60 Return ctrl+alt+c ctrl+c");  // only Ctrl-C breaks
  EXPECT_TRUE(Eventually(
      [&] {
        run.X("xdotool key space");
        return access(ended.c_str(), F_OK) == 0;
      },
      30, 300));
  EXPECT_EQ(ReadAll(err), std::string(kTmuxNote));
  std::system(("rm -rf " + dir).c_str());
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
