// What the window asks of X11 itself, beside SDL: the connection's
// descriptor, to sleep on it and read it only when it has something to read;
// whether Xlib already holds events read during a round trip; the size the
// window really has (SDL believes a fullscreen that no window manager took
// up); and a window destroyed from outside, which SDL does not report and
// whose next request would end the process with an X error. The Xlib
// functions come from the libX11 that SDL has loaded. On other video drivers
// Open gives nullptr and SDL's own wait is used.
#pragma once

#include <memory>

#include "window/window_connection.h"

struct SDL_Window;
union SDL_Event;

namespace letrdril {

class X11Window : public WindowConnection {
 public:
  // nullptr unless `window` is an X11 window and libX11 is loaded.
  static std::unique_ptr<X11Window> Open(SDL_Window* window);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  int fd() const override { return connection_; }
  // Events Xlib has read and not yet handed to SDL (no reading).
  bool EventsQueued() const override;
  // The window's size as the X server has it; false when it cannot be had.
  bool Size(int* width, int* height) const;
  // True when `event` (an SDL_SYSWMEVENT) says the window was destroyed.
  bool Destroyed(const SDL_Event& event);
  // The window is gone: destroyed from outside, or an X error named it.
  bool gone() const override { return gone_; }

  SDL_Window* sdl_window() const { return sdl_window_; }
  void* display() const { return display_; }
  unsigned long window() const { return window_; }
  // Waits until the server has handled every request sent so far (one round
  // trip); false when one of them failed. Those errors are not passed on.
  bool SyncCatchingErrors();

 private:
  friend struct X11Errors;
  X11Window() = default;

  SDL_Window* sdl_window_ = nullptr;
  void* display_ = nullptr;
  unsigned long window_ = 0;
  int connection_ = -1;
  bool gone_ = false;
};

}  // namespace letrdril
