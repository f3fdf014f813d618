// The display renderer: a pure function from a frame of the screen model to
// the bytes that bring a terminal up to date. It remembers what it sent, so a
// frame costs only the cells that changed, a colour change only where the
// colour changes, and the cursor only when it moves or changes shape.
//
// The 80x25 screen is drawn at the top-left of the terminal, autowrap off.
// A terminal smaller than 80x24 gets a one-line notice instead, and under it
// the stop messages once there are any; one of 80x24 shows 24 rows, scrolled
// so that the row in focus (the cursor's) is in sight.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/ports.h"
#include "console/screen.h"
#include "terminal/charset_glyphs.h"
#include "terminal/palette.h"

namespace letrdril {

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool operator==(const TerminalSize&) const = default;
};

struct RenderFrame {
  const ScreenCells* cells = nullptr;
  CursorView cursor;
  int focus_row = 1;          // kept in sight on a 24-row terminal (the cursor's row)
  bool blink_visible = true;  // the phase of blinking cells: shown or hidden
};

// The notice shown on a terminal too small for the screen.
std::string SmallTerminalNotice(TerminalSize size);

// True when a terminal of this size shows the screen (80x24 or larger).
constexpr bool ShowsScreen(TerminalSize size) {
  return size.columns >= kScreenColumns && size.rows >= kWindowRows;
}

// Whether the terminal named by TERM (with TMUX set inside tmux) fills
// erased cells with the current background colour.
bool TerminalErasesInBackground(const char* term, const char* tmux);

class Renderer {
 public:
  // `erase_keeps_background`: the terminal fills erased cells with the
  // current background colour, so runs of blanks can be erased in place.
  explicit Renderer(ColourMode mode, bool erase_keeps_background = false)
      : mode_(mode), erase_keeps_background_(erase_keeps_background) {
    Invalidate();
  }

  // Appends the bytes that take the terminal from what was sent so far to
  // `frame` on a terminal of `size`. Appends nothing when nothing changed.
  void Render(const RenderFrame& frame, TerminalSize size, std::string& out);

  // The terminal's contents are unknown (start, resize, continue after a
  // stop): the next Render clears it and paints everything.
  void Invalidate();

  // After the last frame: the real cursor to screen position (row, column)
  // with plain attributes and autowrap on, for text written by others.
  // What the terminal then shows of the cursor and colours is unknown.
  void HandOver(int row, int column, TerminalSize size, std::string& out);
  // True while the size notice stands in place of the screen.
  bool notice_shown() const { return notice_shown_; }

  ColourMode colour_mode() const { return mode_; }

  // What the terminal can show (UTF-8 until told otherwise); repaints all.
  void set_charset(Charset charset) {
    charset_ = charset;
    Invalidate();
  }
  // The stop messages written so far (code page 437, "\r\n" line ends): a
  // terminal too small for the screen shows them under its notice.
  void set_stop_text(std::string_view text) { stop_text_ = text; }
  // Whether the cursor's shape may be changed (DECSCUSR); off, the cursor
  // keeps the terminal's own style.
  void set_cursor_shapes(bool on) {
    cursor_shapes_ = on;
    cursor_shape_ = -1;
  }

 private:
  // A cell as it was sent: the character shown and its two colours.
  struct Shown {
    std::uint8_t code = 0;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool valid = false;
    bool operator==(const Shown&) const = default;
  };

  static Shown Appearance(const ScreenCell& cell, bool blink_visible);
  void RenderNotice(const RenderFrame& frame, TerminalSize size, std::string& out);
  void MoveTo(int terminal_row, int column, std::string& out);
  std::string ColumnMove(int terminal_row, int from, int to) const;
  void SetColours(const Shown& cell, std::string& out);
  void HideCursor(std::string& out);
  void PlaceCursor(const RenderFrame& frame, std::string& out);
  bool IsTypedRun(const RenderFrame& frame, TerminalSize size) const;
  int BlankRunEnd(const RenderFrame& frame, int row, int column, std::uint8_t background) const;

  // Blanks in a row worth an erase: shorter runs cost less written out.
  static constexpr int kEraseRunMinimum = 6;
  int TopRowFor(const RenderFrame& frame, TerminalSize size) const;

  ColourMode mode_;
  bool erase_keeps_background_;
  Charset charset_ = Charset::kUtf8;
  bool cursor_shapes_ = true;
  std::string stop_text_;
  std::string notice_text_;     // the stop messages the notice shows
  bool notice_cursor_ = false;  // the cursor shown after them
  int notice_end_row_ = 1;      // the last row the notice wrote, and its length
  int notice_end_length_ = 0;
  std::array<Shown, kScreenRows * kScreenColumns> shown_{};
  bool full_repaint_ = true;
  bool notice_shown_ = false;
  TerminalSize size_;  // the size the last frame was drawn for
  int top_row_ = 1;    // the screen row shown on the terminal's first row
  int at_row_ = 0;     // the terminal cursor (terminal rows), 0 when unknown
  int at_column_ = 0;
  int foreground_ = -1;  // the SGR colours in force, -1 when unknown
  int background_ = -1;
  int cursor_visible_ = -1;  // as sent: 0 hidden, 1 shown, -1 unknown
  int cursor_shape_ = -1;    // the DECSCUSR number sent, -1 unknown
  bool autowrap_on_ = true;  // turned back on by HandOver
};

}  // namespace letrdril
