// The key table of the line input. Character codes 0 to 31 have a row each
// (the Ctrl letters among them); codes 32 to 255 type themselves. Named keys
// are looked up with the modifiers that matter for them.
#include "console/line_keys.h"

#include <array>

namespace letrdril {
namespace {

using A = LineAction;

// Codes 0 to 31: Ctrl-@ (Ctrl-2), Ctrl-A ... Ctrl-Z, Esc, Ctrl-\, Ctrl-], Ctrl-6, Ctrl-minus.
constexpr std::array<LineAction, 32> kControlCodeActions = {
    A::kBeep,             // 0  Ctrl-2
    A::kType,             // 1  Ctrl-A
    A::kWordLeft,         // 2  Ctrl-B
    A::kBreak,            // 3  Ctrl-C
    A::kType,             // 4  Ctrl-D
    A::kEraseToEnd,       // 5  Ctrl-E
    A::kWordRight,        // 6  Ctrl-F
    A::kBeep,             // 7  Ctrl-G
    A::kBackspace,        // 8  Backspace, Ctrl-H
    A::kTab,              // 9  Tab, Ctrl-I
    A::kLineFeed,         // 10 Ctrl-J
    A::kHome,             // 11 Ctrl-K
    A::kBeep,             // 12 Ctrl-L
    A::kEnter,            // 13 Enter, Ctrl-M
    A::kEnd,              // 14 Ctrl-N
    A::kType,             // 15 Ctrl-O
    A::kType,             // 16 Ctrl-P
    A::kType,             // 17 Ctrl-Q
    A::kToggleInsert,     // 18 Ctrl-R
    A::kType,             // 19 Ctrl-S
    A::kToggleKeyLabels,  // 20 Ctrl-T
    A::kEraseLine,        // 21 Ctrl-U
    A::kType,             // 22 Ctrl-V
    A::kType,             // 23 Ctrl-W
    A::kType,             // 24 Ctrl-X
    A::kType,             // 25 Ctrl-Y
    A::kType,             // 26 Ctrl-Z
    A::kEraseLine,        // 27 Esc
    A::kRight,            // 28 Ctrl-backslash
    A::kLeft,             // 29 Ctrl-right-bracket
    A::kBeep,             // 30 Ctrl-6
    A::kBeep,             // 31 Ctrl-minus
};

// Which modifiers a named key is looked up with. Shift does not change the
// editing keys; it matters only with the function keys.
enum class Held : std::uint8_t { kNone, kShift, kCtrl, kAlt, kAny };

struct NamedKeyRule {
  KeyName name;
  Held held;
  LineAction action;
};

constexpr NamedKeyRule kNamedKeyRules[] = {
    {KeyName::kUp, Held::kNone, A::kBeep},
    {KeyName::kDown, Held::kNone, A::kBeep},
    {KeyName::kLeft, Held::kNone, A::kLeft},
    {KeyName::kLeft, Held::kCtrl, A::kWordLeft},
    {KeyName::kRight, Held::kNone, A::kRight},
    {KeyName::kRight, Held::kCtrl, A::kWordRight},
    {KeyName::kHome, Held::kNone, A::kHome},
    {KeyName::kHome, Held::kCtrl, A::kBeep},
    {KeyName::kEnd, Held::kNone, A::kEnd},
    {KeyName::kEnd, Held::kCtrl, A::kEraseToEnd},
    {KeyName::kPageUp, Held::kNone, A::kBeep},
    {KeyName::kPageUp, Held::kCtrl, A::kBeep},
    {KeyName::kPageDown, Held::kNone, A::kBeep},
    {KeyName::kPageDown, Held::kCtrl, A::kBeep},
    {KeyName::kInsert, Held::kNone, A::kToggleInsert},
    {KeyName::kDelete, Held::kNone, A::kDelete},
    {KeyName::kShiftTab, Held::kNone, A::kBeep},
    {KeyName::kFunction, Held::kNone, A::kIgnore},
    {KeyName::kFunction, Held::kShift, A::kBeep},
    {KeyName::kFunction, Held::kCtrl, A::kBeep},
    {KeyName::kFunction, Held::kAlt, A::kBeep},
    {KeyName::kPrintCopyRequest, Held::kAny, A::kBeep},  // it also toggles the printer copy
    {KeyName::kRefusedCharacter, Held::kAny, A::kBeep},
    {KeyName::kEndOfInput, Held::kAny, A::kEndOfInput},
};

Held HeldFor(const KeyEvent& key) {
  if (key.modifiers & kAltModifier) return Held::kAlt;
  if (key.modifiers & kControlModifier) return Held::kCtrl;
  if ((key.modifiers & kShiftModifier) && key.name == KeyName::kFunction) return Held::kShift;
  return Held::kNone;
}

constexpr bool IsLetterOrDigit(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

LineAction CharacterAction(const KeyEvent& key) {
  // Alt with a letter or digit has no character: it only beeps; Alt with
  // anything else is ignored. Ctrl and Shift are already in the code.
  if (key.modifiers & kAltModifier) return IsLetterOrDigit(key.code) ? A::kBeep : A::kIgnore;
  return key.code < kControlCodeActions.size() ? kControlCodeActions[key.code] : A::kType;
}

}  // namespace

LineAction ActionForKey(const KeyEvent& key) {
  if (key.name == KeyName::kCharacter) return CharacterAction(key);
  const Held held = HeldFor(key);
  for (const NamedKeyRule& rule : kNamedKeyRules) {
    if (rule.name == key.name && (rule.held == held || rule.held == Held::kAny)) return rule.action;
  }
  return A::kIgnore;
}

}  // namespace letrdril
