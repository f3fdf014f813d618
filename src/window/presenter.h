// How the window's pixels reach the screen: a presenter gives the pixels the
// scaled picture is written into, at the window's size in pixels, and sends
// the rectangles that changed. One presenter per way of presenting: X11's
// shared memory (x11_shm_presenter.h), Wayland's shared-memory buffers
// (wayland_presenter.h) and SDL's window surface (sdl_presenter.h), which
// works on every video driver and is the fallback of the other two.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixels/pixel_rect.h"

namespace letrdril {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Pixels for the window at its size now (new ones after a resize, their
  // contents undefined); false when none can be had.
  virtual bool Resize() = 0;
  // The size of those pixels (0 x 0 until Resize succeeds).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The pixels to write a frame into (32 bits, 0x..RRGGBB), each row `pitch`
  // pixels apart, holding the frame last presented; nullptr when there are
  // none. Then EndFrame with the rectangles written (a blink's cells, not
  // the box around them), which may be none.
  virtual std::uint32_t* BeginFrame(int* pitch) = 0;
  virtual void EndFrame(std::span<const PixelRect> written) = 0;
  // The picture as presented, 0xRRGGBB per pixel, row after row.
  virtual std::vector<std::uint32_t> ReadBack() = 0;
};

}  // namespace letrdril
