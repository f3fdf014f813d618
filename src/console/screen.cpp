// The writing rules of the text screen model.
#include "console/screen.h"

#include <algorithm>

namespace letrdril {

Screen::Screen() {
  cells_.fill(ScreenCell{32, 7});
}

void Screen::SetColourState(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
  // The unreduced pair is kept beside the packed byte: foreground 20 with background 15 packs to 4
  // + 112 + 128 = 244, from which 15 could not be read back.
  attribute_ = AttributeFor(foreground, background);
}

void Screen::MoveCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void Screen::BlankRows(int first, int last) {
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) cell(r, c) = ScreenCell{32, attribute_};
  }
}

void Screen::DrawText(const Text& text) {
  FitText(text);
  for (unsigned char code : text) DrawByte(code);
}

void Screen::FitText(const Text& text) {
  // At column 70 the room is 11, so a 12-byte text moves to a new row; at 81 it is 0. Control
  // codes count as bytes too.
  const int room = column_ > kScreenColumns ? 0 : kScreenColumns + 1 - column_;
  if (!text.empty() && static_cast<int>(text.size()) > room && column_ != 1) LineEnd();
}

void Screen::PutCharacter(std::uint8_t code) {
  // The wrap waits for the next character, so filling column 80 of row 24 does not scroll yet. It
  // must come before the write, since Index maps column 81 to the next row's first cell.
  if (column_ > kScreenColumns) LineEnd();
  cell(row_, column_) = ScreenCell{code, attribute_};
  ++column_;
  if (observer_) observer_->Drawn(code);
}

void Screen::LineEnd() {
  column_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
  } else {
    row_ = kWindowRows;  // row 25 moves up to 24, then the window scrolls
    ScrollWindow();
  }
  if (observer_) observer_->LineEnded();
}

void Screen::ScrollWindow() {
  // Copying forward suits this overlap because the target lies before the source. Cells 80 to 1919
  // move; row 25 starts at 1920 and stays.
  std::copy(cells_.begin() + kScreenColumns, cells_.begin() + kWindowRows * kScreenColumns,
            cells_.begin());
  BlankRows(kWindowRows, kWindowRows);
}

void Screen::ConsoleLineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // Read before the loop below blanks row 25. ConsoleWrite keeps the column within 1 to 80 here.
  const std::uint8_t attribute = cell(kScreenRows, column_).attribute;
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  for (int c = 1; c <= kScreenColumns; ++c) cell(kScreenRows, c) = ScreenCell{32, attribute};
}

void Screen::ConsoleWrite(std::string_view text) {
  row_ = std::clamp(row_, 1, kScreenRows);
  column_ = std::clamp(column_, 1, kScreenColumns);
  for (const char byte : text) {
    switch (byte) {
      case '\r':
        column_ = 1;
        break;
      case '\n':
        ConsoleLineFeed();
        break;
      default:
        cell(row_, column_).code = static_cast<std::uint8_t>(byte);
        // Unlike PutCharacter, this wraps at once, so a character in column 80 of row 25 scrolls
        // immediately.
        if (++column_ > kScreenColumns) {
          column_ = 1;
          ConsoleLineFeed();
        }
        break;
    }
  }
}

bool Screen::DrawByte(std::uint8_t code) {
  // A pending wrap counts as column 80, so code 29 then moves to 79.
  const int column = std::min(column_, kScreenColumns);
  switch (code) {
    case 7:
      return true;
    case 9:  // blanks, at least one, up to the next tab stop 9, 17, ..., 81
      // From column 5 this draws four blanks and stops at 9; from 81 the first blank wraps, and
      // the run ends at column 9 of the new row.
      do {
        PutCharacter(32);
      } while ((column_ - 1) % 8 != 0);
      return false;
    case 10:
    case 13:
      // Each code is a full line end, so a 13, 10 pair advances twice.
      LineEnd();
      return false;
    case 11:
      MoveCursor(1, 1);
      return false;
    case 12:
      BlankRows(1, kWindowRows);
      MoveCursor(1, 1);
      return false;
    case 28:  // right; past column 80 to the next row, but rows 24 and 25 stay at 80
      if (column < kScreenColumns) {
        column_ = column + 1;
      } else if (row_ < kWindowRows) {
        MoveCursor(row_ + 1, 1);
      } else {
        column_ = kScreenColumns;
      }
      return false;
    case 29:  // left; from column 1 to column 80 above, but rows 1 and 25 stay at 1
      if (column > 1) {
        column_ = column - 1;
      } else if (row_ > 1 && row_ < kScreenRows) {
        MoveCursor(row_ - 1, kScreenColumns);
      } else {
        column_ = 1;
      }
      return false;
    case 30:  // up, except on rows 1 and 25
      // The column is left alone, so a pending wrap survives the move.
      if (row_ > 1 && row_ < kScreenRows) --row_;
      return false;
    case 31:  // down, except on rows 24 and 25
      if (row_ < kWindowRows) ++row_;
      return false;
    default:
      PutCharacter(code);  // 0-6, 8, 14-27 and 32-255 are drawn as glyphs
      return false;
  }
}

}  // namespace letrdril
