// The real program as a Wayland client: weston nested in an Xvfb server of
// the test's own, the program given WAYLAND_DISPLAY and no DISPLAY, keys
// typed into weston's output window with xdotool and the picture read from
// screenshots of that output. It opens and draws the title cell by cell,
// takes keys and blinks at rest; shown at 4:3 it is 720x540 and sharp,
// full screen and back; a compositor that goes away, or closes the window,
// ends the run as a hang-up; SDL's own present works there too; and a
// failure to open always names its reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "drill_screens.h"
#include "store/progress_db.h"
#include "wayland_session.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

constexpr std::uint32_t kGrey = 0xAAAAAA;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the picture is in a shot of weston's output: the first row with a
// run of the screen's grey as wide as `width` (the title and drill screens
// start with a blank grey row), and how far the grey reaches across and
// down from there.
struct Found {
  int x = -1, y = -1, width = 0, height = 0;
};
Found FindPicture(const Shot& shot, int width) {
  Found found;
  for (int y = 0; y < shot.height && found.y < 0; ++y) {
    int run = 0;
    for (int x = 0; x < shot.width; ++x) {
      run = shot.at(x, y) == kGrey ? run + 1 : 0;
      if (run < width) continue;
      found.x = x - run + 1;
      found.y = y;
      while (x < shot.width && shot.at(x, y) == kGrey) ++x;
      found.width = x - found.x;
      break;
    }
  }
  if (found.y < 0) return found;
  // Down the picture's left edge (grey at column 0 of every row of these screens).
  int y = found.y;
  while (y < shot.height && shot.at(found.x, y) == kGrey) ++y;
  found.height = y - found.y;
  return found;
}

class WaylandWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(x_.Start(&error)) << error;
    // With a close binding, as a desktop's compositor has one (Ctrl+Alt+Q).
    ASSERT_TRUE(weston_.Start(x_.display(), &error, "1400x1100",
                              std::string(LETRDRIL_TEST_HELPERS_DIR) + "/weston_close_binding.so"))
        << error;
    output_ = weston_.output_window();
    // The pointer over weston's panel, off the window's picture.
    X("xdotool mousemove --window " + output_ + " 2 2");
    char pattern[] = "/tmp/letrdril-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const char* name : {"/trace.txt", "/out.txt", "/err.txt", "/progress.sqlite",
                             "/progress.sqlite-wal", "/progress.sqlite-shm"}) {
      std::remove((dir_ + name).c_str());
    }
    rmdir(dir_.c_str());
  }

  // Starts the program as a client of weston (no DISPLAY).
  void Spawn(std::vector<std::string> arguments, const std::vector<std::string>& extra_env = {}) {
    ChildEnvironment env({"DISPLAY=", "WAYLAND_", "XDG_RUNTIME_DIR=", "SDL_", "LETRDRIL_"});
    for (const std::string& entry : weston_.client_env()) env.Set(entry);
    env.Set("SDL_AUDIODRIVER=dummy");
    env.Set("LETRDRIL_PROGRESS=");
    env.Set("LETRDRIL_WINDOW_TRACE=" + dir_ + "/trace.txt");
    for (const std::string& entry : extra_env) env.Set(entry);
    ASSERT_EQ(SpawnWithFiles(&pid_, LETRDRIL_BINARY, std::move(arguments), env, "/dev/null", dir_),
              0);
  }

  std::string X(const std::string& command) { return RunInDisplay(x_.display(), command); }
  void Key(const std::string& keys) {
    X("xdotool windowfocus --sync " + output_ + " key --delay 30 " + keys);
  }
  void Type(const std::string& text) {
    X("xdotool windowfocus --sync " + output_ + " type --delay 30 '" + text + "'");
  }
  bool ShootOutput(Shot& shot) { return TakeShot(x_.display(), output_, shot); }

  // True once the output shows `screen` at 1x (either blink or cursor phase).
  bool Shows(const ShownScreen& screen) {
    Shot shot;
    if (!ShootOutput(shot)) return false;
    const Found at = FindPicture(shot, 700);
    if (at.y < 0) {
      last_mismatch_ = "no picture found";
      return false;
    }
    const PixelReader reader = [&](int x, int y) {
      const int sx = at.x + x, sy = at.y + y;
      if (sx >= shot.width || sy >= shot.height) return 0xFF000000u;
      return shot.at(sx, sy);
    };
    last_mismatch_ = AnyPhaseMismatches(reader, screen.cells, screen.cursor);
    return last_mismatch_.empty();
  }
  void WaitFor(const ShownScreen& screen, const std::string& what) {
    ASSERT_TRUE(Eventually([&] { return Shows(screen); }, 60, 100))
        << "the output never showed " << what << ":\n"
        << last_mismatch_ << ReadAll(dir_ + "/err.txt");
  }
  // The picture's extent once it is `width` x `height`.
  void WaitForSize(int width, int height, const std::string& what) {
    Found at;
    ASSERT_TRUE(Eventually([&] {
      Shot shot;
      if (!ShootOutput(shot)) return false;
      at = FindPicture(shot, width - 20);
      return at.width == width && at.height == height;
    })) << what
        << ": the picture is " << at.width << "x" << at.height;
  }
  int WaitExit(double seconds = 30) {
    int status = -1;
    if (!Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    pid_ = -1;
    return status;
  }
  int Presents() {
    std::istringstream trace(ReadAll(dir_ + "/trace.txt"));
    std::string what;
    long long at = 0, value = 0;
    int presents = 0;
    while (trace >> what >> at >> value) presents += what == "present";
    return presents;
  }

  XvfbServer x_;
  WestonServer weston_;
  std::string output_;
  std::string dir_;
  pid_t pid_ = -1;
  std::string last_mismatch_;
};

