// The 720x400 text screen scaled to a window or canvas of any size, sharp:
// each output pixel takes the source pixel it lies in, and only a pixel whose
// centre lies close to an edge between two source pixels blends the two. How
// close is set by the scale s in each direction: within (s - 1) / 2 of the
// edge, at most half a pixel (plain linear below 1x). So an edge blends over
// at most one output pixel at any size, and every source pixel keeps at least
// one pure output pixel from 1x up (its middle), as a one-pixel stroke of a
// letter or a double line needs; at whole scales the copy is exact. The
// picture keeps the PC monitor's 4:3 shape (its pixels 20:27), or square
// pixels at a whole scale when asked. Only the part of the output that a
// changed source rectangle reaches is computed again. Pure C++.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixels/text_pixels.h"

namespace letrdril {

// Where the screen goes in an output of a given size, and the whole-number
// part of its scale in each direction.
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
  // The same from a source drawn a row at a time (TextPixels without a
  // picture of its own).
  PixelRect Scale(TextPixels& source, const PixelRect& changed, std::uint32_t* output, int pitch,
                  bool whole = false) const;
  // Each of `runs` (TextPixels::drawn_runs) scaled on its own: only the
  // output their cells reach, not the box around them (a blink's blocks and
  // name, not the whole glyph's block). The output rectangles written, none
  // empty, go to `written`, which is cleared first.
  void ScaleRuns(TextPixels& source, std::span<const PixelRect> runs, std::uint32_t* output,
                 int pitch, std::vector<PixelRect>& written) const;

 private:
  // One output column or row: the two source pixels it blends and the
  // weight of the second, 0 to 256.
  struct Tap {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t weight = 0;
  };
  static std::vector<Tap> Taps(int source, int output);
  template <typename RowOf>
  PixelRect ScaleRows(RowOf row_of, const PixelRect& changed, std::uint32_t* output, int pitch,
                      bool whole) const;
  // The output span [begin, end) of taps that touch source [from, to).
  static void Reach(const std::vector<Tap>& taps, int from, int to, int* begin, int* end);

  int output_width_ = 0, output_height_ = 0;
  ScreenPlacement placement_;
  std::vector<Tap> columns_, rows_;
};

}  // namespace letrdril
