// The sharp scale of the text screen: where the picture goes for a window
// size, exact copies at whole scales, a changed cell scaled alone giving the
// same pixels as the whole picture scaled again (a blink's runs of cells
// each alone, too), and at every size an edge
// blended over one output pixel at most, each source pixel keeping a pure one.
#include "pixels/sharp_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill_screens.h"

namespace letrdril::testing {
namespace {

TEST(SharpScaleTest, PlacementForTheWindowSize) {
  struct Case {
    int width, height;
    bool square;
    ScreenPlacement placement;
  };
  const Case cases[] = {
      {1440, 1080, false, {0, 0, 1440, 1080, 2, 2}},
      {1600, 1125, false, {50, 0, 1500, 1125, 2, 2}},
      {720, 540, false, {0, 0, 720, 540, 1, 1}},
      {400, 300, false, {0, 0, 400, 300, 1, 1}},  // smaller than the screen: shrunk
      {1440, 800, true, {0, 0, 1440, 800, 2, 2}},
      {1000, 1000, true, {140, 300, 720, 400, 1, 1}},
      {2200, 1200, true, {20, 0, 2160, 1200, 3, 3}},
      {540, 400, true, {0, 50, 540, 300, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceScreen(c.width, c.height, c.square), c.placement)
        << c.width << "x" << c.height << (c.square ? " square" : " 4:3");
  }
}

class ScaledScreen : public ::testing::Test {
 protected:
  void Draw() { changed_ = pixels_.Draw({&cells_, {}, true, true}); }
  std::vector<std::uint32_t> ScaleWhole(int width, int height, const ScreenPlacement& place) {
    SharpScaler scaler;
    scaler.Configure(width, height, place);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height));
    scaler.Scale(pixels_.pixels(), {}, out.data(), width, true);
    return out;
  }

  ScreenCells cells_{};
  TextPixels pixels_;
  PixelRect changed_;
};

TEST_F(ScaledScreen, WholeScalesCopyEachPixelExactly) {
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    cells_[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                           static_cast<std::uint8_t>(i)};
  }
  Draw();
  const ScreenPlacement place = PlaceScreen(1440, 800, true);
  const std::vector<std::uint32_t> out = ScaleWhole(1440, 800, place);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1440; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * 1440 + x)],
                pixels_.pixels()[static_cast<std::size_t>(y / 2 * 720 + x / 2)])
          << x << "," << y;
    }
  }
}

TEST_F(ScaledScreen, AChangedCellScaledAloneMatchesTheWholePicture) {
  cells_.fill({219, 0x71});
  Draw();
  for (const auto& [width, height] : {std::pair{1600, 1125}, std::pair{1000, 700}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const ScreenPlacement place = PlaceScreen(width, height, false);
    SharpScaler scaler;
    scaler.Configure(width, height, place);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height));
    scaler.Scale(pixels_.pixels(), {}, out.data(), width, true);

    cells_[12 * kScreenColumns + 40] = {'A', 0x1E};
    Draw();
    const PixelRect written = scaler.Scale(pixels_.pixels(), changed_, out.data(), width);
    // About the cell's own size, and a pixel or two of its neighbours'.
    EXPECT_LE(written.width, 9 * place.width / 720 + 4);
    EXPECT_LE(written.height, 16 * place.height / 400 + 4);
    EXPECT_EQ(out, ScaleWhole(width, height, place));
    cells_[12 * kScreenColumns + 40] = {219, 0x71};
    Draw();
  }
}

