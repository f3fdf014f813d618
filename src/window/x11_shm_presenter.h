// The X11 shared-memory presenter: the window's pixels in X shared memory,
// sent to the window by the program itself: the changed rectangle with XShmPutImage, and Xlib's
// buffer written out. SDL's own present of its window surface waits for the server's reply after
// every frame (XSync), and reading that reply reads the connection twice more and finds nothing;
// XFlush, too, reads after it writes. Here no reply is awaited and nothing is read unless the write
// found something, so an idle blink is one write and no read. The functions come from the libX11,
// libXext and libxcb that SDL has loaded. Create gives nullptr, and SDL's
// presenter is used, unless the server is on this machine, shares
// memory with this process and keeps 32-bit pixels as 0xRRGGBB.
#pragma once

#include <cstdint>
#include <memory>

#include "window/presenter.h"
#include "window/x11_window.h"

namespace letrdril {

class X11ShmPresenter : public Presenter {
 public:
  static std::unique_ptr<X11ShmPresenter> Create(X11Window& window);
  ~X11ShmPresenter() override;
  X11ShmPresenter(const X11ShmPresenter&) = delete;
  X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

  bool Resize() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  std::uint32_t* BeginFrame(int* pitch) override;
  // Sends the rectangle to the window; returns without waiting for the server.
  void EndFrame(std::span<const PixelRect> written) override;
  std::vector<std::uint32_t> ReadBack() override;

 private:
  struct Segment;
  explicit X11ShmPresenter(X11Window& window);
  bool Resize(int width, int height);
  void Release();

  X11Window& window_;
  void* visual_ = nullptr;
  int depth_ = 0;
  void* gc_ = nullptr;
  std::unique_ptr<Segment> segment_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace letrdril
