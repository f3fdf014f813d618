// The echo of the line input on the screen model.
#include "console/line_echo.h"

#include <algorithm>

namespace letrdril {

LineEcho::LineEcho(Screen& screen)
    : screen_(screen), anchor_offset_(screen.column() - 1), rows_{screen.row()} {}

void LineEcho::ReachRows(std::size_t count) {
  while (rows_.size() < count) {
    // The next row as a line end finds it: below, or row 24 after a scroll
    // (from row 25 too, which itself never moves).
    const int last = rows_.back();
    if (last < kWindowRows) {
      rows_.push_back(last + 1);
      continue;
    }
    screen_.ScrollWindow();
    for (int& row : rows_) {
      if (row <= kWindowRows) --row;
    }
    rows_.push_back(kWindowRows);
  }
}

ScreenPosition LineEcho::PositionOf(std::size_t index) {
  const std::size_t offset = static_cast<std::size_t>(anchor_offset_) + index;
  ReachRows(offset / kScreenColumns + 1);
  return {rows_[offset / kScreenColumns], static_cast<int>(offset % kScreenColumns) + 1};
}

void LineEcho::Show(const Text& line, std::size_t position) {
  // Reach the furthest row first, so a scroll happens before any drawing.
  PositionOf(std::max(position, line.empty() ? 0 : line.size() - 1));
  const std::uint8_t attribute = screen_.attribute();
  const std::size_t covered = std::max(line.size(), shown_);
  for (std::size_t i = 0; i < covered; ++i) {
    const ScreenPosition at = PositionOf(i);
    if (at.row < 1) continue;  // scrolled off the top
    const std::uint8_t code = i < line.size() ? static_cast<std::uint8_t>(line[i]) : 32;
    screen_.cell(at.row, at.column) = ScreenCell{code, attribute};
  }
  shown_ = line.size();
  const ScreenPosition cursor = PositionOf(position);
  screen_.MoveCursor(std::max(cursor.row, 1), cursor.column);
}

}  // namespace letrdril
