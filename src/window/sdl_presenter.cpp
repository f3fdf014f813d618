// SdlPresenter: the window surface, its staging buffer, and its present.
#include "window/sdl_presenter.h"

#include <SDL.h>

#include <vector>

namespace letrdril {

// Gives the caller memory to draw a frame in and passes the changed parts on to the window. Resize
// must succeed before the first frame and run again after each change of window size, since it
// fetches the surface the other calls use. BeginFrame then hands out the surface's own pixels or
// the staging buffer, and EndFrame copies staged rectangles across and sends them.
SdlPresenter::~SdlPresenter() {
  FreeStaging();
}

void SdlPresenter::FreeStaging() {
  // SDL does not own pixels passed in from outside, so the surface goes first and the vector's
  // memory after it.
  if (staging_) SDL_FreeSurface(staging_);
  staging_ = nullptr;
  staging_pixels_.clear();
}

bool SdlPresenter::Resize() {
  FreeStaging();
  width_ = height_ = 0;
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  width_ = surface_->w;
  height_ = surface_->h;
  const Uint32 format = surface_->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
    staging_pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    staging_ = SDL_CreateRGBSurfaceWithFormatFrom(staging_pixels_.data(), width_, height_, 32,
                                                  width_ * 4, SDL_PIXELFORMAT_ARGB8888);
  }
  return true;
}

// The pitch counts pixels, not bytes: a surface row of 2560 bytes gives 640. Null means there is
// no surface to draw on.
std::uint32_t* SdlPresenter::BeginFrame(int* pitch) {
  if (!surface_) return nullptr;
  if (staging_) {
    *pitch = width_;
    return staging_pixels_.data();
  }
  locked_ = SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) == 0;
  *pitch = surface_->pitch / 4;
  return static_cast<std::uint32_t*>(surface_->pixels);
}

void SdlPresenter::EndFrame(std::span<const PixelRect> written) {
  if (locked_) SDL_UnlockSurface(surface_);
  locked_ = false;
  if (written.empty()) return;
  std::vector<SDL_Rect> areas;
  areas.reserve(written.size());
  for (const PixelRect& rect : written) {
    SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
    if (staging_) {
      // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it
      // gets a copy and area stays as it was.
      SDL_Rect to = area;
      SDL_BlitSurface(staging_, &area, surface_, &to);
    }
    areas.push_back(area);
  }
  SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
}

std::vector<std::uint32_t> SdlPresenter::ReadBack() {
  std::vector<std::uint32_t> pixels;
  if (!surface_) return pixels;
  pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  SDL_ConvertPixels(width_, height_, surface_->format->format, surface_->pixels, surface_->pitch,
                    SDL_PIXELFORMAT_ARGB8888, pixels.data(), width_ * 4);
  // Clears the top byte, so 0xFF112233 comes back as 0x00112233 whatever alpha the conversion
  // filled in.
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace letrdril
