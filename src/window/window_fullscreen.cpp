// ToggleFullscreen, with its check that a window manager took it up.
#include "window/window_fullscreen.h"

#include <SDL.h>

#include "window/x11_window.h"

namespace letrdril {

void ToggleFullscreen(SDL_Window* window, const X11Window* x11) {
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  int width = 0, height = 0;
  // Measured before the request, to compare with after; without `x11` the check below is skipped.
  const bool known = x11 && x11->Size(&width, &height);
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  int now_width = 0, now_height = 0, believed_width = 0, believed_height = 0;
  SDL_GetWindowSize(window, &believed_width, &believed_height);
  // Refused only when the real size stayed and SDL's differs: 640x400 before and after, with SDL
  // at 1920x1080. A window already desktop-sized passes as fullscreen.
  if (!fullscreen && known && x11->Size(&now_width, &now_height) && now_width == width &&
      now_height == height && (believed_width != width || believed_height != height)) {
    // Fullscreen is left first, so the size goes to an ordinary window.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, width, height);
  }
}

}  // namespace letrdril
