// The console output of the stop messages on a drawn screen: plain
// characters at the system cursor, the cells keeping their colours, a
// carriage return to column 1, a line feed down one row, and on the last row
// a scroll of the whole screen. Pure C++, for front-ends that draw the cells
// themselves (the page has no terminal to write to).
#pragma once

#include <array>
#include <string_view>

#include "console/screen.h"

namespace letrdril {

class ConsoleCells {
 public:
  using Cells = std::array<ScreenCell, kScreenRows * kScreenColumns>;

  // The screen as the console left it, and the system cursor at (row, column).
  void Start(const Cells& cells, int row, int column);
  // Writes ASCII text and "\r\n" line ends at the system cursor.
  void Write(std::string_view text);

  const Cells& cells() const { return cells_; }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  ScreenCell& At(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
  }
  void LineFeed();

  Cells cells_{};
  int row_ = 1;
  int column_ = 1;
};

}  // namespace letrdril
