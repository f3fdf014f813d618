// WaylandWindow: SDL's Wayland display and surface, and the sleep on them.
#include "window/wayland_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace letrdril {

std::unique_ptr<WaylandWindow> WaylandWindow::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  const WaylandClient* client = FindWaylandClient();
  if (!client || !info.info.wl.display || !info.info.wl.surface) return nullptr;
  std::unique_ptr<WaylandWindow> wayland(new WaylandWindow);
  wayland->client_ = client;
  wayland->sdl_window_ = window;
  wayland->display_ = info.info.wl.display;
  wayland->surface_ = info.info.wl.surface;
  return wayland;
}

int WaylandWindow::fd() const {
  return client_->get_fd(display_);
}

bool WaylandWindow::EventsQueued() const {
  // A read can be prepared only when SDL's queue holds nothing unhandled.
  if (client_->prepare_read(display_) != 0) return true;
  client_->cancel_read(display_);
  return false;
}

bool WaylandWindow::BeginSleep() {
  if (client_->prepare_read(display_) != 0) return false;
  // What SDL and the presenter have asked is sent before the sleep.
  client_->flush(display_);
  return true;
}

void WaylandWindow::EndSleep() {
  // SDL_PumpEvents prepares its own read and reads.
  client_->cancel_read(display_);
}

bool WaylandWindow::gone() const {
  return client_->get_error(display_) != 0;
}

}  // namespace letrdril
