// TextConsole: construction and the screen output steps with their range checks.
#include "console/text_console.h"

namespace letrdril {

TextConsole::TextConsole(const ConsolePorts& ports)
    : ports_(ports), keyboard_(ports.keys, ports.clock) {
  screen_.set_observer(this);
}

void TextConsole::SetTextScreen(int mode) {
  if (mode != 0) RefuseCall(LETRDRIL_RESUME_ADDRESS());
  // The terminal is always colour text on page 0 with its size kept, so the
  // contents, colours and cursor stay as they are.
}

void TextConsole::SetColour(int foreground) {
  if (foreground < 0 || foreground > 31) RefuseCall(LETRDRIL_RESUME_ADDRESS());
  screen_.SetColourState(foreground, screen_.background());
}

void TextConsole::SetColour(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    RefuseCall(LETRDRIL_RESUME_ADDRESS());
  }
  screen_.SetColourState(foreground, background);
}

void TextConsole::ClearScreen() {
  screen_.BlankRows(1, kScreenRows);
  if (key_labels_on_) DrawKeyLabels();
  screen_.MoveCursor(1, 1);
}

void TextConsole::Locate(int row, int column) {
  const int last_row = key_labels_on_ ? kWindowRows : kScreenRows;
  if (row < 1 || row > last_row || column < 1 || column > kScreenColumns) {
    RefuseCall(LETRDRIL_RESUME_ADDRESS());
  }
  screen_.MoveCursor(row, column);
}

void TextConsole::PrintText(const Text& text) {
  // The bell of code 7 sounds where it stands in the text, before the
  // characters after it are drawn.
  screen_.FitText(text);
  for (const unsigned char code : text) {
    if (screen_.DrawByte(code)) Bell();
  }
}

void TextConsole::PrintLine(const Text& text) {
  PrintText(text);
  screen_.LineEnd();
}

void TextConsole::Present(const CursorView& cursor) {
  ports_.display.Present(screen_, cursor);
}

void TextConsole::ToggleKeyLabels() {
  key_labels_on_ = !key_labels_on_;
  if (key_labels_on_) {
    DrawKeyLabels();
  } else {
    for (int c = 1; c <= kScreenColumns; ++c)
      screen_.cell(kScreenRows, c) = {32, screen_.attribute()};
  }
}

void TextConsole::DrawKeyLabels() {
  // Ten labels of 8 columns: the key number, then blanks (no key has a text).
  for (int key = 1; key <= 10; ++key) {
    const Text label = std::to_string(key);
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t code = i < static_cast<int>(label.size()) ? label[i] : 32;
      screen_.cell(kScreenRows, (key - 1) * 8 + 1 + i) = {code, screen_.attribute()};
    }
  }
}

void TextConsole::Drawn(std::uint8_t code) {
  if (printer_copy_on_ && ports_.printer)
    ports_.printer->Write(std::string_view(reinterpret_cast<const char*>(&code), 1));
}

void TextConsole::LineEnded() {
  if (printer_copy_on_ && ports_.printer) ports_.printer->Write("\r\n");
}

}  // namespace letrdril
