// The line input's editing as a state machine: a line of at most 255
// characters, the edit position 0..length and the insert mode, changed by
// one key (or one group of typed characters) at a time. It does no output:
// the step it returns tells the console what else to do (beep, end the input,
// stop, switch the key labels), and LineEcho shows the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/key.h"
#include "console/line_keys.h"
#include "console/text.h"

namespace letrdril {

inline constexpr std::size_t kLineLimit = 255;       // characters in a line, at most
inline constexpr std::size_t kTypedGroupLimit = 16;  // typed characters taken together

// What the console must do after a key, besides showing the line.
enum class LineSignal : std::uint8_t {
  kNone,
  kEnter,            // the line is finished
  kBreak,            // Ctrl-C: BreakStop
  kToggleKeyLabels,  // Ctrl-T
  kEndOfInput,       // the piped input ran out
};

struct LineStep {
  LineSignal signal = LineSignal::kNone;
  bool beep = false;
  bool operator==(const LineStep&) const = default;
};

class LineEditor {
 public:
  // Applies one key.
  LineStep Feed(const KeyEvent& key);
  // Characters typed together (1 to kTypedGroupLimit): all go in, or none
  // with one beep when the line would pass kLineLimit.
  LineStep Type(std::string_view codes);

  const Text& line() const { return line_; }
  std::size_t position() const { return position_; }
  bool insert_mode() const { return insert_mode_; }

 private:
  using Handler = LineStep (LineEditor::*)(std::uint8_t code);
  struct ActionRule {
    LineAction action;
    bool ends_insert;  // insert mode goes off before the action
    Handler handler;
  };
  // One rule for each LineAction, in its order (checked where it is filled in).
  static const std::array<ActionRule, static_cast<std::size_t>(LineAction::kCount)> kActionRules;

  LineStep Ignore(std::uint8_t);
  LineStep TypeOne(std::uint8_t code);
  LineStep Enter(std::uint8_t);
  LineStep Backspace(std::uint8_t);
  LineStep Delete(std::uint8_t);
  LineStep Left(std::uint8_t);
  LineStep Right(std::uint8_t);
  LineStep Home(std::uint8_t);
  LineStep End(std::uint8_t);
  LineStep WordLeft(std::uint8_t);
  LineStep WordRight(std::uint8_t);
  LineStep EraseToEnd(std::uint8_t);
  LineStep EraseLine(std::uint8_t);
  LineStep ToggleInsert(std::uint8_t);
  LineStep Tab(std::uint8_t);
  LineStep ToggleKeyLabels(std::uint8_t);
  LineStep Break(std::uint8_t);
  LineStep Beep(std::uint8_t);
  LineStep EndOfInput(std::uint8_t);

  Text line_;
  std::size_t position_ = 0;
  bool insert_mode_ = false;
};

}  // namespace letrdril
