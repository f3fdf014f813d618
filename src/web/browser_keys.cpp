// The browser's keys as PC keys: tables by event.key and event.code, then the
// Ctrl letters and signs, Alt with a key, and the typed characters.
#include "web/browser_keys.h"

#include <array>

#include "common/cp437.h"
#include "common/text_keys.h"
#include "console/pc_keys.h"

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

// Keys named by where they are (event.code): the shifts, pressed alone.
struct PhysicalKey {
  std::string_view code;
  KeyName name;
};
constexpr std::array<PhysicalKey, 6> kPhysicalKeys = {{
    {"ShiftLeft", KeyName::kShift},
    {"ShiftRight", KeyName::kShift},
    {"ControlLeft", KeyName::kControl},
    {"ControlRight", KeyName::kControl},
    {"AltLeft", KeyName::kAlt},
    {"AltRight", KeyName::kAlt},
}};

// The PC's system keys by event.code (what they do alone and with Ctrl is
// the PC's: console/pc_keys.h).
struct SystemCode {
  std::string_view code;
  SystemKey key;
};
constexpr std::array<SystemCode, 5> kSystemCodes = {{
    {"Pause", SystemKey::kPause},
    {"ScrollLock", SystemKey::kScrollLock},
    {"NumLock", SystemKey::kNumLock},
    {"PrintScreen", SystemKey::kPrintScreen},
    {"CapsLock", SystemKey::kCapsLock},
}};

// The sign keys by event.code, named by their unshifted sign on the PC, for
// Ctrl's control codes (Ctrl-minus is the browser's zoom, below).
struct SignCode {
  std::string_view code;
  char sign;
};
constexpr std::array<SignCode, 5> kSignCodes = {{
    {"Digit2", '2'},
    {"BracketLeft", '['},
    {"Backslash", '\\'},
    {"BracketRight", ']'},
    {"Digit6", '6'},
}};

// Ctrl with these is the browser's zoom (larger, smaller, as it was): the
// line editor gives them no job, so the browser keeps them. They are known by
// what the key types, wherever the layout puts it (German + is where the US
// ] is); by where the key is only when it types no one character.
constexpr std::array<std::string_view, 4> kZoomKeys = {"+", "-", "=", "0"};
constexpr std::array<std::string_view, 6> kZoomCodes = {
    "Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0",
};

// The letters of scripts other than Latin, by their Unicode blocks: a layout
// for one of them types its own letters with Ctrl+Alt held, where AltGr is
// not what is down, so the chord is known by where the key is.
struct CharacterRange {
  char32_t first;
  char32_t last;
};
constexpr std::array<CharacterRange, 10> kNonLatinLetters = {{
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic
    {0x0530, 0x058F},  // Armenian
    {0x0590, 0x05FF},  // Hebrew
    {0x0600, 0x06FF},  // Arabic
    {0x0900, 0x0DFF},  // the scripts of India and Sri Lanka
    {0x0E00, 0x0EFF},  // Thai and Lao
    {0x10A0, 0x10FF},  // Georgian
    {0x3040, 0x30FF},  // kana
    {0xAC00, 0xD7AF},  // Hangul
}};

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

bool IsZoom(const BrowserKeyDown& down) {
  const auto matches = [](const auto& table, std::string_view name) {
    for (std::string_view entry : table) {
      if (entry == name) return true;
    }
    return false;
  };
  if (SingleCharacter(down.key)) return matches(kZoomKeys, down.key);
  return matches(kZoomCodes, down.code);
}

bool IsNonLatinLetter(std::string_view key) {
  const auto character = SingleCharacter(key);
  if (!character) return false;
  for (const CharacterRange& range : kNonLatinLetters) {
    if (*character >= range.first && *character <= range.last) return true;
  }
  return false;
}

// The request a Ctrl+Alt chord stands for. The letter a to z it types decides
// (AZERTY's c is where the US q is); AltGr arriving as Ctrl+Alt types its
// own characters, never a request. Where AltGr cannot be what is held (it is
// reported down otherwise, the system has none, or the key typed a letter of
// another script), the key's place decides.
std::optional<KeyName> CtrlAltRequestOf(const BrowserKeyDown& down) {
  if (down.alt_graph) return std::nullopt;
  if (down.key.size() == 1) return CtrlAltRequest(down.key[0]);
  if (!down.no_alt_graph && !IsNonLatinLetter(down.key)) return std::nullopt;
  if (down.code.size() == 4 && down.code.substr(0, 3) == "Key") return CtrlAltRequest(down.code[3]);
  return std::nullopt;
}

}  // namespace

std::optional<KeyEvent> KeyFromBrowser(const BrowserKeyDown& down) {
  const std::uint8_t mods = down.modifiers;
  const bool ctrl = (mods & kCtrl) != 0;
  const bool alt = (mods & kAlt) != 0;
  const auto letter = LetterOf(down);

  // The Ctrl-Alt stand-ins for the three requests.
  if (ctrl && alt) {
    if (const auto request = CtrlAltRequestOf(down)) return KeyEvent::Named(*request);
  }
  // Some systems report Ctrl+Pause as the key "Cancel".
  if (down.key == "Cancel") return KeyEvent::Named(KeyName::kBreakRequest);
  for (const SystemCode& system : kSystemCodes) {
    if (system.code == down.code) return SystemKeyEvent(system.key, mods);
  }
  for (const PhysicalKey& physical : kPhysicalKeys) {
    // The shifts carry no modifiers.
    if (physical.code == down.code) return KeyEvent::Named(physical.name);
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
    if (IsZoom(down)) return std::nullopt;
    if (letter) return KeyEvent::Character(*CtrlCode(*letter));
    for (const SignCode& sign : kSignCodes) {
      if (sign.code == down.code) return KeyEvent::Character(*CtrlCode(sign.sign));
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
