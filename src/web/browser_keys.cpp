// The browser's keys as PC keys: tables by event.key and event.code, then the
// Ctrl letters and signs, Alt with a key, and the typed characters.
#include "web/browser_keys.h"

#include <array>

#include "common/cp437.h"
#include "common/text_keys.h"

namespace letrdril {
namespace {

constexpr std::uint8_t kCtrl = kControlModifier;
constexpr std::uint8_t kAlt = kAltModifier;
constexpr std::uint8_t kShift = kShiftModifier;

// Keys named by what they do (event.key), so the keypad's navigation keys
// count too. The modifiers held go with them.
struct NamedKey {
  std::string_view key;
  KeyName name;
};
constexpr std::array<NamedKey, 10> kNavigationKeys = {{
    {"ArrowUp", KeyName::kUp},
    {"ArrowDown", KeyName::kDown},
    {"ArrowLeft", KeyName::kLeft},
    {"ArrowRight", KeyName::kRight},
    {"Home", KeyName::kHome},
    {"End", KeyName::kEnd},
    {"PageUp", KeyName::kPageUp},
    {"PageDown", KeyName::kPageDown},
    {"Insert", KeyName::kInsert},
    {"Delete", KeyName::kDelete},
}};

// Keys named by where they are (event.code): the shifts and locks, and the
// PC's special keys, with what they are when Ctrl is held.
struct PhysicalKey {
  std::string_view code;
  KeyName alone;
  KeyName with_ctrl;
};
constexpr std::array<PhysicalKey, 10> kPhysicalKeys = {{
    {"ShiftLeft", KeyName::kShift, KeyName::kShift},
    {"ShiftRight", KeyName::kShift, KeyName::kShift},
    {"ControlLeft", KeyName::kControl, KeyName::kControl},
    {"ControlRight", KeyName::kControl, KeyName::kControl},
    {"AltLeft", KeyName::kAlt, KeyName::kAlt},
    {"AltRight", KeyName::kAlt, KeyName::kAlt},
    {"CapsLock", KeyName::kCapsLock, KeyName::kCapsLock},
    {"NumLock", KeyName::kNumLock, KeyName::kHoldRequest},         // Ctrl-NumLock: hold
    {"ScrollLock", KeyName::kScrollLock, KeyName::kBreakRequest},  // Ctrl-ScrollLock: break
    {"Pause", KeyName::kHoldRequest, KeyName::kBreakRequest},      // Pause: hold; Ctrl-Pause: break
}};

// Ctrl with a sign key: the control code it types on the PC (by event.code).
struct CtrlSign {
  std::string_view code;
  std::uint8_t control_code;
};
constexpr std::array<CtrlSign, 5> kCtrlSigns = {{
    {"Digit2", 0},
    {"BracketLeft", 27},
    {"Backslash", 28},
    {"BracketRight", 29},
    {"Digit6", 30},
}};

// Ctrl with these is the browser's zoom (larger, smaller, as it was): the
// line editor gives them no job, so the browser keeps them.
constexpr std::array<std::string_view, 6> kZoomCodes = {
    "Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0",
};

// The keys that type a control code of their own.
struct ControlKey {
  std::string_view key;
  std::uint8_t code;
};
constexpr std::array<ControlKey, 4> kControlKeys = {{
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"Escape", 27},
}};

// The Ctrl-Alt stand-ins for the three requests, which work everywhere. On
// some systems AltGr arrives as Ctrl+Alt: a stand-in is only the key that
// types its plain letter with AltGr up, never a character AltGr makes.
struct StandIn {
  char letter;
  KeyName request;
};
constexpr std::array<StandIn, 5> kStandIns = {{
    {'c', KeyName::kBreakRequest},
    {'b', KeyName::kBreakRequest},  // the second chords, as in the terminal
    {'s', KeyName::kHoldRequest},
    {'n', KeyName::kHoldRequest},
    {'p', KeyName::kPrintCopyRequest},
}};

// The one character of event.key, when it is one character.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::size_t length = 0;
  const auto character = DecodeUtf8(key, length);
  if (!character || length != key.size()) return std::nullopt;
  return character;
}

