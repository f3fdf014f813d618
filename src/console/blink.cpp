// Which screens blink visibly.
#include "console/blink.h"

#include <algorithm>

namespace letrdril {

bool HasBlinkingCells(const ScreenCells& cells) {
  return std::any_of(cells.begin(), cells.end(), BlinksVisibly);
}

}  // namespace letrdril
