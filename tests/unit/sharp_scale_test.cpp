// The sharp scale of the text screen: where the picture goes for a window
// size, exact copies at whole scales, and a changed cell scaled alone giving
// the same pixels as the whole picture scaled again.
#include "pixels/sharp_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace letrdril::testing {
namespace {

TEST(SharpScaleTest, PlacementForTheWindowSize) {
  struct Case {
    int width, height;
    bool square;
    ScreenPlacement placement;
  };
  // A placement is left, top, width, height and the whole scales across and down, which are at
  // least 1. At 4:3, 1600x1125 gives a width of 1125 * 4 / 3 = 1500 and margins of 50; 1500 / 720
  // and 1125 / 400 both round down to 2. With square pixels, 2200x1200 fits three times: 2160x1200
  // with margins of 20.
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

// Tests edit cells_ and then call Draw, which renders them into pixels_ and leaves in changed_ the
// area of that drawing alone. ScaleWhole uses a new scaler each time, so its result is a reference
// free of earlier state.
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

  ScreenCellArray cells_{};
  TextPixels pixels_;
  PixelRect changed_;
};

TEST_F(ScaledScreen, WholeScalesCopyEachPixelExactly) {
  // Since 7 is odd, any 256 cells in a row go through all 256 codes, and the attributes run
  // through all their values too. The casts wrap: cell 37 gets 259 - 256 = 3.
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    cells_[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                           static_cast<std::uint8_t>(i)};
  }
  Draw();
  const ScreenPlacement place = PlaceScreen(1440, 800, true);
  const std::vector<std::uint32_t> out = ScaleWhole(1440, 800, place);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1440; ++x) {
      // At scale 2 without margins each source pixel fills a 2x2 block: output 1439,799 comes from
      // 719,399.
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
    // The whole picture has to be in `out` first, as the later call writes only the changed part.
    scaler.Scale(pixels_.pixels(), {}, out.data(), width, true);

    cells_[12 * kScreenColumns + 40] = {'A', 0x1E};
    Draw();
    const PixelRect written = scaler.Scale(pixels_.pixels(), changed_, out.data(), width);
    // About the cell's own size, and a pixel or two of its neighbours'.
    EXPECT_LE(written.width, 9 * place.width / 720 + 4);
    // For 1600x1125 the limit is 16 * 1125 / 400 + 4 = 49 rows.
    EXPECT_LE(written.height, 16 * place.height / 400 + 4);
    EXPECT_EQ(out, ScaleWhole(width, height, place));
    // The cell is put back and drawn, so the next size starts from the uniform screen and again
    // has one changed cell.
    cells_[12 * kScreenColumns + 40] = {219, 0x71};
    Draw();
  }
}

}  // namespace
}  // namespace letrdril::testing
