// The three front-ends blink at the same instants, measured from outside as
// a player sees it: at M's screen (its glyph blinks), each front-end's
// changes of one of the glyph's blocks are timed on the clock the drill's
// blink counts from, and the half periods between them and their lag behind
// the display's frames are compared with 16 frames of 70 a second.
//
//   terminal: the program in a pseudo-terminal, the block read back through
//             libvterm as the bytes arrive (CLOCK_MONOTONIC);
//   window:   the program in an Xvfb server of the test's own, its own trace
//             of each frame presented (CLOCK_MONOTONIC), and a screenshot
//             taken within one phase for which phase is which;
//   page:     the built page in headless chromium, its canvas's pixel looked
//             at on every animation frame (performance.now(), the page's
//             clock); left out where the page is not built (./test --native).
//
// The blink counts its frames from the clock's origin, not from the screen's
// start: the blocks show from the instants k x 16/70 s with k even and hide
// from those with k odd. So the terminal and the window, which share
// CLOCK_MONOTONIC, change together when side by side, and the page changes
// at the same instants of its own clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "drill_screens.h"
#include "letters/letter_table.h"
#include "pty_harness.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

// 16 frames of 70 a second: one phase of the blink.
constexpr double kHalfPeriodMs = 16 * 1000.0 / 70;
// Scheduling on a busy machine may move single changes; the medians stay
// within this of the half period (16/60 s, 267 ms, is 17 % off).
constexpr double kHalfPeriodTolerance = 0.08;
// The median time a change comes after its frame starts: a wake-up, a redraw
// and the way to the screen (the page's is up to a frame of the browser's).
constexpr double kMostLagMs = 50;
constexpr int kChanges = 10;

// The block looked at: the first cell of M's glyph (row 4, column 37).
constexpr int kBlockRow = 4;
constexpr int kBlockColumn = kGlyphColumn;
const std::vector<std::string> kAnswersToM = {"ann", "a", "b", "c", "d", "e", "f",
                                              "g",   "h", "i", "j", "k", "l"};

struct Change {
  double ms;                  // on the clock the blink counts from
  std::optional<bool> shown;  // the block after it, where the front-end tells
};

double MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// How long after the phase that begins with the change the change came: the
// blocks show from even phases and hide from odd ones, so a change whose
// direction is known counts from the last phase of that parity; one whose
// direction is not known, from the last phase of either.
double LagMs(const Change& change) {
  if (!change.shown) return std::fmod(change.ms, kHalfPeriodMs);
  const double from = *change.shown ? 0 : kHalfPeriodMs;
  return std::fmod(change.ms - from + 2 * kHalfPeriodMs, 2 * kHalfPeriodMs);
}

std::string Listed(const std::vector<Change>& changes) {
  std::ostringstream out;
  for (const Change& c : changes) {
    out << c.ms << (c.shown ? (*c.shown ? " shown" : " hidden") : "") << "\n";
  }
  return out.str();
}

// --- The terminal ---

void TerminalChanges(std::vector<Change>& changes) {
  PtyTerminal term;
  term.Start({LETRDRIL_BINARY, "--terminal", "--quiet"}, {{"COLORTERM", "truecolor"}});
  ASSERT_TRUE(term.WaitForText("Enter your Name:", 12)) << term.ScreenText();
  // Each answer typed once the last one's RIGHT shows: it ends the pause.
  term.Send(kAnswersToM[0] + "\r");
  for (std::size_t i = 1; i < kAnswersToM.size(); ++i) {
    term.Send(kAnswersToM[i] + "\r");
    const std::string typed = "ENTER LETTER =  ? " + kAnswersToM[i];
    ASSERT_TRUE(term.WaitFor([&](PtyTerminal& t) {
      return t.RowText(16).substr(11, typed.size()) == typed && t.Cell(21, 32).ch == U'╥';
    })) << term.ScreenText();
  }
  const auto block_shown = [](PtyTerminal& t) {
    return t.Cell(kBlockRow, kBlockColumn).ch == U'█';
  };
  // M's screen, its glyph shown, waiting at the input.
  ASSERT_TRUE(term.WaitFor([&](PtyTerminal& t) {
    const LetterGlyph& glyph = LetterTable()[12].glyph;
    for (int row = 0; row < kGlyphRows; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool block = static_cast<std::uint8_t>(glyph[row][column]) == 219;
        if (t.Cell(kBlockRow + row, kGlyphColumn + column).ch != (block ? U'█' : U' ')) {
          return false;
        }
      }
    }
    return t.Cursor().row == 16 && t.Cursor().column == 30;
  })) << term.ScreenText();
  EXPECT_EQ(term.Cell(kBlockRow, kBlockColumn).fg, PcColour(2)) << "M is green";
  bool shown = true;
  while (changes.size() < kChanges) {
    ASSERT_TRUE(term.WaitFor([&](PtyTerminal& t) { return block_shown(t) != shown; },
                             std::chrono::milliseconds(2000)))
        << "the block stayed " << (shown ? "shown" : "hidden") << " after\n"
        << Listed(changes);
    const double at = MonotonicMs();
    shown = !shown;
    changes.push_back({at, shown});
  }
  term.Signal(SIGKILL);
}

