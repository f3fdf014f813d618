// A rectangle of pixels: what a frame changed, or what was written of it.
#pragma once

namespace letrdril {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const PixelRect&) const = default;
};

}  // namespace letrdril
