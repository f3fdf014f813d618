// The 720x400 text screen scaled to a window or canvas of any size, sharp:
// nearest neighbour up to the largest whole multiple in each direction, then
// linear the rest of the way, so pixels stay crisp and even at any size. The
// picture keeps the PC monitor's 4:3 shape (its pixels 20:27), or square
// pixels at a whole scale when asked. Only the part of the output that a
// changed source rectangle reaches is computed again. Pure C++.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixels/text_pixels.h"

namespace letrdril {

// Where the screen goes in an output of a given size, and its whole-number
// nearest-neighbour scale before the linear one.
struct ScreenPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  int integer_x = 1, integer_y = 1;
  bool operator==(const ScreenPlacement&) const = default;
};

// The picture centred in `output_width` x `output_height` pixels: as large
// as fits at 4:3, or, with square pixels, at the largest whole scale that
// fits (shrunk to fit when the output is smaller than 720x400).
ScreenPlacement PlaceScreen(int output_width, int output_height, bool square_pixels);

class SharpScaler {
 public:
  // The output's size and where the screen goes in it.
  void Configure(int output_width, int output_height, const ScreenPlacement& placement);

  // Writes the output pixels that `changed` (in source pixels) reaches, from
  // `source` (720x400, 0xAARRGGBB), into `output` (`pitch` pixels a row);
  // returns that output rectangle. With `whole`, the whole output is written,
  // the bars around the picture black.
  PixelRect Scale(std::span<const std::uint32_t> source, const PixelRect& changed,
                  std::uint32_t* output, int pitch, bool whole = false) const;

 private:
  // One output column or row: the two source pixels it blends and the
  // weight of the second, 0 to 256.
  struct Tap {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t weight = 0;
  };
  static std::vector<Tap> Taps(int source, int scale, int output);
  // The output span [begin, end) of taps that touch source [from, to).
  static void Reach(const std::vector<Tap>& taps, int from, int to, int* begin, int* end);

  int output_width_ = 0, output_height_ = 0;
  ScreenPlacement placement_;
  std::vector<Tap> columns_, rows_;
};

}  // namespace letrdril
