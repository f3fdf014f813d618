// Which screens blink visibly.
#include "console/blink.h"

#include <algorithm>

namespace letrdril {

bool HasBlinkingCells(const ScreenCells& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const ScreenCell& cell) {
    return (cell.attribute & 0x80) != 0 && !ShowsBlank(cell.code) &&
           (cell.attribute & 0x0F) != ((cell.attribute >> 4) & 0x07);
  });
}

}  // namespace letrdril
