// The PC colour text screen as a model: 25 rows of 80 cells, the colour
// state, the logical cursor with its pending wrap, and the writing rules
// (fit check, wrap, line end, scroll of rows 1 to 24, control codes).
// It knows nothing of terminals; a display renders it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace letrdril {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 never does

struct ScreenCell {
  std::uint8_t code = 32;      // code page 437
  std::uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  bool operator==(const ScreenCell&) const = default;
};

// The 80x25 cells, row by row.
using ScreenCells = std::array<ScreenCell, kScreenRows * kScreenColumns>;

// The codes whose glyph has no ink: they show nothing but their background.
constexpr bool ShowsBlank(std::uint8_t code) {
  return code == 32 || code == 0 || code == 255;
}

// The attribute made from an unreduced colour state: foreground 0 to 31
// (16 and up blink), background 0 to 15 (8 and up show as 0 to 7).
constexpr std::uint8_t AttributeFor(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground % 16) + 16 * (background % 8) +
                                   (foreground >= 16 ? 128 : 0));
}

// What the screen tells the world while it writes: every character and line
// end, for the printer copy. It never waits: the screen calls nothing that
// could (the bell of code 7 is reported by DrawByte, for the console to sound).
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void Drawn(std::uint8_t /*code*/) {}
  virtual void LineEnded() {}
};

class Screen {
 public:
  Screen();

  const ScreenCell& cell(int row, int column) const { return cells_[Index(row, column)]; }
  ScreenCell& cell(int row, int column) { return cells_[Index(row, column)]; }
  const ScreenCells& cells() const { return cells_; }

  int row() const { return row_; }
  int column() const { return column_; }  // 81 while a wrap is pending
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t attribute() const { return attribute_; }

  void set_observer(ScreenObserver* observer) { observer_ = observer; }

  // Colour state, stored unreduced; no range checks here.
  void SetColourState(int foreground, int background);
  // Moves the logical cursor; no range checks here (column may be 81).
  void MoveCursor(int row, int column);
  // Blanks rows first..last in the current attribute.
  void BlankRows(int first, int last);

  // Draws a text as PrintText does: the fit check, then each byte. A bell
  // in it is not sounded: for writers that have none (the console sounds
  // each as it comes, through FitText and DrawByte).
  void DrawText(const Text& text);
  // The fit check: a text longer than the room left on the row starts on a
  // new row, unless the cursor already stands at column 1.
  void FitText(const Text& text);
  // One byte: a character, or a control code's action. True for the bell
  // (code 7), which the screen leaves to the caller to sound, before the
  // bytes after it are drawn.
  bool DrawByte(std::uint8_t code);
  // Puts a character at the cursor (wrapping first if pending) and moves right.
  void PutCharacter(std::uint8_t code);
  // The line end: column 1 of the next row, scrolling on row 24; row 25 goes to 24.
  void LineEnd();
  // Rows 2 to 24 move up one; row 24 becomes blanks in the current attribute.
  void ScrollWindow();

  // The console output's writing, for the stop messages, outside the rules
  // above: each character lands at the cursor and keeps the colours of its
  // cell; after column 80 the cursor goes on at column 1 of the next row;
  // "\r" goes to column 1, "\n" one row down; a row below 25 scrolls the whole
  // screen up one. A pending wrap (column 81) writes at column 80. The
  // observer is not told.
  void ConsoleWrite(std::string_view text);

 private:
  static int Index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }
  // The console output's line feed: one row down, the whole screen scrolling
  // up from row 25, the new row blank in the colours of the cell left there.
  void ConsoleLineFeed();

  ScreenCells cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace letrdril
