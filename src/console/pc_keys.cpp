// Lookups in the PC keyboard's tables.
#include "console/pc_keys.h"

namespace letrdril {
namespace {

// Folds ASCII letters only; digits and signs come back unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

KeyEvent SystemKeyEvent(SystemKey key, std::uint8_t modifiers) {
  for (const SystemKeyRow& row : kSystemKeys) {
    if (row.key == key) {
      return KeyEvent::Named((modifiers & kControlModifier) != 0 ? row.with_ctrl : row.alone);
    }
  }
  // Only a value without a row in kSystemKeys gets here.
  return KeyEvent::Named(KeyName::kOther);
}

std::optional<KeyName> CtrlAltRequest(char letter) {
  for (const CtrlAltChord& chord : kCtrlAltChords) {
    // The table's letters must stay lower case, since only the argument is folded.
    if (chord.letter == Lower(letter)) return chord.request;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> CtrlCode(char key) {
  const char lower = Lower(key);
  // 'C' folds to 'c', and 99 - 97 + 1 gives 3.
  if (lower >= 'a' && lower <= 'z') return static_cast<std::uint8_t>(lower - 'a' + 1);
  for (const CtrlSign& sign : kCtrlSigns) {
    // '2' gives code 0, a real result: test the optional for presence, not its value for nonzero.
    if (sign.sign == key) return sign.code;
  }
  return std::nullopt;
}

}  // namespace letrdril
