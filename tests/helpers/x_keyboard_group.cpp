// Locks the keyboard of an X display to one group of its layouts (0 is the
// first of `setxkbmap -layout us,ru`, 1 the second), as a layout switch
// does, and prints the group then in force.
//
//   DISPLAY=:N x_keyboard_group [GROUP]
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  if (argc > 1) {
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(std::atoi(argv[1])));
    XSync(display, False);
  }
  XkbStateRec state{};
  const bool known = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
  if (known) std::printf("%d\n", state.group);
  XCloseDisplay(display);
  return known ? 0 : 1;
}
