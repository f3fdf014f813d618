// Reading a 720x400 picture of the text screen back as cells: the pixels
// every cell must have for its code, colours, blink phase and cursor, as the
// font and the 9th-column rule make them. Used for pictures drawn in memory
// and for those read back from a renderer or a screenshot.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/ports.h"
#include "console/screen.h"

namespace letrdril::testing {

// One pixel of the picture as 0xRRGGBB, x 0 to 719, y 0 to 399.
using PixelReader = std::function<std::uint32_t(int x, int y)>;

struct ExpectedCell {
  ScreenCell cell;
  bool blink_shown = true;
  std::optional<CursorShape> cursor;  // the cursor drawn in this cell
};

// The colour (0xRRGGBB) the cell's pixel (x 0 to 8, line 0 to 15) must have.
std::uint32_t ExpectedPixel(const ExpectedCell& expected, int x, int line);

// Empty when the cell at (row, column) shows `expected`; otherwise where and
// how it differs first.
std::string CellMismatch(const PixelReader& pixel, int row, int column,
                         const ExpectedCell& expected);

// Every cell of `cells` (blinking ones in the given phase, the cursor where
// `cursor` shows it); the first few mismatches, empty when all match.
std::string ScreenMismatches(const PixelReader& pixel,
                             const std::array<ScreenCell, kScreenRows * kScreenColumns>& cells,
                             const CursorView& cursor, bool blink_shown = true);

}  // namespace letrdril::testing

namespace letrdril::testing {

// Like ScreenMismatches, for a picture taken at an unknown moment: each cell
// may show either blink phase, and the cursor's cell either cursor phase.
std::string AnyPhaseMismatches(const PixelReader& pixel,
                               const std::array<ScreenCell, kScreenRows * kScreenColumns>& cells,
                               const CursorView& cursor);

}  // namespace letrdril::testing
