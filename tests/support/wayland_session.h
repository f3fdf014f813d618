// A Wayland compositor for window tests and benchmarks: weston nested in a
// test's own Xvfb server (its x11 backend, drawn with pixman), listening on
// a socket in a private runtime folder (mode 0700) that it alone uses. A
// client gets client_env(): WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and no
// DISPLAY. Weston's output is an X window of the Xvfb server, so the
// screenshots and the keys of x_session.h reach it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace letrdril::testing {

class WestonServer {
 public:
  WestonServer() = default;
  ~WestonServer();  // ends weston and removes its folder
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  // Starts weston in the X display `x_display` with an output of `size`
  // (WIDTHxHEIGHT), and `module` (a path) loaded when one is named, and
  // waits for its socket and its output window.
  bool Start(const std::string& x_display, std::string* error,
             const std::string& size = "1400x1100", const std::string& module = "");
  // Ends weston (as a compositor that goes away), and waits for it.
  void Stop();

  std::vector<std::string> client_env() const;
  // The X window of weston's output (of class "Weston Compositor").
  const std::string& output_window() const { return output_window_; }

 private:
  pid_t pid_ = -1;
  std::string runtime_dir_;
  std::string socket_;
  std::string output_window_;
};

}  // namespace letrdril::testing