// The letter a to z of the key, from what it types or else where it is.
std::optional<char> LetterOf(const BrowserKeyDown& down) {
  if (down.key.size() == 1) {
    const char c = down.key[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  }
  if (down.code.size() == 4 && down.code.substr(0, 3) == "Key") {
    const char c = down.code[3];
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyEvent> KeyFromBrowser(const BrowserKeyDown& down) {
  const std::uint8_t mods = down.modifiers;
  const bool ctrl = (mods & kCtrl) != 0;
  const bool alt = (mods & kAlt) != 0;
  const auto letter = LetterOf(down);

  if (ctrl && alt && !down.alt_graph && down.key.size() == 1) {
    const char typed = down.key[0] >= 'A' && down.key[0] <= 'Z'
                           ? static_cast<char>(down.key[0] - 'A' + 'a')
                           : down.key[0];
    for (const StandIn& stand_in : kStandIns) {
      if (stand_in.letter == typed) return KeyEvent::Named(stand_in.request);
    }
  }
  // Some systems report Ctrl+Pause as the key "Cancel".
  if (down.key == "Cancel") return KeyEvent::Named(KeyName::kBreakRequest);
  if (down.code == "PrintScreen") {
    return ctrl ? KeyEvent::Named(KeyName::kPrintCopyRequest) : KeyEvent::Named(KeyName::kOther);
  }
  for (const PhysicalKey& physical : kPhysicalKeys) {
    if (physical.code == down.code) {
      // The shifts, the locks and the requests carry no modifiers.
      return KeyEvent::Named(ctrl ? physical.with_ctrl : physical.alone);
    }
  }
  if (down.code.starts_with("Meta") || down.code.starts_with("OS")) return std::nullopt;
  for (const NamedKey& named : kNavigationKeys) {
    if (named.key == down.key) return KeyEvent::Named(named.name, mods);
  }
  if (down.key.size() >= 2 && down.key.size() <= 3 && down.key[0] == 'F') {
    int number = 0;
    for (char c : down.key.substr(1)) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : -1;
    if (number >= 1 && number <= 12) return KeyEvent::Function(number, mods);
  }
  if (down.key == "Tab" && (mods & kShift)) return KeyEvent::Named(KeyName::kShiftTab);
  if (down.key == "Enter" && ctrl) return KeyEvent::Character(10);  // Ctrl-Enter: line feed
  for (const ControlKey& control : kControlKeys) {
    if (control.key == down.key) return KeyEvent::Character(control.code, alt ? kAlt : 0);
  }
  if (ctrl && !alt) {
    for (std::string_view zoom : kZoomCodes) {
      if (zoom == down.code) return std::nullopt;
    }
    if (letter) return KeyEvent::Character(static_cast<std::uint8_t>(*letter - 'a' + 1));
    for (const CtrlSign& sign : kCtrlSigns) {
      if (sign.code == down.code) return KeyEvent::Character(sign.control_code);
    }
    return KeyEvent::Named(KeyName::kOther, mods);
  }
  if (alt && !ctrl) {
    // Alt with a key types nothing on the PC; with a letter or digit it beeps.
    if (letter) return KeyEvent::Character(static_cast<std::uint8_t>(*letter), kAlt);
    if (down.code.size() == 6 && down.code.starts_with("Digit"))
      return KeyEvent::Character(static_cast<std::uint8_t>(down.code[5]), kAlt);
    return KeyEvent::Named(KeyName::kOther, mods);
  }
  if (const auto character = SingleCharacter(down.key)) {
    return TypedKey(*character);  // a character the PC lacks is refused with a beep
  }
  // Dead keys and composition: the character comes through the input path.
  return std::nullopt;
}

}  // namespace letrdril
