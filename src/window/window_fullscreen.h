// Alt+Enter's fullscreen on and off. SDL waits a moment for the window
// manager and then takes the change as done; with none (a bare X server)
// the window keeps its size while SDL lays out for the desktop. Then the
// request was refused, and the window stays as it was, SDL told its real
// size again.
#pragma once

struct SDL_Window;

namespace letrdril {

class X11Window;

// `x11` is the window's X11 side, or null on other video drivers.
void ToggleFullscreen(SDL_Window* window, const X11Window* x11);

}  // namespace letrdril