// --- The window ---

// The program in the display with `lines` typed on its standard input, which
// stays open: the keys run out at M's input, where it waits.
class WindowRun {
 public:
  ~WindowRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (keys_ >= 0) close(keys_);
    std::remove(trace_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  void Start(const std::vector<std::string>& lines, std::string* error) {
    if (!server_.Start(error)) return;
    char pattern[] = "/tmp/letrdril-blink-XXXXXX";
    if (!mkdtemp(pattern)) return void(*error = "no temporary folder");
    dir_ = pattern;
    trace_ = dir_ + "/trace.txt";
    ChildEnvironment env({"DISPLAY=", "SDL_", "LETRDRIL_"});
    env.Set("DISPLAY=" + server_.display());
    env.Set("SDL_AUDIODRIVER=dummy");
    env.Set("LETRDRIL_PROGRESS=");
    env.Set("LETRDRIL_WINDOW_TRACE=" + trace_);
    std::string program = LETRDRIL_BINARY;
    std::string window = "--window", square = "--square-pixels", quiet = "--quiet";
    char* argv[] = {program.data(), window.data(), square.data(), quiet.data(), nullptr};
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return void(*error = "no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[0]);
    keys_ = pipe_ends[1];
    if (spawned != 0) return void(*error = "cannot start the program");
    window_ = AwaitWindow(server_.display(), "--name '^letrdril$'");
    if (window_.empty()) return void(*error = "no window");
    // One line at a time, so that most reach the program in the pause after
    // the last one's RIGHT and end it (keys there before a pause starts do not).
    for (const std::string& line : lines) {
      const std::string typed = line + "\r";
      if (write(keys_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
        *error = "the keys were not written";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }

  bool Screenshot(Shot& shot) { return TakeShot(server_.display(), window_, shot); }

  // The frames presented with more than one cell drawn (a blink's, not the
  // cursor's alone), each at its instant.
  std::vector<double> BigPresentsMs() const {
    std::ifstream trace(trace_);
    std::vector<double> at;
    std::string what;
    long long ns = 0, cells = 0;
    while (trace >> what >> ns >> cells) {
      if (what == "present" && cells > 1) at.push_back(static_cast<double>(ns) / 1e6);
    }
    return at;
  }

 private:
  XvfbServer server_;
  std::string dir_;
  std::string trace_;
  std::string window_;
  pid_t pid_ = -1;
  int keys_ = -1;
};

void WindowChanges(std::vector<Change>& changes) {
  std::vector<std::string> lines = kAnswersToM;
  lines.push_back("m");
  const ShownScreen m = ScreensOfRun(lines).at_inputs[kAnswersToM.size()];
  WindowRun run;
  std::string error;
  run.Start(kAnswersToM, &error);
  ASSERT_EQ(error, "");
  std::string mismatch;
  ASSERT_TRUE(Eventually([&] {
    Shot shot;
    if (!run.Screenshot(shot)) return false;
    mismatch = AnyPhaseMismatches(SquarePixelScreen(shot), m.cells, m.cursor);
    return mismatch.empty();
  })) << "the window never showed M's screen:\n"
      << mismatch;
  const double from = MonotonicMs();
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<double> presents = run.BigPresentsMs();
        return std::count_if(presents.begin(), presents.end(),
                             [&](double at) { return at > from; }) >= kChanges;
      },
      10, 50));
  for (const double at : run.BigPresentsMs()) {
    if (at > from && changes.size() < kChanges) changes.push_back({at, std::nullopt});
  }
  // Which phase is which: a screenshot taken wholly within one phase, well
  // after its start, shows the block as that phase has it.
  const ScreenCell block = m.cells[(kBlockRow - 1) * kScreenColumns + kBlockColumn - 1];
  bool checked = false;
  for (const double give_up = MonotonicMs() + 10'000; !checked && MonotonicMs() < give_up;) {
    const double before = MonotonicMs();
    Shot shot;
    if (!run.Screenshot(shot)) continue;
    const double after = MonotonicMs();
    const auto phase = [](double ms) { return static_cast<long long>(ms / kHalfPeriodMs); };
    if (phase(before - kMostLagMs) != phase(after)) continue;
    checked = true;
    const bool shown = phase(after) % 2 == 0;
    EXPECT_EQ(CellMismatch(SquarePixelScreen(shot), kBlockRow, kBlockColumn, {block, shown, {}}),
              "")
        << "between " << before << " and " << after << " ms the block is "
        << (shown ? "shown" : "hidden");
  }
  EXPECT_TRUE(checked) << "no screenshot fell within one phase";
}

// --- The page ---

void PageChanges(std::vector<Change>& changes) {
  const std::string page = LETRDRIL_PAGE_DIR;
  if (page.empty() || access((page + "/index.html").c_str(), R_OK) != 0) {
    GTEST_SKIP() << "the page is not built here";
  }
  const std::string command = "cd '" + std::string(LETRDRIL_SOURCE_DIR) +
                              "/tests/web' && LETRDRIL_PAGE_DIR='" + page +
                              "' node lib/blink-times.mjs " + std::to_string(kChanges) + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  const int status = pclose(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  std::istringstream lines(text);
  std::string what;
  double ms = 0;
  int shown = 0;
  while (lines >> what && what == "toggle" && lines >> ms >> shown) {
    changes.push_back({ms, shown == 1});
  }
  ASSERT_EQ(what, "done") << text;
}

// --- The comparison ---

struct FrontEnd {
  const char* name;
  std::function<void(std::vector<Change>&)> changes;
};
void PrintTo(const FrontEnd& front_end, std::ostream* out) {
  *out << front_end.name;
}

class BlinkInstantsTest : public ::testing::TestWithParam<FrontEnd> {};

TEST_P(BlinkInstantsTest, SixteenFramesOfSeventyAPhaseFromTheClocksOrigin) {
  std::vector<Change> changes;
  GetParam().changes(changes);
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_EQ(changes.size(), static_cast<std::size_t>(kChanges));
  std::vector<double> halves, lags;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) halves.push_back(changes[i].ms - changes[i - 1].ms);
    lags.push_back(LagMs(changes[i]));
  }
  for (std::size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].shown) {
      EXPECT_NE(*changes[i].shown, *changes[i - 1].shown) << "the changes alternate";
    }
  }
  const double half = Median(halves), lag = Median(lags);
  std::printf(
      "[ figure ] %s: half period %.1f ms (median of %zu; 16/70 s is %.1f ms), "
      "%.1f ms after the frame (median)\n",
      GetParam().name, half, halves.size(), kHalfPeriodMs, lag);
  EXPECT_NEAR(half, kHalfPeriodMs, kHalfPeriodTolerance * kHalfPeriodMs) << Listed(changes);
  EXPECT_LT(lag, kMostLagMs) << Listed(changes);
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, BlinkInstantsTest,
                         ::testing::Values(FrontEnd{"terminal", TerminalChanges},
                                           FrontEnd{"window", WindowChanges},
                                           FrontEnd{"page", PageChanges}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace letrdril::testing
