// A module for weston that gives it a close binding, as desktops have one:
// Ctrl+Alt+Q asks the window with the keyboard focus to close (the
// xdg_toplevel close event, the compositor's own request, nothing killed).
// Weston's own shell has no such binding, only one that kills the client.
//
//   weston --modules=/path/to/weston_close_binding.so ...
#include <libweston-desktop/libweston-desktop.h>
#include <libweston/libweston.h>
#include <linux/input-event-codes.h>
#include <weston.h>

namespace {

void CloseFocused(weston_keyboard* keyboard, const timespec*, uint32_t, void*) {
  if (!keyboard->focus) return;
  weston_desktop_surface* surface = weston_surface_get_desktop_surface(keyboard->focus);
  if (surface) weston_desktop_surface_close(surface);
}

}  // namespace

extern "C" WL_EXPORT int wet_module_init(weston_compositor* compositor, int*, char**) {
  const auto modifiers = static_cast<weston_keyboard_modifier>(MODIFIER_CTRL | MODIFIER_ALT);
  return weston_compositor_add_key_binding(compositor, KEY_Q, modifiers, CloseFocused, nullptr)
             ? 0
             : -1;
}
