// X11Window: the X connection and window behind SDL's window, through Xlib
// functions looked up in the libX11 that SDL has loaded.
#include "window/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace letrdril {

// The Xlib functions used, and the error handler that notices the window's end.
struct X11Errors {
  static inline XErrorHandler (*set_handler)(XErrorHandler) = nullptr;
  static inline Status (*get_geometry)(Display*, Drawable, Window*, int*, int*, unsigned*,
                                       unsigned*, unsigned*, unsigned*) = nullptr;
  static inline int (*events_queued)(Display*, int) = nullptr;
  static inline int (*sync)(Display*, Bool) = nullptr;
  static inline XErrorHandler previous = nullptr;
  static inline X11Window* watched = nullptr;
  // Errors are noted here instead of passed on (see SyncCatchingErrors).
  static inline bool catching = false;
  static inline bool caught = false;

  // An error about the window means it is gone (destroyed from outside, its
  // requests still on their way): noted, and the run ends as after a close.
  // Any other error goes to the handler that was there before.
  static int OnError(Display* display, XErrorEvent* error) {
    if (watched && error->resourceid == watched->window_) {
      watched->gone_ = true;
      return 0;
    }
    if (catching) {
      caught = true;
      return 0;
    }
    return previous ? previous(display, error) : 0;
  }
};

std::unique_ptr<X11Window> X11Window::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return nullptr;
  X11Errors::set_handler =
      reinterpret_cast<decltype(X11Errors::set_handler)>(dlsym(xlib, "XSetErrorHandler"));
  X11Errors::get_geometry =
      reinterpret_cast<decltype(X11Errors::get_geometry)>(dlsym(xlib, "XGetGeometry"));
  X11Errors::events_queued =
      reinterpret_cast<decltype(X11Errors::events_queued)>(dlsym(xlib, "XEventsQueued"));
  X11Errors::sync = reinterpret_cast<decltype(X11Errors::sync)>(dlsym(xlib, "XSync"));
  dlclose(xlib);  // SDL keeps it loaded
  if (!X11Errors::set_handler || !X11Errors::get_geometry || !X11Errors::events_queued ||
      !X11Errors::sync) {
    return nullptr;
  }
  std::unique_ptr<X11Window> x11(new X11Window);
  x11->sdl_window_ = window;
  x11->display_ = info.info.x11.display;
  x11->window_ = info.info.x11.window;
  x11->connection_ = ConnectionNumber(info.info.x11.display);
  X11Errors::watched = x11.get();
  X11Errors::previous = X11Errors::set_handler(&X11Errors::OnError);
  // SDL reports no DestroyNotify of its own; the window system's events show it.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return x11;
}

X11Window::~X11Window() {
  if (X11Errors::watched == this) {
    X11Errors::set_handler(X11Errors::previous);
    X11Errors::watched = nullptr;
  }
}

bool X11Window::EventsQueued() const {
  return X11Errors::events_queued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

bool X11Window::SyncCatchingErrors() {
  X11Errors::catching = true;
  X11Errors::caught = false;
  X11Errors::sync(static_cast<Display*>(display_), False);
  X11Errors::catching = false;
  return !X11Errors::caught;
}

bool X11Window::Size(int* width, int* height) const {
  if (gone_) return false;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!X11Errors::get_geometry(static_cast<Display*>(display_), window_, &root, &x, &y, &w, &h,
                               &border, &depth)) {
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool X11Window::Destroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == window_) gone_ = true;
  return gone_;
}

}  // namespace letrdril
