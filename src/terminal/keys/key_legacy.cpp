// The tables of the long-standing key sequences and the rules for their
// modifier parameters (CSI 1;5D is Ctrl-Left; old terminals sent CSI 5D).
#include "terminal/keys/key_legacy.h"

#include <array>

#include "terminal/keys/key_kitty.h"

namespace letrdril {
namespace {

enum Forms : std::uint8_t { kCsi = 1, kSs3 = 2, kBoth = kCsi | kSs3 };

struct FinalKey {
  char final;
  std::uint8_t forms;
  KeyEvent key;
};

constexpr KeyEvent Name(KeyName name, std::uint8_t mods = 0) {
  return KeyEvent::Named(name, mods);
}
constexpr KeyEvent Char(char c) {
  return KeyEvent::Character(static_cast<std::uint8_t>(c));
}
constexpr KeyEvent Fn(int number) {
  return KeyEvent::Function(number);
}

constexpr std::array<FinalKey, 39> kFinalKeys = {{
    {'A', kBoth, Name(KeyName::kUp)},
    {'B', kBoth, Name(KeyName::kDown)},
    {'C', kBoth, Name(KeyName::kRight)},
    {'D', kBoth, Name(KeyName::kLeft)},
    {'H', kBoth, Name(KeyName::kHome)},
    {'F', kBoth, Name(KeyName::kEnd)},
    {'E', kBoth, Name(KeyName::kOther)},  // keypad 5 with Num Lock off
    {'P', kBoth, Fn(1)},
    {'Q', kBoth, Fn(2)},
    {'R', kBoth, Fn(3)},  // CSI R only where it cannot be a cursor position report
    {'S', kBoth, Fn(4)},
    {'Z', kCsi, Name(KeyName::kShiftTab)},
    // rxvt: Shift with the cursor keys is CSI a to d, Ctrl with them SS3 a to d.
    {'a', kCsi, Name(KeyName::kUp, kShiftModifier)},
    {'b', kCsi, Name(KeyName::kDown, kShiftModifier)},
    {'c', kCsi, Name(KeyName::kRight, kShiftModifier)},
    {'d', kCsi, Name(KeyName::kLeft, kShiftModifier)},
    {'a', kSs3, Name(KeyName::kUp, kControlModifier)},
    {'b', kSs3, Name(KeyName::kDown, kControlModifier)},
    {'c', kSs3, Name(KeyName::kRight, kControlModifier)},
    {'d', kSs3, Name(KeyName::kLeft, kControlModifier)},
    // The keypad in application mode types what its keys show.
    {'M', kSs3, Char(13)},
    {'I', kSs3, Char(9)},
    {'X', kSs3, Char('=')},
    {'j', kSs3, Char('*')},
    {'k', kSs3, Char('+')},
    {'l', kSs3, Char(',')},
    {'m', kSs3, Char('-')},
    {'n', kSs3, Char('.')},
    {'o', kSs3, Char('/')},
    {'p', kSs3, Char('0')},
    {'q', kSs3, Char('1')},
    {'r', kSs3, Char('2')},
    {'s', kSs3, Char('3')},
    {'t', kSs3, Char('4')},
    {'u', kSs3, Char('5')},
    {'v', kSs3, Char('6')},
    {'w', kSs3, Char('7')},
    {'x', kSs3, Char('8')},
    {'y', kSs3, Char('9')},
}};

struct TildeKey {
  std::int32_t number;
  KeyEvent key;
};

// CSI number ~. 1 and 4 are Home and End on the Linux console and in
// screen-like terminals, 7 and 8 in rxvt; 25 to 34 are the shifted function
// keys (F13 and up) of the Linux console and rxvt, keys the PC lacked.
constexpr std::array<TildeKey, 29> kTildeKeys = {{
    {1, Name(KeyName::kHome)},
    {2, Name(KeyName::kInsert)},
    {3, Name(KeyName::kDelete)},
    {4, Name(KeyName::kEnd)},
    {5, Name(KeyName::kPageUp)},
    {6, Name(KeyName::kPageDown)},
    {7, Name(KeyName::kHome)},
    {8, Name(KeyName::kEnd)},
    {11, Fn(1)},
    {12, Fn(2)},
    {13, Fn(3)},
    {14, Fn(4)},
    {15, Fn(5)},
    {17, Fn(6)},
    {18, Fn(7)},
    {19, Fn(8)},
    {20, Fn(9)},
    {21, Fn(10)},
    {23, Fn(11)},
    {24, Fn(12)},
    {25, Name(KeyName::kOther)},
    {26, Name(KeyName::kOther)},
    {28, Name(KeyName::kOther)},
    {29, Name(KeyName::kOther)},
    {31, Name(KeyName::kOther)},
    {32, Name(KeyName::kOther)},
    {33, Name(KeyName::kOther)},
    {34, Name(KeyName::kOther)},
    {57427, Name(KeyName::kOther)},  // keypad 5 (kitty)
}};

// rxvt's finals for the CSI number forms with modifiers instead of ~.
struct TildeVariant {
  char final;
  std::uint8_t modifiers;
};

constexpr std::array<TildeVariant, 4> kTildeVariants = {{
    {'~', 0},
    {'^', kControlModifier},
    {'$', kShiftModifier},
    {'@', kControlModifier | kShiftModifier},
}};

void Append(KeyEvent key, std::uint8_t modifiers, std::vector<KeyEvent>& out) {
  // Shift-Tab has its Shift in the name; a typed character has it in the code.
  if (key.name == KeyName::kShiftTab || key.name == KeyName::kCharacter) {
    modifiers = static_cast<std::uint8_t>(modifiers & ~kShiftModifier);
  }
  key.modifiers = static_cast<std::uint8_t>(key.modifiers | modifiers);
  out.push_back(key);
}

void DecodeNumbered(const ControlSequence& sequence, std::uint8_t variant_modifiers,
                    std::vector<KeyEvent>& out) {
  if (sequence.count == 0 || sequence.IsRelease()) return;
  // The ^ $ @ forms carry their modifiers in the final byte alone.
  if (variant_modifiers != 0 && sequence.count > 1) return;
  const std::int32_t number = sequence.Param(0, 0);
  for (const TildeKey& row : kTildeKeys) {
    if (row.number == number) {
      Append(row.key, static_cast<std::uint8_t>(variant_modifiers | sequence.Modifiers(1)), out);
      return;
    }
  }
  // Anything else (bracketed paste markers 200 and 201 among them) is swallowed.
}

// st's editing keys outside keypad-transmit mode: the control sequences that
// insert, delete and erase on a terminal (ICH mode, DCH, ED), sent bare.
struct EditingKey {
  char final;
  std::int32_t parameter;  // kEmpty: none
  KeyEvent key;
};

constexpr std::array<EditingKey, 3> kEditingKeys = {{
    {'h', 4, Name(KeyName::kInsert)},                                       // CSI 4 h: Insert
    {'P', ControlSequence::kEmpty, Name(KeyName::kDelete)},                 // CSI P: Delete
    {'J', ControlSequence::kEmpty, Name(KeyName::kEnd, kControlModifier)},  // CSI J: Ctrl-End
}};

bool DecodeEditingKey(const ControlSequence& sequence, std::vector<KeyEvent>& out) {
  if (sequence.count > 1) return false;
  const std::int32_t parameter = sequence.Param(0, ControlSequence::kEmpty);
  for (const EditingKey& row : kEditingKeys) {
    if (row.final == sequence.final && row.parameter == parameter) {
      out.push_back(row.key);
      return true;
    }
  }
  return false;
}

// CSI R is also the terminal's cursor position report (CSI row;col R): it is
// F3 only unparameterised or as 1;mods with some modifier.
bool IsFunctionKeyR(const ControlSequence& sequence) {
  if (sequence.count == 0) return true;
  return sequence.count >= 2 && sequence.Param(0, 1) == 1 && sequence.Param(1, 1) >= 2;
}

}  // namespace

void DecodeKeySequence(const ControlSequence& sequence, bool editing_sequences,
                       std::vector<KeyEvent>& out) {
  if (!sequence.plain()) return;
  const bool csi = sequence.introducer == '[';
  if (csi) {
    if (DecodeEditingKey(sequence, out)) {
      // CSI P is F1 where the kitty protocol is on; the others mean nothing there.
      if (!editing_sequences && out.back().name == KeyName::kDelete) out.back() = Fn(1);
      return;
    }
    if (sequence.final == 'u') {
      DecodeKittyKey(sequence, out);
      return;
    }
    if (sequence.final == '~' && sequence.Param(0, 0) == 27 && sequence.count >= 3) {
      DecodeModifiedKey(sequence, out);
      return;
    }
    for (const TildeVariant& variant : kTildeVariants) {
      if (variant.final == sequence.final) {
        DecodeNumbered(sequence, variant.modifiers, out);
        return;
      }
    }
    if (sequence.final == 'R' && !IsFunctionKeyR(sequence)) return;
  }
  const std::uint8_t form = csi ? kCsi : kSs3;
  for (const FinalKey& row : kFinalKeys) {
    if (row.final != sequence.final || (row.forms & form) == 0) continue;
    if (sequence.IsRelease()) return;
    // CSI 1;mods X, or the older CSI mods X and SS3 mods X.
    std::uint8_t modifiers = 0;
    if (sequence.count >= 2) {
      modifiers = sequence.Modifiers(1);
    } else if (sequence.count == 1 && sequence.Param(0, 1) > 1) {
      modifiers = sequence.Modifiers(0);
    }
    Append(row.key, modifiers, out);
    return;
  }
}

std::optional<KeyEvent> LinuxConsoleFunctionKey(char final) {
  if (final >= 'A' && final <= 'E') return KeyEvent::Function(final - 'A' + 1);
  return std::nullopt;
}

}  // namespace letrdril
