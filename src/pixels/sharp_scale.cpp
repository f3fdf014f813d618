// SharpScaler: per-axis tables of which source pixels each output pixel
// takes (and how much of a neighbour near an edge), and the blend of up to
// four source pixels for each output pixel.
#include "pixels/sharp_scale.h"

#include <algorithm>

namespace letrdril {
namespace {

std::uint32_t Blend(std::uint32_t a, std::uint32_t b, unsigned weight) {
  if (weight == 0 || a == b) return a;
  const unsigned keep = 256 - weight;
  const std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

ScreenPlacement PlaceScreen(int output_width, int output_height, bool square_pixels) {
  const int width = std::max(output_width, 1), height = std::max(output_height, 1);
  ScreenPlacement place;
  if (square_pixels) {
    const int scale = std::min(width / kScreenPixelWidth, height / kScreenPixelHeight);
    if (scale >= 1) {
      place.width = kScreenPixelWidth * scale;
      place.height = kScreenPixelHeight * scale;
    } else {
      place.width = std::min(width, height * kScreenPixelWidth / kScreenPixelHeight);
      place.height = place.width * kScreenPixelHeight / kScreenPixelWidth;
    }
  } else {
    place.width = std::min(width, height * 4 / 3);
    place.height = place.width * 3 / 4;
  }
  place.width = std::max(place.width, 1);
  place.height = std::max(place.height, 1);
  place.x = (width - place.width) / 2;
  place.y = (height - place.height) / 2;
  place.integer_x = std::max(1, place.width / kScreenPixelWidth);
  place.integer_y = std::max(1, place.height / kScreenPixelHeight);
  return place;
}

std::vector<SharpScaler::Tap> SharpScaler::Taps(int source, int output) {
  // In units of 1 / (2 * source) output pixels, so that all is whole: the
  // output pixel u has its centre at (2u + 1) * source, source pixel r spans
  // 2r * output to 2(r + 1) * output, and the blend reaches `ramp` from an
  // edge: (s - 1) / 2 output pixels (s the scale), at most half a pixel, and
  // half a source pixel below 1x.
  const std::int64_t in = source, out = output;
  const std::int64_t ramp = out < in ? out : std::min(out - in, in);
  std::vector<Tap> taps(static_cast<std::size_t>(output));
  for (std::int64_t u = 0; u < out; ++u) {
    const std::int64_t centre = (2 * u + 1) * in;
    const std::int64_t r = std::min(centre / (2 * out), in - 1);
    const std::int64_t to_left = centre - 2 * r * out;         // from the edge before r
    const std::int64_t to_right = 2 * (r + 1) * out - centre;  // to the edge after r
    Tap& tap = taps[static_cast<std::size_t>(u)];
    tap.first = tap.second = static_cast<std::uint16_t>(r);
    const bool right = to_right < to_left;
    const std::int64_t distance = right ? to_right : to_left;
    const std::int64_t neighbour = right ? r + 1 : r - 1;
    if (distance >= ramp || neighbour < 0 || neighbour >= in) continue;
    // The neighbour's share: a half at the edge, none at the ramp's end.
    const auto share = static_cast<std::uint16_t>(((ramp - distance) * 256 + ramp) / (2 * ramp));
    if (share == 0) continue;
    if (right) {
      tap.second = static_cast<std::uint16_t>(neighbour);
      tap.weight = share;
    } else {
      tap.first = static_cast<std::uint16_t>(neighbour);
      tap.weight = static_cast<std::uint16_t>(256 - share);
    }
  }
  return taps;
}

void SharpScaler::Configure(int output_width, int output_height, const ScreenPlacement& placement) {
  output_width_ = output_width;
  output_height_ = output_height;
  placement_ = placement;
  columns_ = Taps(kScreenPixelWidth, placement.width);
  rows_ = Taps(kScreenPixelHeight, placement.height);
}

void SharpScaler::Reach(const std::vector<Tap>& taps, int from, int to, int* begin, int* end) {
  // Both source pixels of the taps only grow along the output.
  const auto first = std::partition_point(taps.begin(), taps.end(),
                                          [from](const Tap& tap) { return tap.second < from; });
  const auto last =
      std::partition_point(first, taps.end(), [to](const Tap& tap) { return tap.first < to; });
  *begin = static_cast<int>(first - taps.begin());
  *end = static_cast<int>(last - taps.begin());
}

PixelRect SharpScaler::Scale(std::span<const std::uint32_t> source, const PixelRect& changed,
                             std::uint32_t* output, int pitch, bool whole) const {
  const std::uint32_t* pixels = source.data();
  return ScaleRows(
      [pixels](int y, int, int) {
        return pixels + static_cast<std::ptrdiff_t>(y) * kScreenPixelWidth;
      },
      changed, output, pitch, whole);
}

PixelRect SharpScaler::Scale(TextPixels& source, const PixelRect& changed, std::uint32_t* output,
                             int pitch, bool whole) const {
  return ScaleRows([&source](int y, int from, int to) { return source.Row(y, from, to); }, changed,
                   output, pitch, whole);
}

void SharpScaler::ScaleRuns(TextPixels& source, std::span<const PixelRect> runs,
                            std::uint32_t* output, int pitch,
                            std::vector<PixelRect>& written) const {
  written.clear();
  for (const PixelRect& run : runs) {
    // Neighbouring runs may reach the same output pixels near their edges:
    // those are written twice, alike.
    const PixelRect rect = Scale(source, run, output, pitch);
    if (!rect.empty()) written.push_back(rect);
  }
}

template <typename RowOf>
PixelRect SharpScaler::ScaleRows(RowOf row_of, const PixelRect& changed, std::uint32_t* output,
                                 int pitch, bool whole) const {
  if (output_width_ <= 0 || output_height_ <= 0) return {};
  int x0 = 0, x1 = static_cast<int>(columns_.size()), y0 = 0, y1 = static_cast<int>(rows_.size());
  if (whole) {
    for (int y = 0; y < output_height_; ++y) {
      std::fill(output + static_cast<std::ptrdiff_t>(y) * pitch,
                output + static_cast<std::ptrdiff_t>(y) * pitch + output_width_, 0xFF000000u);
    }
  } else {
    if (changed.empty()) return {};
    Reach(columns_, changed.x, changed.x + changed.width, &x0, &x1);
    Reach(rows_, changed.y, changed.y + changed.height, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return {};
  }
  // The source columns the output columns take.
  const int from = columns_[static_cast<std::size_t>(x0)].first;
  const int to = columns_[static_cast<std::size_t>(x1 - 1)].second + 1;
  for (int v = y0; v < y1; ++v) {
    const Tap& row = rows_[static_cast<std::size_t>(v)];
    const std::uint32_t* top = row_of(row.first, from, to);
    const std::uint32_t* bottom = row_of(row.second, from, to);
    std::uint32_t* out =
        output + static_cast<std::ptrdiff_t>(placement_.y + v) * pitch + placement_.x;
    for (int u = x0; u < x1; ++u) {
      const Tap& column = columns_[static_cast<std::size_t>(u)];
      const std::uint32_t upper = Blend(top[column.first], top[column.second], column.weight);
      out[u] = row.weight == 0
                   ? upper
                   : Blend(upper, Blend(bottom[column.first], bottom[column.second], column.weight),
                           row.weight);
    }
  }
  if (whole) return {0, 0, output_width_, output_height_};
  return {placement_.x + x0, placement_.y + y0, x1 - x0, y1 - y0};
}

}  // namespace letrdril
