// Fuzzes the line editor, its echo and the item parser with keys made from
// the input bytes. Checks after every key: the line never passes 255
// characters, the edit position stays inside 0..length, the model cursor
// stays on the screen, and the screen shows the line where the echo says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/answer_parser.h"
#include "console/key.h"
#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace {

using letrdril::KeyEvent;
using letrdril::KeyName;

// Every kind of key the editor can be given.
constexpr KeyName kNames[] = {
    KeyName::kCharacter,   KeyName::kUp,
    KeyName::kDown,        KeyName::kLeft,
    KeyName::kRight,       KeyName::kHome,
    KeyName::kEnd,         KeyName::kPageUp,
    KeyName::kPageDown,    KeyName::kInsert,
    KeyName::kDelete,      KeyName::kShiftTab,
    KeyName::kFunction,    KeyName::kShift,
    KeyName::kControl,     KeyName::kAlt,
    KeyName::kCapsLock,    KeyName::kNumLock,
    KeyName::kScrollLock,  KeyName::kBreakRequest,
    KeyName::kHoldRequest, KeyName::kPrintCopyRequest,
    KeyName::kOther,       KeyName::kEndOfInput,
    KeyName::kRefusedCharacter,
};
constexpr std::size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckState(const letrdril::LineEditor& editor, letrdril::LineEcho& echo,
                const letrdril::Screen& screen) {
  Check(editor.line().size() <= letrdril::kLineLimit);
  Check(editor.position() <= editor.line().size());
  Check(screen.row() >= 1 && screen.row() <= letrdril::kScreenRows);
  Check(screen.column() >= 1 && screen.column() <= letrdril::kScreenColumns);
  const letrdril::ScreenPosition cursor = echo.PositionOf(editor.position());
  Check(cursor.row == screen.row() && cursor.column == screen.column());
  for (std::size_t i = 0; i < editor.line().size(); ++i) {
    const letrdril::ScreenPosition at = echo.PositionOf(i);
    Check(screen.cell(at.row, at.column).code == static_cast<std::uint8_t>(editor.line()[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  letrdril::Screen screen;
  // The anchor: any row, any column including the pending wrap (81).
  screen.MoveCursor(1 + bytes.Next() % letrdril::kScreenRows,
                    1 + bytes.Next() % (letrdril::kScreenColumns + 1));
  letrdril::LineEditor editor;
  letrdril::LineEcho echo(screen);
  echo.Show(editor.line(), editor.position());
  CheckState(editor, echo, screen);

  while (!bytes.empty()) {
    const std::uint8_t kind = bytes.Next();
    const std::uint8_t code = bytes.Next();
    letrdril::LineStep step;
    if (kind >= 0xF0) {
      // A group of typed characters, as the input takes them from the queue.
      std::string group(1 + code % letrdril::kTypedGroupLimit, ' ');
      for (char& c : group) c = static_cast<char>(bytes.Next());
      step = editor.Type(group);
    } else {
      const KeyName name = kNames[kind % kNameCount];
      const std::uint8_t mods = (kind / kNameCount) & 7;
      const KeyEvent key{name, name == KeyName::kFunction ? std::uint8_t(1 + code % 12) : code,
                         mods};
      step = editor.Feed(key);
    }
    echo.Show(editor.line(), editor.position());
    CheckState(editor, echo, screen);
    if (step.signal == letrdril::LineSignal::kEnter) {
      const letrdril::ParsedAnswer answer = letrdril::ParseAnswer(editor.line());
      Check(answer.value.size() <= editor.line().size());
      Check(answer.accepted || answer.value.empty());
    }
  }
  return 0;
}
