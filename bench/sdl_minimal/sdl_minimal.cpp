// The yardstick of the window benchmarks: the least an SDL2 program does to
// show something. It opens a window of the drill's first size, fills its
// pixels (the window surface, as the drill draws) and presents that one
// frame, prints the monotonic clock (ns) just after, and exits; with
// --wait, it then waits for events until the window is closed (the floor of
// the idle and memory figures). On Wayland the surface is SDL's GL texture,
// its only one there.
#include <SDL.h>
#include <time.h>

#include <cstdio>

int main(int argc, char** argv) {
  const bool wait = argc > 1 && SDL_strcmp(argv[1], "--wait") == 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // SDL's only window surface on Wayland is a GL texture.
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
  }
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const int scale = SDL_max(1, SDL_min((desktop.w - 40) / 720, (desktop.h - 40) / 540));
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        720 * scale, 540 * scale, SDL_WINDOW_RESIZABLE);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA));
  SDL_UpdateWindowSurface(window);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("present %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  SDL_Event event;
  while (wait && SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT) {
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
