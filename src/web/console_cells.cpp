// ConsoleCells: the system console's writing over the cells.
#include "web/console_cells.h"

#include <algorithm>

namespace letrdril {

void ConsoleCells::Start(const Cells& cells, int row, int column) {
  cells_ = cells;
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
}

void ConsoleCells::LineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // The whole screen scrolls; the new last row takes the attribute of the
  // cell the cursor stood on.
  const std::uint8_t attribute = At(row_, column_).attribute;
  std::move(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), ScreenCell{32, attribute});
}

void ConsoleCells::Write(std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\r':
        column_ = 1;
        break;
      case '\n':
        LineFeed();
        break;
      case '\a':
        break;
      default:
        At(row_, column_).code = static_cast<std::uint8_t>(c);
        if (++column_ > kScreenColumns) {
          column_ = 1;
          LineFeed();
        }
    }
  }
}

}  // namespace letrdril
