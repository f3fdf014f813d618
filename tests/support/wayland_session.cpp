// WestonServer: weston spawned in the Xvfb display, and its private folder.
#include "wayland_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "child_process.h"
#include "x_session.h"

namespace letrdril::testing {

// Runs weston as a child process that draws into a window on a given X display, with a private
// runtime folder for its socket. Start makes the folder, spawns weston, then waits first for the
// socket and then for the output window; client_env gives clients what they need to find that
// socket. A Start that fails midway cleans up nothing itself: the folder, and weston if it was
// spawned, stay recorded for the destructor. That stops weston before removing its files, and the
// folder last, since rmdir takes only an empty one.
WestonServer::~WestonServer() {
  Stop();
  if (runtime_dir_.empty()) return;
  // What weston leaves: its socket and the socket's lock.
  for (const std::string& name : {socket_, socket_ + ".lock"}) {
    std::remove((runtime_dir_ + "/" + name).c_str());
  }
  rmdir(runtime_dir_.c_str());
}

void WestonServer::Stop() {
  // kill() with 0 or -1 would signal a whole group of processes, not one child.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a second Stop, such as the destructor's, do nothing.
  pid_ = -1;
}

bool WestonServer::Start(const std::string& x_display, std::string* error, const std::string& size,
                         const std::string& module) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  char pattern[] = "/tmp/letrdril-weston-XXXXXX";  // mkdtemp gives mode 0700
  if (!mkdtemp(pattern)) return fail("no folder for weston");
  runtime_dir_ = pattern;
  socket_ = "wayland-letrdril";
  // "1024x768" gives x = 4, so width 1024 and height 768. Without an 'x', npos + 1 wraps to 0 and
  // both take the whole text.
  const std::size_t x = size.find('x');
  const std::string width = "--width=" + size.substr(0, x);
  const std::string height = "--height=" + size.substr(x + 1);
  const std::string socket = "--socket=" + socket_;
  const std::string modules = "--modules=" + module;
  // These pointers borrow from the strings above, which must outlive the spawn.
  std::vector<const char*> argv = {"weston",       "--backend=x11-backend.so",
                                   "--use-pixman", socket.c_str(),
                                   width.c_str(),  height.c_str(),
                                   "--idle-time=0"};
  if (!module.empty()) argv.push_back(modules.c_str());
  argv.push_back(nullptr);
  ChildEnvironment env({"DISPLAY=", "WAYLAND_", "XDG_RUNTIME_DIR="});
  env.Set("DISPLAY=" + x_display);
  env.Set("XDG_RUNTIME_DIR=" + runtime_dir_);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned =
      posix_spawnp(&pid_, "weston", &actions, nullptr, const_cast<char**>(argv.data()), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified, and Stop must not signal it.
    pid_ = -1;
    return fail("cannot start weston (Debian package weston)");
  }
  const std::string socket_path = runtime_dir_ + "/" + socket_;
  if (!Eventually([&] {
        struct stat info {};
        return stat(socket_path.c_str(), &info) == 0;
      })) {
    return fail("weston did not make its socket");
  }
  output_window_ = AwaitWindow(x_display, "--class '^Weston Compositor$'");
  if (output_window_.empty()) {
    return fail("weston's output window did not show");
  }
  return true;
}

// Meaningful only after Start has set both names; a client looks up the socket name inside the
// runtime folder.
std::vector<std::string> WestonServer::client_env() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + runtime_dir_};
}

}  // namespace letrdril::testing
