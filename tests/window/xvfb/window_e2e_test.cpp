// The real program in a real window: an Xvfb server of the test's own, keys
// typed with xdotool, the screen read from screenshots cell by cell against
// the screens the same run makes in-process. A whole run from the title to
// Z; Ctrl+Pause and Ctrl+Scroll Lock break and the key wait ends on a key;
// Pause and Ctrl+Num Lock hold; a SIGINT breaks a hold taken up in the
// sweep; Ctrl+Print Screen copies to the printer file; a lone Shift ends a
// pause; keys from a file; closing the window and destroying it; Alt+Enter
// with no window manager; the Ctrl chords under a Cyrillic layout, and
// letters code page 437 lacks under Polish and Cyrillic ones; a resize
// keeps the picture 4:3 and sharp; through SDL's own present every change
// shows too; at 720x540 every one-pixel line keeps pure colour.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "console/key.h"
#include "drill_screens.h"
#include "fakes.h"
#include "pixels/text_pixels.h"
#include "progress/report_screen.h"
#include "store/progress_db.h"
#include "x_session.h"

namespace letrdril::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen with `text` written from (row, column) as the stop messages
// write it: the codes change, the cells keep their colours.
ScreenCells WithMessage(ScreenCells cells, int row, int column, const std::string& text) {
  for (const char c : text) {
    cells[(row - 1) * kScreenColumns + column - 1].code = static_cast<std::uint8_t>(c);
    ++column;
  }
  return cells;
}

