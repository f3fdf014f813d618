// The Xvfb server, the commands run in it, and its screenshots.
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

// Starts a private X server for a test, runs shell commands against its display, and turns window
// captures into pixels a test can read. XvfbServer::Start produces the display string that the
// other functions take, so it has to succeed first. Commands pass through RunInDisplay, which
// TakeShot uses for captures and AwaitWindow for window searches. A Shot then feeds
// SquarePixelScreen, which maps text-screen coordinates onto the captured window.
extern char** environ;

namespace letrdril::testing {

XvfbServer::~XvfbServer() {
  // pid_ is -1 when no server was spawned, and kill(-1) would signal every process this user may
  // signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

bool XvfbServer::Start(std::string* error, const std::string& size) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fd_text = std::to_string(fds[1]);
  const std::string screen = size + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", fd_text.c_str(), "-screen",  "0",
                        screen.c_str(), "-nolisten",  "tcp",           "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned =
      posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed: if Xvfb exits early, the read loop below
  // ends only on end-of-file, which an open copy would hold off.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    pid_ = -1;
    if (error) *error = "cannot start Xvfb (Debian package xvfb)";
    return false;
  }
  // The server writes its display number once it takes connections.
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // pid_ is kept here, so the destructor still reaps the child.
  if (number.empty()) {
    if (error) *error = "Xvfb did not start";
    return false;
  }
  display_ = ":" + number;
  return true;
}

// The prefix assignment gives DISPLAY only to the first simple command in `command`. If popen
// fails, *status is left as it was.
std::string RunInDisplay(const std::string& display, const std::string& command, int* status) {
  const std::string line = "DISPLAY=" + display + " " + command;
  std::FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

bool TakeShot(const std::string& display, const std::string& window, Shot& shot) {
  int status = 0;
  const std::string ppm =
      // One thread: the tests beside this one need the machine too.
      RunInDisplay(display,
                   "MAGICK_THREAD_LIMIT=1 import -window " + window + " -depth 8 ppm:- 2>/dev/null",
                   &status);
  // P6, width, height, 255, then the pixels.
  int width = 0, height = 0, max = 0, consumed = 0;
  if (status != 0 ||
      std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &consumed) != 3 ||
      max != 255) {
    return false;
  }
  // %n stops after the last digit of 255, and one whitespace byte precedes the pixels. For "P6 2 1
  // 255", consumed is 10, start is 11, and 17 bytes are needed.
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (ppm.size() < start + 3 * count) return false;
  shot.width = width;
  shot.height = height;
  shot.rgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
    shot.rgb[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return true;
}

PixelReader SquarePixelScreen(const Shot& shot) {
  // A 1600x1200 shot gives min(2, 3) = 2, so x0 is 80 and y0 is 200.
  const int scale = std::max(1, std::min(shot.width / 720, shot.height / 400));
  const int x0 = (shot.width - 720 * scale) / 2, y0 = (shot.height - 400 * scale) / 2;
  // The reader holds a reference, so the shot must outlive it.
  return [&shot, scale, x0, y0](int x, int y) {
    const int sx = x0 + x * scale, sy = y0 + y * scale;
    if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) return 0xFF000000u;
    return shot.at(sx, sy);
  };
}

bool Eventually(const std::function<bool()>& done, double seconds, int interval_ms) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  // `done` is tried before the clock is read, so it runs at least once, and once more after the
  // last sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  }
  return true;
}

std::string AwaitWindow(const std::string& display, const std::string& search, double seconds) {
  std::string window;
  Eventually(
      [&] {
        std::istringstream found(
            RunInDisplay(display, "xdotool search " + search + " 2>/dev/null"));
        return static_cast<bool>(found >> window);
      },
      seconds);
  return window;
}

}  // namespace letrdril::testing
