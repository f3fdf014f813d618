// The yardstick of the window benchmarks: the least an SDL2 program does to
// show something. It opens a window of the drill's first size, presents one
// cleared frame, prints the monotonic clock (ns) just after, and exits.
#include <SDL.h>
#include <time.h>

#include <cstdio>

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const int scale = SDL_max(1, SDL_min((desktop.w - 40) / 720, (desktop.h - 40) / 540));
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        720 * scale, 540 * scale, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("present %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
