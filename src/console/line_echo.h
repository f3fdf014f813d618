// Shows the line being edited on the screen model: from the anchor (the
// cursor after the input mark), in the current attribute, wrapping past
// column 80 onto the next rows and scrolling rows 1 to 24 when the line or
// the edit position passes row 24 (the anchor moves up with the scroll).
// Cells freed when the line gets shorter are blanked; every byte, control
// codes included, is stored as it is and shows as its glyph.
#pragma once

#include <cstddef>
#include <vector>

#include "console/screen.h"
#include "console/text.h"

namespace letrdril {

struct ScreenPosition {
  int row = 1;
  int column = 1;
  bool operator==(const ScreenPosition&) const = default;
};

class LineEcho {
 public:
  // The line starts at the screen's cursor (column 81: at the next row).
  explicit LineEcho(Screen& screen);

  // Draws `line`, blanks the cells it no longer covers, and puts the model
  // cursor where the character at `position` stands (or would stand).
  void Show(const Text& line, std::size_t position);

  // Where the character at `index` of the line stands on the screen now.
  ScreenPosition PositionOf(std::size_t index);

 private:
  // Makes the line's rows reach `count`, scrolling the window as needed.
  void ReachRows(std::size_t count);

  Screen& screen_;
  int anchor_offset_;      // cells before the first character on its row: 0 to 80
  std::vector<int> rows_;  // the screen row of each row the line has reached
  std::size_t shown_ = 0;  // characters on the screen after the last Show
};

}  // namespace letrdril