class WindowE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(&error, desktop_size_)) << error;
    char pattern[] = "/tmp/letrdril-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const char* name : {"/printer.txt", "/trace.txt", "/out.txt", "/err.txt", "/keys.txt",
                             "/progress.sqlite", "/progress.sqlite-wal", "/progress.sqlite-shm"}) {
      std::remove((dir_ + name).c_str());
    }
    rmdir(dir_.c_str());
  }

  // Starts the program in the display and waits for its window.
  void Launch(std::vector<std::string> arguments = {"--window", "--square-pixels"},
              const std::string& input = "/dev/null") {
    ChildEnvironment env({"DISPLAY=", "SDL_", "LETRDRIL_"});
    env.Set("DISPLAY=" + server_.display());
    env.Set("SDL_AUDIODRIVER=dummy");
    env.Set("LETRDRIL_PRINTER=" + dir_ + "/printer.txt");
    env.Set("LETRDRIL_WINDOW_TRACE=" + dir_ + "/trace.txt");
    // No progress record unless the test keeps one.
    env.Set("LETRDRIL_PROGRESS=" + (keep_progress_ ? Progress() : ""));
    // A test's own variables take the place of those above.
    for (const std::string& entry : extra_env_) env.Set(entry);
    ASSERT_EQ(SpawnWithFiles(&pid_, LETRDRIL_BINARY, std::move(arguments), env, input, dir_), 0);
    window_ = AwaitWindow(server_.display(), "--name '^letrdril$'");
    ASSERT_FALSE(window_.empty()) << ReadAll(dir_ + "/err.txt");
    X("xdotool windowfocus --sync " + window_);
  }

  std::string X(const std::string& command, int* status = nullptr) {
    return RunInDisplay(server_.display(), command, status);
  }
  void Key(const std::string& keys) { X("xdotool key --delay 30 " + keys); }
  void Type(const std::string& text) { X("xdotool type --delay 30 '" + text + "'"); }

  // True once the window shows `screen` (either blink or cursor phase).
  bool Shows(const ShownScreen& screen) {
    Shot shot;
    if (!TakeShot(server_.display(), window_, shot)) return false;
    last_mismatch_ = AnyPhaseMismatches(SquarePixelScreen(shot), screen.cells, screen.cursor);
    return last_mismatch_.empty();
  }
  void WaitFor(const ShownScreen& screen, const std::string& what) {
    ASSERT_TRUE(Eventually([&] { return Shows(screen); }, 90, 100))
        << "the window never showed " << what << ":\n"
        << last_mismatch_;
  }

  // The exit status once the program has ended (within `seconds`), or -1.
  int WaitExit(double seconds = 30) {
    int status = -1;
    if (!Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    pid_ = -1;
    return status;
  }
  bool Alive() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Presses `key` until the program ends (the key wait empties the queue
  // after a brief pause, so an early key may be dropped); its status.
  int PressUntilExit(const std::string& key) {
    int status = -1;
    Eventually(
        [&] {
          Key(key);
          status = WaitExit(1);
          return status != -1;
        },
        60);
    return status;
  }

  // The trace's key lines with `value` (see TraceOf), once there are `count`.
  bool TraceHasKey(long long value, std::size_t count = 1, double seconds = 10);
  std::string Progress() const { return dir_ + "/progress.sqlite"; }

  std::string desktop_size_ = "1600x1200";
  std::vector<std::string> extra_env_;  // NAME=value for the program
  XvfbServer server_;
  bool keep_progress_ = false;
  std::string dir_;
  pid_t pid_ = -1;
  std::string window_;
  std::string last_mismatch_;
};

TEST_F(WindowE2ETest, WholeRunFromTheTitleToZ) {
  std::vector<std::string> lines = {"ann", "x", "A"};
  for (char c = 'b'; c <= 'z'; ++c) lines.emplace_back(1, c);
  const DrillScreens screens = ScreensOfRun(lines);
  ASSERT_EQ(screens.exit_code, 0);
  ASSERT_EQ(screens.at_inputs.size(), lines.size());

  Launch();
  EXPECT_EQ(X("xdotool getwindowname " + window_), "letrdril\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    WaitFor(screens.at_inputs[i], "the input for line " + std::to_string(i + 1));
    Type(lines[i]);
    Key("Return");
  }
  WaitFor(screens.last, "the last screen");
  // The last screen stays until a key goes down; the exit code is the run's.
  EXPECT_TRUE(Alive());
  const int status = PressUntilExit("space");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                             << ReadAll(dir_ + "/err.txt");
  EXPECT_EQ(ReadAll(dir_ + "/out.txt"), "");
}

TEST_F(WindowE2ETest, CtrlPauseAndCtrlScrollLockBreakAndTheKeyWaitEndsOnAKey) {
  const ShownScreen title = ScreensOfRun({}).last;
  for (const std::string key : {"ctrl+Pause", "ctrl+Scroll_Lock"}) {
    SCOPED_TRACE(key);
    Launch();
    WaitFor(title, "the title");
    Key(key);
    ShownScreen stopped{WithMessage(title.cells, 12, 40, "*Break*"), {}};
    stopped.cells = WithMessage(stopped.cells, 13, 1, "Hit any key to return to system");
    stopped.cursor = {true, CursorShape::kUnderline, 13, 32};
    WaitFor(stopped, "the break and the key wait");
    EXPECT_TRUE(Alive());
    // One key ends it (past the key wait's short settling pause).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Key("a");
    const int status = WaitExit(10);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << "\n"
        << ReadAll(dir_ + "/err.txt") << ReadAll(dir_ + "/out.txt");
  }
}

TEST_F(WindowE2ETest, PauseAndCtrlNumLockHoldUntilAKeyThatIsDiscarded) {
  const DrillScreens screens = ScreensOfRun({"ann", "a"});
  for (const std::string key : {"Pause", "ctrl+Num_Lock"}) {
    SCOPED_TRACE(key);
    Launch();
    WaitFor(screens.at_inputs[0], "the title");
    Key(key);
    // Held: the x ends the hold and is gone; the name is typed after it.
    Type("x");
    Type("ann");
    Key("Return");
    WaitFor(screens.at_inputs[1], "the drill for A with the name ANN");
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

TEST_F(WindowE2ETest, ASigintBreaksAHoldTakenUpInTheSweep) {
  const DrillScreens screens = ScreensOfRun({"ann", "x"});
  Launch();
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the drill for A");
  // A wrong answer: WRONG and the sweep, and Pause while it sounds.
  Type("x");
  Key("Return Pause");
  ASSERT_TRUE(TraceHasKey(static_cast<long long>(KeyName::kHoldRequest) * 256));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Held, nothing on view that blinks: only the signal can wake the window.
  kill(pid_, SIGINT);
  EXPECT_TRUE(TraceHasKey(static_cast<long long>(KeyName::kBreakRequest) * 256, 1, 5))
      << "the SIGINT did not reach the hold";
  // The break's key wait: one key ends the run.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Key("a");
  const int status = WaitExit(10);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WindowE2ETest, CtrlPrintScreenCopiesTheScreenOutputToThePrinterFile) {
  const DrillScreens screens = ScreensOfRun({"ann", "a"});
  Launch();
  WaitFor(screens.at_inputs[0], "the title");
  Key("ctrl+Print");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the drill for A");
  const std::string printer = dir_ + "/printer.txt";
  EXPECT_TRUE(Eventually([&] {
    const std::string printed = ReadAll(printer);
    return printed.find("ann") != std::string::npos &&
           printed.find("ENTER LETTER =") != std::string::npos;
  })) << ReadAll(printer);
}

// The trace's lines of one kind: the clock (ns) and the value.
std::vector<std::pair<long long, long long>> TraceOf(const std::string& trace,
                                                     const std::string& kind) {
  std::vector<std::pair<long long, long long>> lines;
  std::istringstream in(trace);
  std::string what;
  long long at = 0, value = 0;
  while (in >> what >> at >> value) {
    if (what == kind) lines.emplace_back(at, value);
  }
  return lines;
}

// From the trace, after the last Enter: the RIGHT banner's frame, the
// Shift, and the next screen's frame (ns; -1 for what is not there yet).
struct PauseTrace {
  long long banner = -1, shift = -1, next = -1;
};
bool WindowE2ETest::TraceHasKey(long long value, std::size_t count, double seconds) {
  return Eventually(
      [&] {
        std::size_t found = 0;
        for (const auto& [at, key] : TraceOf(ReadAll(dir_ + "/trace.txt"), "key")) {
          if (key == value) ++found;
        }
        return found >= count;
      },
      seconds);
}

PauseTrace PauseOf(const std::string& trace) {
  const long long shift_key = static_cast<long long>(KeyName::kShift) * 256;
  long long enter = -1;
  for (const auto& [at, value] : TraceOf(trace, "key")) {
    if (value == 13) enter = at;
  }
  PauseTrace pause;
  for (const auto& [at, value] : TraceOf(trace, "key")) {
    if (value == shift_key && at > enter) pause.shift = at;
  }
  for (const auto& [at, cells] : TraceOf(trace, "present")) {
    if (enter >= 0 && at > enter && pause.banner < 0 && cells >= 19) pause.banner = at;
    if (pause.banner >= 0 && at > pause.banner && pause.next < 0 && cells > 100) pause.next = at;
  }
  return pause;
}

TEST_F(WindowE2ETest, ALoneShiftEndsThePauseAfterABanner) {
  std::vector<std::string> lines = {"ann"};
  for (char c = 'a'; c <= 'f'; ++c) lines.emplace_back(1, c);
  const DrillScreens screens = ScreensOfRun(lines);
  Launch();
  const long long kShortestPauseNs = 933'700'000;  // 17 clock ticks
  const std::string trace_path = dir_ + "/trace.txt";
  bool judged = false;
  for (std::size_t i = 0; i + 1 < lines.size() && !judged; ++i) {
    WaitFor(screens.at_inputs[i], "input " + std::to_string(i + 1));
    Type(lines[i]);
    Key("Return");
    if (i == 0) continue;
    // Shift, as soon as the RIGHT banner is up.
    ASSERT_TRUE(Eventually([&] { return PauseOf(ReadAll(trace_path)).banner > 0; }, 60, 5));
    Key("shift");
    WaitFor(screens.at_inputs[i + 1], "the next letter");
    const PauseTrace pause = PauseOf(ReadAll(trace_path));
    ASSERT_GT(pause.next, 0) << ReadAll(trace_path);
    // A Shift that reached the program only after the pause could have run
    // out shows nothing: try again on the next letter.
    if (pause.shift < 0 || pause.shift > pause.banner + kShortestPauseNs - 50'000'000) continue;
    judged = true;
    EXPECT_GE(pause.next, pause.shift);
    EXPECT_LT(pause.next - pause.banner, kShortestPauseNs) << "the pause ran its whole length";
  }
  EXPECT_TRUE(judged) << "no Shift reached the program within a pause";
}

TEST_F(WindowE2ETest, KeysFromAFileAndTheScreenInTheWindow) {
  const DrillScreens screens = ScreensOfRun({"ann", "a", "b"});
  const std::string keys = dir_ + "/keys.txt";
  std::ofstream(keys) << "ann\ra\r";
  // The last screen stays until the window is closed, destroyed or sent a
  // SIGINT; the exit code is the run's.
  const std::string helpers = LETRDRIL_TEST_HELPERS_DIR;
  for (const std::string end : {"close", "destroy", "SIGINT"}) {
    SCOPED_TRACE(end);
    Launch({"--window", "--square-pixels"}, keys);
    // The file runs out at the input for B: the error report is written in
    // the window, and no key wait follows (the keys are not the window's).
    const std::string report = "Input past end of file in module LETRDRIL at address ";
    ShownScreen stopped = screens.at_inputs[2];
    stopped.cells = WithMessage(stopped.cells, 17, 1, report);
    Shot shot;
    ASSERT_TRUE(Eventually([&] {
      if (!TakeShot(server_.display(), window_, shot)) return false;
      const PixelReader screen = SquarePixelScreen(shot);
      for (int c = 1; c <= static_cast<int>(report.size()); ++c) {
        if (!CellMismatch(screen, 17, c, {stopped.cells[16 * kScreenColumns + c - 1], true, {}})
                 .empty()) {
          return false;
        }
      }
      return true;
    })) << ReadAll(dir_ + "/err.txt");
    EXPECT_TRUE(Alive());
    if (end == "close") X(helpers + "/x_close_window " + window_);
    if (end == "destroy") X("xdotool windowclose " + window_);
    if (end == "SIGINT") kill(pid_, SIGINT);
    const int status = WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
}

TEST_F(WindowE2ETest, WithNoSoundDeviceOneLineSaysSoUnlessTheSoundIsOff) {
  // A wrong answer sounds the sweep; the keys then run out at A's input again.
  const std::string keys = dir_ + "/keys.txt";
  std::ofstream(keys) << "ann\rx\r";
  extra_env_ = {"SDL_AUDIODRIVER=no_such_driver"};
  const struct {
    std::vector<std::string> arguments;
    bool said;
  } cases[] = {{{"--window"}, true}, {{"--window", "--quiet"}, false}};
  const DrillScreens screens = ScreensOfRun({"ann", "x", "a"});
  const std::string report = "Input past end of file in module LETRDRIL at address ";
  ShownScreen stopped = screens.at_inputs[2];
  stopped.cells = WithMessage(stopped.cells, 17, 1, report);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--square-pixels");
    Launch(arguments, keys);
    // The error report at the end of the keys, after the sweep and its pause.
    ASSERT_TRUE(Eventually([&] {
      Shot shot;
      if (!TakeShot(server_.display(), window_, shot)) return false;
      const PixelReader screen = SquarePixelScreen(shot);
      for (int column = 1; column <= static_cast<int>(report.size()); ++column) {
        const ScreenCell cell = stopped.cells[16 * kScreenColumns + column - 1];
        if (!CellMismatch(screen, 17, column, {cell, true, {}}).empty()) return false;
      }
      return true;
    })) << ReadAll(dir_ + "/err.txt");
    X("xdotool windowclose " + window_);
    WaitExit();
    const std::string said = ReadAll(dir_ + "/err.txt");
    if (c.said) {
      EXPECT_EQ(
          said.rfind("letrdril: there was no sound: the sound device could not be opened (", 0), 0u)
          << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

TEST_F(WindowE2ETest, ClosingOrDestroyingTheWindowEndsTheRunAsAHangUp) {
  const ShownScreen title = ScreensOfRun({}).last;
  // The window manager's close, and the window destroyed from outside.
  for (const std::string& close : {std::string(LETRDRIL_TEST_HELPERS_DIR) + "/x_close_window ",
                                   std::string("xdotool windowclose ")}) {
    SCOPED_TRACE(close);
    Launch();
    WaitFor(title, "the title");
    X(close + window_);
    const int status = WaitExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_EQ(ReadAll(dir_ + "/err.txt"), "");
  }
}

TEST_F(WindowE2ETest, AltEnterWithoutAWindowManagerKeepsTheWholePicture) {
  const ShownScreen title = ScreensOfRun({}).last;
  Launch();
  WaitFor(title, "the title");
  const std::string size = X("xdotool getwindowgeometry " + window_);
  // Fullscreen is refused with no window manager: the window stays as it
  // was, its whole picture shown, the second time as the first.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Key("alt+Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WaitFor(title, "the whole title");
    EXPECT_EQ(X("xdotool getwindowgeometry " + window_), size);
  }
  EXPECT_TRUE(Alive());
}

// Closing the window mid-run ends it as a hang-up, and the record says so,
// with the letter answered before it.
TEST_F(WindowE2ETest, ClosingTheWindowMidRunKeepsTheRecordOfAHangUp) {
  const DrillScreens screens = ScreensOfRun({"ann", "a", "b"});
  keep_progress_ = true;
  Launch();
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the input for A");
  Type("a");
  Key("Return");
  WaitFor(screens.at_inputs[2], "the input for B");
  X(std::string(LETRDRIL_TEST_HELPERS_DIR) + "/x_close_window " + window_);
  const int status = WaitExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
  const std::vector<RunRecord> runs =
      ProgressDb::Open(Progress(), ProgressDb::Mode::kRead)->LoadAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].front_end, "window");
  EXPECT_EQ(runs[0].end, RunEnd::kHangUp);
  ASSERT_EQ(runs[0].letters.size(), 2u);
  EXPECT_EQ(runs[0].letters[0].letter, 0);
  EXPECT_TRUE(runs[0].letters[0].seconds.has_value());
  EXPECT_EQ(runs[0].letters[1], (LetterRecord{1, 0, false, std::nullopt}));
}

// --progress --window: the report in the window, cell for cell; a key leaves.
TEST_F(WindowE2ETest, TheProgressReportInTheWindow) {
  keep_progress_ = true;
  {
    auto db = ProgressDb::Open(Progress(), ProgressDb::Mode::kWrite);
    for (int run = 0; run < 3; ++run) {
      const std::int64_t id = db->BeginRun("Ann", 1796083200 + run * 86400, "window", "1.0.0");
      for (int l = 0; l < 26; ++l) db->AddLetter(id, {l, (l * run) % 4, l % 7 == 0, 2.0});
      db->EndRun(id, RunEnd::kFinished, {});
    }
  }
  ShownScreen report;
  {
    Screen screen;
    auto db = ProgressDb::Open(Progress(), ProgressDb::Mode::kRead);
    DrawPlayerReport(screen, SummarisePlayer("ann", db->LoadPlayer("ann", kReportWindow)));
    DrawForgetHint(screen);  // the record can be written: F forgets the player
    report.cells = screen.cells();
  }
  Launch({"--window", "--square-pixels", "--progress", "ann"});
  WaitFor(report, "the report");
  const int status = PressUntilExit("space");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                             << ReadAll(dir_ + "/err.txt");
}

TEST_F(WindowE2ETest, AResizeKeepsThePictureFourByThreeAndSharp) {
  Launch({"--window"});
  // 1600x1125: the picture is 1500x1125 between two black bars of 50. (At
  // the screen's corner, so the screenshot holds all of the window.)
  X("xdotool windowmove " + window_ + " 0 0");
  X("xdotool windowsize " + window_ + " 1600 1125");
  Shot shot;
  const std::uint32_t grey = 0xAAAAAA, black = 0;
  ASSERT_TRUE(Eventually([&] {
    return TakeShot(server_.display(), window_, shot) && shot.width == 1600 &&
           shot.height == 1125 && shot.at(49, 600) == black && shot.at(50, 600) == grey &&
           shot.at(1549, 600) == grey && shot.at(1550, 600) == black && shot.at(800, 0) == grey &&
           shot.at(800, 1124) == grey;
  })) << shot.width
      << "x" << shot.height;
  // Sharp: along rows through the frame and the name prompt, the pixels
  // between two plain colours are at most one blended pixel wide (the
  // picture is doubled by nearest neighbour, then stretched 1440 -> 1500).
  int edges = 0, widest = 0;
  for (const int y : {5 * 16 * 1125 / 400 + 20, 11 * 16 * 1125 / 400 + 10}) {
    int run = 0;
    for (int x = 50; x < 1550; ++x) {
      const std::uint32_t p = shot.at(x, y);
      const bool plain = p == grey || p == 0xAA0000 || p == 0xFF5555 || p == 0x0000AA;
      if (!plain) {
        ++run;
      } else if (run > 0) {
        ++edges;
        widest = std::max(widest, run);
        run = 0;
      }
    }
  }
  EXPECT_GT(edges, 4);
  EXPECT_LE(widest, 1);
}

// Where the window's own image cannot be had (a remote server, another
// pixel format), SDL's window surface and present are used.
TEST_F(WindowE2ETest, ThroughSdlsPresentTheWindowShowsEveryChange) {
  const DrillScreens screens = ScreensOfRun({"ann", "x"});
  ASSERT_GE(screens.at_inputs.size(), 2u);
  extra_env_ = {"LETRDRIL_WINDOW_SDL_PRESENT=1"};
  Launch();
  WaitFor(screens.at_inputs[0], "the title");
  Type("ann");
  Key("Return");
  WaitFor(screens.at_inputs[1], "the input after the name");
}

// Under a Cyrillic layout, and under us,ru started in the ru group and
// switched back, the Ctrl chords go by the key's position. The keys are
// pressed by keycode (by name, xdotool would map a spare key to the Latin
// letter) and read from the trace of the keys the program took.
TEST_F(WindowE2ETest, CtrlChordsGoByTheKeysPositionUnderACyrillicLayout) {
  const std::string helpers = LETRDRIL_TEST_HELPERS_DIR;
  const long long kBreak = static_cast<long long>(KeyName::kBreakRequest) * 256;
  // Xvfb's keycodes of the keys C, K and B.
  const std::string c = "54", k = "45", b = "56";
  for (const std::string layouts : {"ru", "us,ru"}) {
    SCOPED_TRACE(layouts);
    X("setxkbmap -layout " + layouts);
    ASSERT_NE(X("setxkbmap -query").find("layout:     " + layouts + "\n"), std::string::npos)
        << X("setxkbmap -query");
    const std::string ru_group = layouts == "ru" ? "0" : "1";
    ASSERT_EQ(X(helpers + "/x_keyboard_group " + ru_group), ru_group + "\n");
    // Ctrl+K moves to the line's start; Ctrl+C breaks at the input.
    Launch();
    Key("ctrl+" + k);
    EXPECT_TRUE(TraceHasKey(11));
    if (layouts != "ru") {
      ASSERT_EQ(X(helpers + "/x_keyboard_group 0"), "0\n");
      Key("ctrl+" + k);
      EXPECT_TRUE(TraceHasKey(11, 2)) << "back in us";
      X(helpers + "/x_keyboard_group 1");
    }
    Key("ctrl+" + c);
    EXPECT_TRUE(TraceHasKey(3));
    // Each Ctrl+Alt chord breaks the drill at once.
    for (const std::string& letter : {c, b}) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      Launch();
      Key("ctrl+alt+" + letter);
      EXPECT_TRUE(TraceHasKey(kBreak)) << "Ctrl+Alt with keycode " << letter;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// Letters the code page lacks, typed through the desktop's layout by keycode:
// Polish AltGr+A (ą) is kept as its base letter, a Cyrillic letter refused.
TEST_F(WindowE2ETest, LettersTheCodePageLacksUnderPolishAndCyrillicLayouts) {
  const long long refused = static_cast<long long>(KeyName::kRefusedCharacter) * 256;
  struct Case {
    std::string layout, keys;
    long long traced;
  };
  // Keycodes: 38 is the key A, 108 the right Alt (AltGr).
  for (const Case& c : {Case{"pl", "108+38", 'a'}, Case{"ru", "38", refused}}) {
    SCOPED_TRACE(c.layout);
    X("setxkbmap -layout " + c.layout);
    ASSERT_NE(X("setxkbmap -query").find("layout:     " + c.layout + "\n"), std::string::npos);
    Launch();
    Key(c.keys);
    EXPECT_TRUE(TraceHasKey(c.traced));
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// The window as it first opens on a 1024x768 desktop: 720x540.
class WindowOnASmallDesktopTest : public WindowE2ETest {
 protected:
  WindowOnASmallDesktopTest() { desktop_size_ = "1024x768"; }
};

TEST_F(WindowOnASmallDesktopTest, OnePixelLinesKeepPureColourAt720x540) {
  const ShownScreen title = ScreensOfRun({}).last;
  TextPixels source;
  source.Draw({&title.cells, {}, true, true});
  const PackedPalette palette = ArgbPalette();
  const auto colour = [&](int x, int y) {
    return source.pixels()[static_cast<std::size_t>(y * kScreenPixelWidth + x)] & 0xFFFFFFu;
  };
  // Every pixel of a one-pixel line across or down (not in the cursor's
  // cell nor a blinking one) and where its middle falls at 720x540.
  struct Probe {
    int x, y;
    std::uint32_t colour;
  };
  std::vector<Probe> probes;
  for (int y = 1; y + 1 < kScreenPixelHeight; ++y) {
    for (int x = 1; x + 1 < kScreenPixelWidth; ++x) {
      const int row = y / kCellPixelHeight + 1, column = x / kCellPixelWidth + 1;
      const ScreenCell& cell =
          title.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      if ((cell.attribute & 0x80) || (row == title.cursor.row && column == title.cursor.column))
        continue;
      const std::uint32_t c = colour(x, y);
      const bool across = colour(x, y - 1) != c && colour(x, y + 1) != c;
      const bool down = colour(x - 1, y) != c && colour(x + 1, y) != c;
      if (across || down) probes.push_back({x, (2 * y + 1) * 540 / 800, c});
    }
  }
  ASSERT_GT(probes.size(), 1000u);
  ASSERT_NE(std::find(palette.begin(), palette.end(), 0xFF000000u | probes[0].colour),
            palette.end());

  Launch({"--window"});
  Shot shot;
  std::string wrong;
  ASSERT_TRUE(Eventually(
      [&] {
        if (!TakeShot(server_.display(), window_, shot) || shot.width != 720 ||
            shot.height != 540) {
          wrong = "no 720x540 shot";
          return false;
        }
        int misses = 0;
        wrong.clear();
        for (const Probe& p : probes) {
          if (shot.at(p.x, p.y) == p.colour) continue;
          if (++misses <= 5) {
            char line[96];
            std::snprintf(line, sizeof line, "(%d,%d): %06X, not %06X\n", p.x, p.y,
                          shot.at(p.x, p.y), p.colour);
            wrong += line;
          }
        }
        if (misses) wrong += std::to_string(misses) + " of " + std::to_string(probes.size());
        return misses == 0;
      },
      30, 200))
      << wrong;
}

}  // namespace
}  // namespace letrdril::testing

namespace letrdril::testing {
namespace {

TEST(WindowWithoutDisplay, SaysSoAndEndsWithOne) {
  char pattern[] = "/tmp/letrdril-nodisplay-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ChildEnvironment env({"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_"});
  pid_t pid = -1;
  ASSERT_EQ(SpawnWithFiles(&pid, LETRDRIL_BINARY, {"--window"}, env, "/dev/null", dir,
                           /*own_session=*/false),
            0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  // One line, on standard error only.
  EXPECT_EQ(ReadAll(dir + "/out.txt"), "");
  const std::string said = ReadAll(dir + "/err.txt");
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  for (const char* name : {"/out.txt", "/err.txt"}) std::remove((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace letrdril::testing