TEST_F(ScaledScreen, ABlinksRunsScaledAloneMatchTheWholePictureAndLeaveTheBoxAroundThem) {
  // M's screen at a 4:3 window of 1600x1200: its glyph and the name blink.
  std::vector<std::string> lines{"ann"};
  for (char letter = 'a'; letter <= 'l'; ++letter) lines.emplace_back(1, letter);
  cells_ = ScreensOfRun(lines).last.cells;
  Draw();
  const int width = 1600, height = 1200;
  const ScreenPlacement place = PlaceScreen(width, height, false);
  SharpScaler scaler;
  scaler.Configure(width, height, place);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height));
  scaler.Scale(pixels_.pixels(), {}, out.data(), width, true);
  std::vector<PixelRect> written;
  for (const bool shown : {false, true}) {
    changed_ = pixels_.Draw({&cells_, {}, shown, true});
    scaler.ScaleRuns(pixels_, pixels_.drawn_runs(), out.data(), width, written);
    EXPECT_EQ(out, ScaleWhole(width, height, place)) << "shown " << shown;
    // Each run's own output, a pixel or two of its neighbours' at most.
    ASSERT_EQ(written.size(), pixels_.drawn_runs().size());
    long area = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const PixelRect& run = pixels_.drawn_runs()[i];
      EXPECT_LE(written[i].width, run.width * place.width / 720 + 4);
      EXPECT_LE(written[i].height, run.height * place.height / 400 + 4);
      area += static_cast<long>(written[i].width) * written[i].height;
    }
    // The box around them, as the scale of the whole change writes it (the
    // same pixels again).
    const PixelRect box = scaler.Scale(pixels_.pixels(), changed_, out.data(), width);
    const long box_area = static_cast<long>(box.width) * box.height;
    EXPECT_LT(area * 4, box_area) << "the runs " << area << " pixels, the box " << box_area;
  }
}

}  // namespace
}  // namespace letrdril::testing

namespace letrdril::testing {
namespace {

// Along one direction of the output: the source pixel each output pixel
// shows purely, or -1 where it blends two. The source has one colour per
// column (or row) whose red is 0 or 255 by parity, so that any blend of two
// neighbours is neither; green and blue name the column.
std::vector<int> PureAlong(int width, int height, bool across) {
  const ScreenPlacement place = PlaceScreen(width, height, false);
  SharpScaler scaler;
  scaler.Configure(place.width, place.height, place);
  std::vector<std::uint32_t> source(static_cast<std::size_t>(kScreenPixelWidth) *
                                    kScreenPixelHeight);
  for (int y = 0; y < kScreenPixelHeight; ++y) {
    for (int x = 0; x < kScreenPixelWidth; ++x) {
      const auto i = static_cast<std::uint32_t>(across ? x : y);
      source[static_cast<std::size_t>(y * kScreenPixelWidth + x)] =
          0xFF000000u | ((i & 1) ? 0xFF0000u : 0u) | (i & 0xFFFFu);
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(place.width) *
                                 static_cast<std::size_t>(place.height));
  scaler.Scale(source, {}, out.data(), place.width, true);
  const int length = across ? place.width : place.height;
  std::vector<int> pure(static_cast<std::size_t>(length), -1);
  for (int u = 0; u < length; ++u) {
    const std::uint32_t p = out[static_cast<std::size_t>(across ? u : u * place.width)];
    const std::uint32_t red = (p >> 16) & 0xFF, i = p & 0xFFFF;
    if ((red == 0 || red == 255) && (red == 255) == ((i & 1) == 1)) {
      pure[static_cast<std::size_t>(u)] = static_cast<int>(i);
    }
  }
  return pure;
}

TEST(SharpScaleSlowTest, AnEdgeBlendsOverOnePixelAtMostAndEachPixelKeepsAPureOne) {
  // Between 1x and 2x (720x540 is 1 across, 1.35 down), whole scales, above
  // 2x, and below 1x (where only the first holds).
  const std::pair<int, int> sizes[] = {{720, 540},   {800, 600},   {1000, 750},  {1024, 768},
                                       {1440, 1080}, {1600, 1200}, {2000, 1500}, {2560, 1920},
                                       {3840, 2880}, {500, 375}};
  for (const auto& [width, height] : sizes) {
    for (const bool across : {true, false}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) +
                   (across ? " across" : " down"));
      const std::vector<int> pure = PureAlong(width, height, across);
      const int source = across ? kScreenPixelWidth : kScreenPixelHeight;
      const bool upscaled = static_cast<int>(pure.size()) >= source;
      int last = -1, blended = 0;
      std::vector<bool> seen(static_cast<std::size_t>(source), false);
      for (const int i : pure) {
        if (i < 0) {
          ++blended;
          continue;
        }
        // In order, with at most one blended pixel before each new one.
        ASSERT_GE(i, last);
        if (i != last) {
          EXPECT_LE(blended, 1) << "before source pixel " << i;
          if (upscaled) {
            EXPECT_LE(i, last + 1) << "source pixel " << last + 1 << " has no pure pixel";
          }
        }
        blended = 0;
        last = i;
        seen[static_cast<std::size_t>(i)] = true;
      }
      if (upscaled) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
      }
    }
  }
}

}  // namespace
}  // namespace letrdril::testing
