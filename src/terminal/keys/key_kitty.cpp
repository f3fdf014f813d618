// Keys reported by number (kitty keyboard protocol, modified other keys):
// the table of numbered keys that type nothing, the Ctrl codes of the text
// keys, and the rules that turn a key number and its modifiers into a PC key.
#include "terminal/keys/key_kitty.h"

#include <array>
#include <optional>
#include <string_view>

#include "common/cp437.h"
#include "common/text_keys.h"
#include "terminal/keys/key_requests.h"

namespace letrdril {
namespace {

// The protocol's modifier bits (the low three match KeyModifier).
constexpr std::uint32_t kShiftBit = 1;
constexpr std::uint32_t kCtrlBit = 4;
constexpr std::uint32_t kCapsLockBit = 64;
constexpr std::uint32_t kPcBits = kShiftModifier | kAltModifier | kControlModifier;

// Numbers 57344 to 63743 are keys that type nothing; those not listed below
// are keys the PC lacked (F13 and up, media keys, Super, Hyper, Meta, ...).
constexpr std::int32_t kPrivateUseFirst = 57344;
constexpr std::int32_t kPrivateUseLast = 63743;

struct NumberedKey {
  std::int32_t number;
  KeyEvent key;
};

constexpr KeyEvent Char(char c) {
  return KeyEvent::Character(static_cast<std::uint8_t>(c));
}
constexpr KeyEvent Name(KeyName name) {
  return KeyEvent::Named(name);
}

constexpr std::array<NumberedKey, 40> kNumberedKeys = {{
    {8, Char(8)},  // Backspace, as some terminals number it
    {9, Char(9)},
    {13, Char(13)},
    {27, Char(27)},
    {127, Char(8)},  // Backspace
    // Keypad: the digits and signs type themselves, the rest are the PC's
    // cursor keys (5 with Num Lock off does nothing).
    {57399, Char('0')},
    {57400, Char('1')},
    {57401, Char('2')},
    {57402, Char('3')},
    {57403, Char('4')},
    {57404, Char('5')},
    {57405, Char('6')},
    {57406, Char('7')},
    {57407, Char('8')},
    {57408, Char('9')},
    {57409, Char('.')},
    {57410, Char('/')},
    {57411, Char('*')},
    {57412, Char('-')},
    {57413, Char('+')},
    {57414, Char(13)},  // keypad Enter
    {57415, Char('=')},
    {57416, Char(',')},
    {57417, Name(KeyName::kLeft)},
    {57418, Name(KeyName::kRight)},
    {57419, Name(KeyName::kUp)},
    {57420, Name(KeyName::kDown)},
    {57421, Name(KeyName::kPageUp)},
    {57422, Name(KeyName::kPageDown)},
    {57423, Name(KeyName::kHome)},
    {57424, Name(KeyName::kEnd)},
    {57425, Name(KeyName::kInsert)},
    {57426, Name(KeyName::kDelete)},
    // Modifier keys pressed alone; AltGr (ISO level 3 shift) is the right Alt.
    {57441, Name(KeyName::kShift)},
    {57447, Name(KeyName::kShift)},
    {57442, Name(KeyName::kControl)},
    {57448, Name(KeyName::kControl)},
    {57443, Name(KeyName::kAlt)},
    {57449, Name(KeyName::kAlt)},
    {57453, Name(KeyName::kAlt)},
}};

struct NumberedSystemKey {
  std::int32_t number;
  SystemKey key;
};

constexpr std::array<NumberedSystemKey, 5> kNumberedSystemKeys = {{
    {57358, SystemKey::kCapsLock},
    {57359, SystemKey::kScrollLock},
    {57360, SystemKey::kNumLock},
    {57361, SystemKey::kPrintScreen},
    {57362, SystemKey::kPause},
}};

// Ctrl with a text key: the PC's control codes (console/pc_keys.h), and these
// that terminals commonly send for keys of their own (Ctrl-Space, Ctrl-3 to
// Ctrl-7 and the shifted signs).
struct ControlRow {
  char key;
  std::uint8_t code;
};

constexpr std::array<ControlRow, 10> kTerminalControlCodes = {{
    {' ', 0},
    {'@', 0},
    {'3', 27},
    {'4', 28},
    {'5', 29},
    {'^', 30},
    {'~', 30},
    {'_', 31},
    {'/', 31},
    {'7', 31},
}};

// What Shift types on the unshifted keys of a US layout: the fallback for a
// terminal that reports neither the shifted key nor the text.
constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

std::optional<std::uint8_t> ControlCode(std::int32_t key) {
  if (key <= 0 || key >= 128) return std::nullopt;
  if (const auto code = CtrlCode(static_cast<char>(key))) return code;
  for (const ControlRow& row : kTerminalControlCodes) {
    if (row.key == key) return row.code;
  }
  return std::nullopt;
}

std::int32_t ShiftedFallback(std::int32_t key, bool shift, bool caps_lock) {
  if (key >= 'a' && key <= 'z') return shift != caps_lock ? key - 'a' + 'A' : key;
  if (!shift || key < 0 || key > 127) return key;
  const std::size_t at = kUnshifted.find(static_cast<char>(key));
  return at == std::string_view::npos ? key : kShifted[at];
}

void AppendTyped(std::int32_t character, std::uint8_t modifiers, std::vector<KeyEvent>& out) {
  if (character <= 0) return;
  out.push_back(TypedKey(static_cast<char32_t>(character), modifiers));
}

}  // namespace

void DecodeKeyNumber(std::int32_t key, std::int32_t shifted, std::int32_t base,
                     std::uint32_t modifiers, std::span<const std::int32_t> text,
                     std::vector<KeyEvent>& out) {
  const auto pc = static_cast<std::uint8_t>(modifiers & kPcBits);
  // Characters carry Alt and Ctrl; Shift is in the character itself.
  const auto kept = static_cast<std::uint8_t>(pc & ~kShiftModifier);

  for (const NumberedSystemKey& row : kNumberedSystemKeys) {
    if (row.number == key) {
      out.push_back(SystemKeyEvent(row.key, pc));
      return;
    }
  }
  for (const NumberedKey& row : kNumberedKeys) {
    if (row.number != key) continue;
    KeyEvent event = row.key;
    if (IsModifierOnly(event.name)) {
      out.push_back(KeyEvent::Named(event.name));
    } else if (event.name != KeyName::kCharacter) {
      out.push_back(KeyEvent::Named(event.name, pc));
    } else if (event.code == 9 && (pc & kShiftModifier) != 0) {
      out.push_back(KeyEvent::Named(KeyName::kShiftTab, kept));
    } else {
      out.push_back(KeyEvent::Character(event.code, kept));
    }
    return;
  }
  if (key >= kPrivateUseFirst && key <= kPrivateUseLast) {
    out.push_back(KeyEvent::Named(KeyName::kOther));
    return;
  }

  // A text key. Ctrl gives its control code where it has one (the base
  // layout key stands in for letters of other scripts) and is then spent;
  // Ctrl with a key that has none (Ctrl-1) types nothing on the PC.
  if ((modifiers & kCtrlBit) != 0) {
    auto code = ControlCode(key);
    if (!code && base > 0) code = ControlCode(base);
    out.push_back(code ? KeyEvent::Character(*code, static_cast<std::uint8_t>(pc & kAltModifier))
                       : KeyEvent::Named(KeyName::kOther));
    return;
  }
  if (!text.empty()) {
    for (const std::int32_t character : text) AppendTyped(character, kept, out);
    return;
  }
  const bool shift = (modifiers & kShiftBit) != 0;
  const std::int32_t typed =
      shift && shifted > 0 ? shifted : ShiftedFallback(key, shift, (modifiers & kCapsLockBit) != 0);
  AppendTyped(typed, kept, out);
}

void DecodeKittyKey(const ControlSequence& sequence, std::vector<KeyEvent>& out) {
  if (sequence.IsRelease()) return;
  std::array<std::int32_t, ControlSequence::kMaxSubParams> text{};
  std::size_t length = 0;
  for (int sub = 0; sub < ControlSequence::kMaxSubParams; ++sub) {
    const std::int32_t character = sequence.Get(2, sub, ControlSequence::kEmpty);
    if (character != ControlSequence::kEmpty) text[length++] = character;
  }
  const std::int32_t modifiers = sequence.Param(1, 1) - 1;
  DecodeKeyNumber(sequence.Get(0, 0, 0), sequence.Get(0, 1, 0), sequence.Get(0, 2, 0),
                  modifiers < 0 ? 0 : static_cast<std::uint32_t>(modifiers),
                  std::span<const std::int32_t>(text.data(), length), out);
}

void DecodeModifiedKey(const ControlSequence& sequence, std::vector<KeyEvent>& out) {
  const std::int32_t modifiers = sequence.Param(1, 1) - 1;
  // Only the PC bits: higher ones mean Meta here, not the locks.
  DecodeKeyNumber(sequence.Param(2, 0), 0, 0,
                  modifiers < 0 ? 0 : static_cast<std::uint32_t>(modifiers) & kPcBits, {}, out);
}

}  // namespace letrdril
