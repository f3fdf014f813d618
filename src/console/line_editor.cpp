// The editing keys of the line input, as a table of actions on the line.
#include "console/line_editor.h"

#include <algorithm>

namespace letrdril {
namespace {

// A word, for the word moves, is a run of letters A to Z, a to z and digits.
bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr LineStep kDone{};
constexpr LineStep kBeeped{LineSignal::kNone, true};

}  // namespace

// Indexed by LineAction. Enter, the moves, the erasures, Ctrl-J and Ctrl-C
// switch insert mode off before they act; the other keys leave it as it is.
constexpr decltype(LineEditor::kActionRules) LineEditor::kActionRules = {{
    {LineAction::kIgnore, false, &LineEditor::Ignore},
    {LineAction::kType, false, &LineEditor::TypeOne},
    {LineAction::kEnter, true, &LineEditor::Enter},
    {LineAction::kBackspace, false, &LineEditor::Backspace},
    {LineAction::kDelete, false, &LineEditor::Delete},
    {LineAction::kLeft, true, &LineEditor::Left},
    {LineAction::kRight, true, &LineEditor::Right},
    {LineAction::kHome, true, &LineEditor::Home},
    {LineAction::kEnd, true, &LineEditor::End},
    {LineAction::kWordLeft, true, &LineEditor::WordLeft},
    {LineAction::kWordRight, true, &LineEditor::WordRight},
    {LineAction::kEraseToEnd, true, &LineEditor::EraseToEnd},
    {LineAction::kEraseLine, true, &LineEditor::EraseLine},
    {LineAction::kToggleInsert, false, &LineEditor::ToggleInsert},
    {LineAction::kTab, false, &LineEditor::Tab},
    {LineAction::kToggleKeyLabels, false, &LineEditor::ToggleKeyLabels},
    {LineAction::kLineFeed, true, &LineEditor::Ignore},
    {LineAction::kBreak, true, &LineEditor::Break},
    {LineAction::kBeep, false, &LineEditor::Beep},
    {LineAction::kEndOfInput, false, &LineEditor::EndOfInput},
}};

LineStep LineEditor::Feed(const KeyEvent& key) {
  // Every action has its rule at its own index: a row left out or out of
  // order stops the build.
  static_assert(
      [] {
        for (std::size_t i = 0; i < kActionRules.size(); ++i) {
          if (static_cast<std::size_t>(kActionRules[i].action) != i) return false;
        }
        return true;
      }(),
      "kActionRules has one rule per LineAction, in the enum's order");
  const LineAction action = ActionForKey(key);
  const ActionRule& rule = kActionRules[static_cast<std::size_t>(action)];
  if (rule.ends_insert) insert_mode_ = false;
  return (this->*rule.handler)(key.code);
}

LineStep LineEditor::Type(std::string_view codes) {
  // In overwrite mode the characters replace what stands at the position and
  // lengthen the line only past its end; in insert mode they all add to it.
  const std::size_t length =
      insert_mode_ ? line_.size() + codes.size() : std::max(line_.size(), position_ + codes.size());
  if (length > kLineLimit) return kBeeped;
  if (insert_mode_) {
    line_.insert(position_, codes);
  } else {
    line_.replace(position_, std::min(codes.size(), line_.size() - position_), codes);
  }
  position_ += codes.size();
  return kDone;
}

LineStep LineEditor::Ignore(std::uint8_t) {
  return kDone;
}

LineStep LineEditor::TypeOne(std::uint8_t code) {
  const char c = static_cast<char>(code);
  return Type(std::string_view(&c, 1));
}

LineStep LineEditor::Enter(std::uint8_t) {
  return {LineSignal::kEnter, false};
}

LineStep LineEditor::Backspace(std::uint8_t) {
  if (position_ > 0) {
    --position_;
    line_.erase(position_, 1);
  } else if (!line_.empty()) {
    line_.erase(0, 1);  // at the start: the character at the position goes
  }
  return kDone;
}

LineStep LineEditor::Delete(std::uint8_t) {
  if (position_ < line_.size()) line_.erase(position_, 1);
  return kDone;
}

LineStep LineEditor::Left(std::uint8_t) {
  if (position_ > 0) --position_;
  return kDone;
}

LineStep LineEditor::Right(std::uint8_t) {
  if (position_ < line_.size()) {
    ++position_;
    return kDone;
  }
  return Type(" ");  // at the end the line gets a blank
}

LineStep LineEditor::Home(std::uint8_t) {
  position_ = 0;
  return kDone;
}

LineStep LineEditor::End(std::uint8_t) {
  position_ = line_.size();
  return kDone;
}

LineStep LineEditor::WordLeft(std::uint8_t) {
  while (position_ > 0 && !IsWordCharacter(line_[position_ - 1])) --position_;
  while (position_ > 0 && IsWordCharacter(line_[position_ - 1])) --position_;
  return kDone;
}

LineStep LineEditor::WordRight(std::uint8_t) {
  while (position_ < line_.size() && IsWordCharacter(line_[position_])) ++position_;
  while (position_ < line_.size() && !IsWordCharacter(line_[position_])) ++position_;
  return kDone;
}

LineStep LineEditor::EraseToEnd(std::uint8_t) {
  line_.resize(position_);
  return kDone;
}

LineStep LineEditor::EraseLine(std::uint8_t) {
  line_.clear();
  position_ = 0;
  return kDone;
}

LineStep LineEditor::ToggleInsert(std::uint8_t) {
  insert_mode_ = !insert_mode_;
  return kDone;
}

LineStep LineEditor::Tab(std::uint8_t) {
  // Tab stops are counted from the start of the typed line, not the screen.
  const std::size_t blanks = 8 - position_ % 8;
  return Type(std::string(blanks, ' '));
}

LineStep LineEditor::ToggleKeyLabels(std::uint8_t) {
  return {LineSignal::kToggleKeyLabels, false};
}
LineStep LineEditor::Break(std::uint8_t) {
  return {LineSignal::kBreak, false};
}
LineStep LineEditor::Beep(std::uint8_t) {
  return kBeeped;
}
LineStep LineEditor::EndOfInput(std::uint8_t) {
  return {LineSignal::kEndOfInput, false};
}

}  // namespace letrdril
