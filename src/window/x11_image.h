// The window's pixels in X shared memory, sent to the window by the program
// itself: the changed rectangle with XShmPutImage, and Xlib's buffer written
// out. SDL's own present of its window surface waits for the server's reply
// after every frame (XSync), and reading that reply reads the connection
// twice more and finds nothing; XFlush, too, reads after it writes. Here no
// reply is awaited and nothing is read unless the write found something, so
// an idle blink is one write and no read. The functions come from the libX11,
// libXext and libxcb that SDL has loaded. Create gives nullptr, and SDL's
// window surface is used, unless the server is on this machine, shares
// memory with this process and keeps 32-bit pixels as 0xRRGGBB.
#pragma once

#include <cstdint>
#include <memory>

#include "window/x11_window.h"

namespace letrdril {

class X11Image {
 public:
  static std::unique_ptr<X11Image> Create(X11Window& window);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Pixels for a window of `width` x `height` (new ones when the size
  // changed, their contents undefined); false when they cannot be had.
  bool Resize(int width, int height);
  std::uint32_t* pixels() const;
  int pitch() const;  // in pixels
  // Sends the rectangle to the window; returns without waiting for the server.
  void Present(int x, int y, int width, int height);

 private:
  struct Segment;
  explicit X11Image(X11Window& window);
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
