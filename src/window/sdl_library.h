// SDL2 is loaded only when the window or its sound is wanted: the program is
// not linked against it, so a drill in the terminal never maps its fifty
// libraries (a tenth of its start-up time). The SDL functions the window
// calls are defined in sdl_library.cpp and forward to the library's own.
#pragma once

#include <string>

struct SDL_Window;

namespace letrdril {

// Loads libSDL2 the first time it is asked for (thread-safe); false, with
// the reason, when it cannot be had. Until it is loaded, the forwarding
// functions fail as SDL's own do when SDL is not initialised.
bool LoadSdl(std::string* error = nullptr);

// The window's size in pixels (SDL_GetWindowSizeInPixels, from SDL 2.26 on;
// before it the size SDL_GetWindowSize gives).
void WindowSizeInPixels(SDL_Window* window, int* width, int* height);

}  // namespace letrdril
