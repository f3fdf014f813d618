// SdlWindow: SDL's hints and video, the display check, the window and its icon.
#include "window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "font/font8x16.h"
#include "pixels/text_pixels.h"
#include "window/sdl_library.h"

namespace letrdril {
namespace {

// Room left on the desktop around the first window (title bar, borders).
constexpr int kDesktopMargin = 40;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The window's icon: the letter A of the font, blue on light grey, doubled.
SDL_Surface* MakeIcon() {
  constexpr int kSize = 32;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return nullptr;
  const PackedPalette palette = ArgbPalette();
  auto* pixels = static_cast<std::uint32_t*>(icon->pixels);
  const int pitch = icon->pitch / 4;
  const auto glyph = GlyphRows('A');
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int gx = (x - 8) / 2, gy = y / 2;
      const bool on = x >= 8 && gx < 8 && ((glyph[static_cast<std::size_t>(gy)] >> (7 - gx)) & 1u);
      pixels[y * pitch + x] = on ? palette[1] : palette[7];
    }
  }
  return icon;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(bool square_pixels, std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = "cannot open a window: " + why;
    return nullptr;
  };
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "letrdril");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The picture is scaled here and only changed rectangles are sent: the
  // window system's own framebuffer (shared memory on X11) does that best;
  // a GL texture would take the whole window every frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("SDL_VIDEODRIVER")) {
    return fail("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  std::string why;
  if (!LoadSdl(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  std::unique_ptr<SdlWindow> window(new SdlWindow);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  window->started_ = true;
  // With no display SDL falls back to drivers that show nothing; those only
  // when asked for by name (SDL_VIDEODRIVER, as the tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const std::string_view name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
    return fail("the display cannot be reached");
  }
  // SDL's window surface on Wayland is a GL texture, allowed there only for
  // when the Wayland presenter cannot be had.
  if (name == "wayland") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");

  // The first size: the largest whole multiple of the picture that fits the desktop.
  const int base_width = kScreenPixelWidth;
  const int base_height = square_pixels ? kScreenPixelHeight : kScreenPixelWidth * 3 / 4;
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const int scale = std::max(1, std::min((desktop.w - kDesktopMargin) / base_width,
                                         (desktop.h - kDesktopMargin) / base_height));
  window->window_ = SDL_CreateWindow("letrdril", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     base_width * scale, base_height * scale,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window->window_) return fail(SDL_GetError());
  SDL_SetWindowMinimumSize(window->window_, base_width / 2, base_height / 2);
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(window->window_, icon);
    SDL_FreeSurface(icon);
  }
  return window;
}

SdlWindow::~SdlWindow() {
  if (window_) SDL_DestroyWindow(window_);
  if (started_) SDL_Quit();
}

}  // namespace letrdril
