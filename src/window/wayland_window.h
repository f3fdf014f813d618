// What the window asks of Wayland itself, beside SDL: the display
// connection's descriptor, to sleep on it and read it only when it has
// something to read (reads are prepared and cancelled as libwayland-client
// asks of a thread that polls; SDL_PumpEvents then reads); the surface of
// SDL's window, for the Wayland presenter; and a connection the compositor
// has closed or refused, after which the run ends as after a close. On
// other video drivers Open gives nullptr.
#pragma once

#include <memory>

#include "window/wayland_client.h"
#include "window/window_connection.h"

struct SDL_Window;
struct wl_display;
struct wl_surface;

namespace letrdril {

class WaylandWindow : public WindowConnection {
 public:
  // nullptr unless `window` is a Wayland window and libwayland-client is loaded.
  static std::unique_ptr<WaylandWindow> Open(SDL_Window* window);

  int fd() const override;
  bool EventsQueued() const override;
  bool BeginSleep() override;
  void EndSleep() override;
  bool gone() const override;

  SDL_Window* sdl_window() const { return sdl_window_; }
  wl_display* display() const { return display_; }
  wl_surface* surface() const { return surface_; }
  const WaylandClient& client() const { return *client_; }

 private:
  WaylandWindow() = default;

  const WaylandClient* client_ = nullptr;
  SDL_Window* sdl_window_ = nullptr;
  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
};

}  // namespace letrdril
