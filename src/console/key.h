// A key press as the PC keyboard would report it: a character code, or a
// named key with its modifiers. The terminal layer turns bytes into these.
#pragma once

#include <cstdint>

namespace letrdril {

enum class KeyName : std::uint8_t {
  kCharacter,  // `code` holds the character 0 to 255 (Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl-A
               // 1 ...)
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kShiftTab,
  kFunction,  // F1 to F12: `code` holds the number 1 to 12
  // Keys pressed alone, that type nothing (reported only by terminals that can).
  kShift,
  kControl,
  kAlt,
  kCapsLock,
  kNumLock,
  kScrollLock,
  // The three requests, acted on only at the console's waiting points.
  kBreakRequest,      // Ctrl-Break
  kHoldRequest,       // Ctrl-NumLock
  kPrintCopyRequest,  // Ctrl-PrtSc
  kRefusedCharacter,  // a typed character code page 437 cannot hold: refused with a beep
  kOther,             // a key the PC would ignore
  kEndOfInput,        // standard input is a file or pipe and it has run out
};

enum KeyModifier : std::uint8_t {
  kShiftModifier = 1,
  kAltModifier = 2,
  kControlModifier = 4,
};

struct KeyEvent {
  KeyName name = KeyName::kOther;
  std::uint8_t code = 0;       // the character for kCharacter, the number for kFunction
  std::uint8_t modifiers = 0;  // KeyModifier bits

  static constexpr KeyEvent Character(std::uint8_t c, std::uint8_t mods = 0) {
    return {KeyName::kCharacter, c, mods};
  }
  static constexpr KeyEvent Named(KeyName n, std::uint8_t mods = 0) { return {n, 0, mods}; }
  static constexpr KeyEvent Function(int number, std::uint8_t mods = 0) {
    return {KeyName::kFunction, static_cast<std::uint8_t>(number), mods};
  }
  bool operator==(const KeyEvent&) const = default;
};

// True for the keys that type nothing on their own (Shift, Ctrl, Alt, the locks).
constexpr bool IsModifierOnly(KeyName name) {
  return name == KeyName::kShift || name == KeyName::kControl || name == KeyName::kAlt ||
         name == KeyName::kCapsLock || name == KeyName::kNumLock || name == KeyName::kScrollLock;
}

}  // namespace letrdril
