// The display renderer: screen frames to terminal bytes, sending only what
// changed since the last frame.
#include "terminal/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/cp437.h"

namespace letrdril {
namespace {

constexpr std::uint8_t kAnyForeground = 0xFF;  // a blank shows no foreground

constexpr int Index(int row, int column) {
  return (row - 1) * kScreenColumns + (column - 1);
}

// DECSCUSR shapes: 3 blinking underline (overwrite), 1 blinking block (the
// closest a terminal offers to the PC's half-cell insert cursor).
constexpr int ShapeNumber(CursorShape shape) {
  return shape == CursorShape::kUnderline ? 3 : 1;
}

void AppendNumber(int value, std::string& out) {
  out += std::to_string(value);
}

// Splits the notice into lines no wider than `columns`, breaking at blanks.
std::vector<std::string> WrapWords(const std::string& text, int columns) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > columns) {
      lines.push_back(line);
      line.clear();
    }
    line += line.empty() ? word : " " + word;
    while (static_cast<int>(line.size()) > columns) {
      lines.push_back(line.substr(0, static_cast<std::size_t>(columns)));
      line.erase(0, static_cast<std::size_t>(columns));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string SmallTerminalNotice(TerminalSize size) {
  return "letrdril needs at least 80x24: this one is " + std::to_string(size.columns) + "x" +
         std::to_string(size.rows);
}

Renderer::Shown Renderer::Appearance(const ScreenCell& cell, bool blink_visible) {
  Shown shown;
  const bool hidden = (cell.attribute & 0x80) != 0 && !blink_visible;
  shown.code = hidden ? std::uint8_t{32} : cell.code;
  shown.foreground = ShowsBlank(shown.code) ? kAnyForeground : (cell.attribute & 0x0F);
  shown.background = (cell.attribute >> 4) & 0x07;
  shown.valid = true;
  return shown;
}

void Renderer::Invalidate() {
  full_repaint_ = true;
  for (Shown& shown : shown_) shown.valid = false;
  at_row_ = 0;
  foreground_ = background_ = -1;
  cursor_visible_ = cursor_shape_ = -1;
}

int Renderer::TopRowFor(const RenderFrame& frame, TerminalSize size) const {
  if (size.rows >= kScreenRows) return 1;
  return frame.focus_row > kWindowRows ? 2 : 1;
}

void Renderer::HideCursor(std::string& out) {
  if (cursor_visible_ == 0) return;
  out += "\x1b[?25l";
  cursor_visible_ = 0;
}

namespace {

std::string CursorSequence(int count, char final_byte) {
  std::string out = "\x1b[";
  if (count != 1) AppendNumber(count, out);
  out += final_byte;
  return out;
}

}  // namespace

// The bytes that move the cursor along its row from `from` to `to`.
std::string Renderer::ColumnMove(int terminal_row, int from, int to) const {
  if (to == from) return {};
  if (to < from) {
    const int back = from - to;
    return back <= 3 ? std::string(static_cast<std::size_t>(back), '\b')
                     : CursorSequence(back, 'D');
  }
  // A short gap: writing its cells again may be cheaper than a move, when
  // they are known and in the colours in force.
  std::string move = CursorSequence(to - from, 'C');
  if (to - from <= 4) {
    std::string again;
    for (int c = from; c < to; ++c) {
      const Shown& shown = shown_[Index(terminal_row + top_row_ - 1, c)];
      const bool usable = shown.valid && shown.background == background_ &&
                          (shown.foreground == kAnyForeground || shown.foreground == foreground_);
      if (!usable) return move;
      AppendGlyph(charset_, shown.code, again);
    }
    if (again.size() <= move.size()) return again;
  }
  return move;
}

void Renderer::MoveTo(int terminal_row, int column, std::string& out) {
  if (at_row_ == terminal_row && at_column_ == column) return;
  // The cheapest of: the absolute position; a move along the row; a move up
  // or down, then along; a carriage return, down, then along.
  std::string best = "\x1b[";
  if (terminal_row != 1 || column != 1) AppendNumber(terminal_row, best);
  if (column != 1) {
    best += ';';
    AppendNumber(column, best);
  }
  best += 'H';
  if (at_row_ != 0) {
    const int rows = terminal_row - at_row_;
    const std::string vertical =
        rows == 0 ? std::string() : CursorSequence(rows > 0 ? rows : -rows, rows > 0 ? 'B' : 'A');
    std::string along = vertical;
    along.append(ColumnMove(terminal_row, at_column_, column));
    if (along.size() < best.size()) best = along;
    // Raw output: a line feed only moves down, the carriage return goes to column 1.
    if (rows >= 0 && rows <= 2) {
      std::string from_start(1, '\r');
      from_start.append(static_cast<std::size_t>(rows), '\n');
      from_start.append(ColumnMove(terminal_row, 1, column));
      if (from_start.size() < best.size()) best = from_start;
    }
  }
  out += best;
  at_row_ = terminal_row;
  at_column_ = column;
}

void Renderer::SetColours(const Shown& cell, std::string& out) {
  std::string parameters;
  if (cell.foreground != kAnyForeground && cell.foreground != foreground_) {
    AppendForegroundParameters(mode_, cell.foreground, parameters);
    foreground_ = cell.foreground;
  }
  if (cell.background != background_) {
    if (!parameters.empty()) parameters += ';';
    AppendBackgroundParameters(mode_, cell.background, parameters);
    background_ = cell.background;
  }
  if (parameters.empty()) return;
  out += "\x1b[";
  out += parameters;
  out += 'm';
}

void Renderer::PlaceCursor(const RenderFrame& frame, std::string& out) {
  const int terminal_row = frame.cursor.row - top_row_ + 1;
  const int visible_rows = std::min(size_.rows, kScreenRows);
  if (!frame.cursor.visible || terminal_row < 1 || terminal_row > visible_rows) {
    HideCursor(out);
    return;
  }
  MoveTo(terminal_row, std::clamp(frame.cursor.column, 1, kScreenColumns), out);
  const int shape = ShapeNumber(frame.cursor.shape);
  if (cursor_shapes_ && shape != cursor_shape_) {
    out += "\x1b[";
    AppendNumber(shape, out);
    out += " q";
    cursor_shape_ = shape;
  }
  if (cursor_visible_ != 1) {
    out += "\x1b[?25h";
    cursor_visible_ = 1;
  }
}

void Renderer::RenderNotice(const RenderFrame& frame, TerminalSize size, std::string& out) {
  Invalidate();
  out += "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  const int columns = std::max(size.columns, 1);
  std::vector<std::string> lines = WrapWords(SmallTerminalNotice(size), columns);
  // The stop messages under it, a blank row between, each line cut to the
  // width; the rows at the end are kept when they do not all fit.
  notice_text_ = stop_text_;
  if (!notice_text_.empty()) {
    lines.emplace_back();
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = notice_text_.find("\r\n", start);
      std::string line;
      for (const char c :
           notice_text_.substr(start, end == std::string::npos ? end : end - start)) {
        AppendGlyph(charset_ == Charset::kUtf8 ? Charset::kAscii : charset_,
                    static_cast<std::uint8_t>(c), line);
      }
      do {
        lines.push_back(line.substr(0, static_cast<std::size_t>(columns)));
        line.erase(0, std::min(line.size(), static_cast<std::size_t>(columns)));
      } while (!line.empty());
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  const int rows = std::max(size.rows, 1);
  const std::size_t first = lines.size() > static_cast<std::size_t>(rows)
                                ? lines.size() - static_cast<std::size_t>(rows)
                                : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    out += "\x1b[";
    AppendNumber(static_cast<int>(i - first) + 1, out);
    out += 'H';
    out += lines[i];
  }
  notice_end_row_ = static_cast<int>(lines.size() - first);
  notice_end_length_ = static_cast<int>(lines.back().size());
  // The cursor after the last message while the key wait waits.
  notice_cursor_ = frame.cursor.visible && !notice_text_.empty();
  if (notice_cursor_) {
    out += "\x1b[";
    AppendNumber(notice_end_row_, out);
    out += ';';
    AppendNumber(std::min(notice_end_length_ + 1, columns), out);
    out += "H\x1b[?25h";
  }
  cursor_visible_ = notice_cursor_ ? 1 : 0;
  autowrap_on_ = false;
  notice_shown_ = true;
  size_ = size;
}

void Renderer::Render(const RenderFrame& frame, TerminalSize size, std::string& out) {
  if (!ShowsScreen(size)) {
    const bool cursor = frame.cursor.visible && !stop_text_.empty();
    if (!notice_shown_ || size != size_ || stop_text_ != notice_text_ || cursor != notice_cursor_) {
      RenderNotice(frame, size, out);
    }
    return;
  }
  const int top = TopRowFor(frame, size);
  if (notice_shown_ || size != size_ || top != top_row_) full_repaint_ = true;
  if (full_repaint_) {
    Invalidate();
    // Cursor hidden, autowrap off, plain colours, the whole terminal blank.
    out += "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    cursor_visible_ = 0;
    autowrap_on_ = false;
    at_row_ = at_column_ = 1;
    full_repaint_ = false;
    notice_shown_ = false;
    size_ = size;
    top_row_ = top;
  }
  if (autowrap_on_) {
    out += "\x1b[?7l";
    autowrap_on_ = false;
  }

  const int visible_rows = std::min(size.rows, kScreenRows);
  const bool keep_cursor = IsTypedRun(frame, size);
  for (int terminal_row = 1; terminal_row <= visible_rows; ++terminal_row) {
    const int row = terminal_row + top - 1;
    for (int column = 1; column <= kScreenColumns; ++column) {
      Shown& sent = shown_[Index(row, column)];
      const Shown wanted = Appearance((*frame.cells)[Index(row, column)], frame.blink_visible);
      if (sent == wanted) continue;
      if (erase_keeps_background_ && ShowsBlank(wanted.code)) {
        const int last = BlankRunEnd(frame, row, column, wanted.background);
        if (last - column + 1 >= kEraseRunMinimum) {
          // A run of blanks (a banner or a letter going away): erased in
          // place, in the background colour, instead of written cell by cell.
          HideCursor(out);
          MoveTo(terminal_row, column, out);
          SetColours(wanted, out);
          out += "\x1b[";
          AppendNumber(last - column + 1, out);
          out += 'X';
          for (int c = column; c <= last; ++c) {
            shown_[Index(row, c)] = Appearance((*frame.cells)[Index(row, c)], frame.blink_visible);
          }
          column = last;
          continue;
        }
      }
      if (!keep_cursor) HideCursor(out);
      MoveTo(terminal_row, column, out);
      SetColours(wanted, out);
      AppendGlyph(charset_, wanted.code, out);
      sent = wanted;
      // Autowrap is off: a character in the terminal's last column leaves the cursor there.
      if (column < size.columns) at_column_ = column + 1;
    }
  }
  PlaceCursor(frame, out);
}

int Renderer::BlankRunEnd(const RenderFrame& frame, int row, int column,
                          std::uint8_t background) const {
  // The run may take in cells already blank in that colour; it ends at the
  // last cell that needs the erase.
  int last_changed = column;
  for (int c = column; c <= kScreenColumns; ++c) {
    const Shown wanted = Appearance((*frame.cells)[Index(row, c)], frame.blink_visible);
    if (!ShowsBlank(wanted.code) || wanted.background != background) break;
    if (!(shown_[Index(row, c)] == wanted)) last_changed = c;
  }
  return last_changed;
}

bool TerminalErasesInBackground(const char* term, const char* tmux) {
  // Erased cells take the current background colour in every terminal of
  // today (xterm, VTE, kitty, tmux, the Linux console, ...), but not in GNU
  // screen unless it is told to, nor in terminals that know no erase.
  const std::string_view name = term ? term : "";
  if (name.empty() || name == "dumb" || name.rfind("vt1", 0) == 0) return false;
  if (name.rfind("screen", 0) == 0 && (tmux == nullptr || *tmux == '\0')) return false;
  return true;
}

bool Renderer::IsTypedRun(const RenderFrame& frame, TerminalSize size) const {
  // Characters typed at a visible cursor: one run of changed cells that
  // starts where the cursor stands and ends just before where it goes next.
  // Writing them moves the cursor there by itself, so hiding and showing it
  // around them would only cost bytes.
  if (cursor_visible_ != 1 || !frame.cursor.visible || at_row_ < 1) return false;
  const int cursor_row = frame.cursor.row - top_row_ + 1;
  if (cursor_row != at_row_ || frame.cursor.column >= size.columns) return false;
  // A shape still to send moves nothing, but it is sent only where shapes are.
  if (cursor_shapes_ && ShapeNumber(frame.cursor.shape) != cursor_shape_) return false;
  const int visible_rows = std::min(size.rows, kScreenRows);
  int first = 0;
  int last = 0;
  for (int terminal_row = 1; terminal_row <= visible_rows; ++terminal_row) {
    const int row = terminal_row + top_row_ - 1;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Shown wanted = Appearance((*frame.cells)[Index(row, column)], frame.blink_visible);
      if (shown_[Index(row, column)] == wanted) continue;
      if (terminal_row != at_row_) return false;
      if (first == 0) first = column;
      if (last != 0 && column != last + 1) return false;
      last = column;
    }
  }
  return first == at_column_ && last + 1 == frame.cursor.column;
}

void Renderer::HandOver(int row, int column, TerminalSize size, std::string& out) {
  out += "\x1b[0m\x1b[?7h";
  autowrap_on_ = true;
  foreground_ = background_ = -1;
  if (ShowsScreen(size) && !notice_shown_) {
    const int terminal_row = std::clamp(row - top_row_ + 1, 1, std::min(size.rows, kScreenRows));
    const int terminal_column = std::clamp(column, 1, kScreenColumns);
    at_row_ = 0;
    MoveTo(terminal_row, terminal_column, out);
  } else if (notice_shown_) {
    // The shell goes on a line of its own, under the notice and the messages.
    out += "\x1b[";
    AppendNumber(notice_end_row_, out);
    out += ';';
    AppendNumber(std::max(notice_end_length_, 0) + 1, out);
    out += 'H';
    if (notice_end_length_ > 0) out += "\r\n";
  }
  at_row_ = 0;
}

}  // namespace letrdril
