// The SDL presenter: SDL's window surface, written directly when its pixels
// are 32-bit RGB and through a staging buffer of that format otherwise; the
// changed rectangle is sent with SDL_UpdateWindowSurfaceRects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "window/presenter.h"

struct SDL_Window;
struct SDL_Surface;

namespace letrdril {

class SdlPresenter : public Presenter {
 public:
  explicit SdlPresenter(SDL_Window* window) : window_(window) {}
  ~SdlPresenter() override;
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  bool Resize() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::uint32_t* BeginFrame(int* pitch) override;
  void EndFrame(std::span<const PixelRect> written) override;
  std::vector<std::uint32_t> ReadBack() override;

 private:
  void FreeStaging();

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // SDL's, valid until the next resize
  int width_ = 0;
  int height_ = 0;
  // Where the picture is written when the surface is not 32-bit RGB.
  SDL_Surface* staging_ = nullptr;
  std::vector<std::uint32_t> staging_pixels_;
  bool locked_ = false;
};

}  // namespace letrdril