TEST_F(WaylandWindowTest, OpensDrawsTakesKeysAndBlinks) {
  const DrillScreens screens = ScreensOfRun({"ann", "a"});
  Spawn({"--window", "--square-pixels"});
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the drill for A with the name ANN");
  // At rest the cursor keeps blinking: frames go on being presented.
  const int before = Presents();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_GE(Presents() - before, 3);
}

TEST_F(WaylandWindowTest, FourByThreeSharpAndFullScreenAndBack) {
  Spawn({"--window"});
  WaitForSize(720, 540, "at first");
  // Sharp: down a column through the frame, the pixels between two plain
  // colours are at most one blended pixel wide (400 rows doubled by
  // nearest neighbour... here 1x, then stretched to 540).
  const auto widest_blend = [&](int* edges) {
    Shot shot;
    if (!ShootOutput(shot)) return 99;
    const Found at = FindPicture(shot, 600);
    int widest = 0, run = 0;
    *edges = 0;
    for (int y = at.y; y < at.y + at.height; ++y) {
      const std::uint32_t p = shot.at(at.x + at.width / 2, y);
      if (p != kGrey && p != 0xAA0000 && p != 0xFF5555) {
        ++run;
      } else if (run > 0) {
        ++*edges;
        widest = std::max(widest, run);
        run = 0;
      }
    }
    return widest;
  };
  int edges = 0;
  EXPECT_LE(widest_blend(&edges), 1);
  Key("alt+Return");
  WaitForSize(1400, 1050, "full screen");
  Key("alt+Return");
  WaitForSize(720, 540, "back from full screen");
  EXPECT_LE(widest_blend(&edges), 1);
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0);
}

TEST_F(WaylandWindowTest, ACompositorThatGoesAwayEndsTheRunAsAHangUp) {
  Spawn({"--window", "--square-pixels"});
  WaitFor(ScreensOfRun({}).last, "the title");
  weston_.Stop();
  const int status = WaitExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status << "\n"
                                                                 << ReadAll(dir_ + "/err.txt");
}

// The compositor's close (xdg_toplevel's close event) mid-run ends it as
// the window manager's close does on X11: a hang-up, with the record of
// the letter answered before it kept.
TEST_F(WaylandWindowTest, ClosedByTheCompositorMidRunItEndsAsAHangUpWithItsRecord) {
  const DrillScreens screens = ScreensOfRun({"ann", "a", "b"});
  const std::string progress = dir_ + "/progress.sqlite";
  Spawn({"--window", "--square-pixels"}, {"LETRDRIL_PROGRESS=" + progress});
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the input for A");
  Type("a");
  Key("Return");
  WaitFor(screens.at_inputs[2], "the input for B");
  Key("ctrl+alt+q");
  const int status = WaitExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status << "\n"
                                                                 << ReadAll(dir_ + "/err.txt");
  const std::vector<RunRecord> runs =
      ProgressDb::Open(progress, ProgressDb::Mode::kRead)->LoadAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].front_end, "window");
  EXPECT_EQ(runs[0].end, RunEnd::kHangUp);
  ASSERT_EQ(runs[0].letters.size(), 2u);
  EXPECT_TRUE(runs[0].letters[0].seconds.has_value());
  EXPECT_EQ(runs[0].letters[1], (LetterRecord{1, 0, false, std::nullopt}));
}

TEST_F(WaylandWindowTest, ThroughSdlsPresentTheWindowShowsEveryChange) {
  const DrillScreens screens = ScreensOfRun({"ann", "x"});
  Spawn({"--window", "--square-pixels"}, {"LETRDRIL_WINDOW_SDL_PRESENT=1"});
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the input after the name");
}

TEST_F(WaylandWindowTest, AFailureToOpenNamesItsReason) {
  struct Case {
    std::string what;
    std::vector<std::string> env;
    std::string said;
  };
  const Case cases[] = {
      {"no compositor at WAYLAND_DISPLAY",
       {"WAYLAND_DISPLAY=no-such-socket"},
       "cannot open a window: "},
      // SDL's surface refused by the user's own setting, with nothing else to draw with.
      {"no way to draw",
       {"LETRDRIL_WINDOW_SDL_PRESENT=1", "SDL_FRAMEBUFFER_ACCELERATION=0"},
       "cannot draw in the window: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spawn({"--window"}, c.env);
    const int status = WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = ReadAll(dir_ + "/err.txt");
    const std::size_t at = err.find(c.said);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string reason =
        err.substr(at + c.said.size(), err.find('\n', at) - at - c.said.size());
    EXPECT_GT(reason.size(), 3u) << err;
  }
}

}  // namespace
}  // namespace letrdril::testing
