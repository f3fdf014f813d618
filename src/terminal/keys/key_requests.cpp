// A terminal's Ctrl-Alt letter (Alt with its control character) as the PC's request.
#include "terminal/keys/key_requests.h"

namespace letrdril {

KeyEvent WithRequests(KeyEvent key) {
  if (key.name != KeyName::kCharacter || (key.modifiers & kAltModifier) == 0) return key;
  // Ctrl with a letter types its place in the alphabet, 1 to 26.
  if (key.code < 1 || key.code > 26) return key;
  if (const auto request = CtrlAltRequest(static_cast<char>('a' + key.code - 1))) {
    return KeyEvent::Named(*request);
  }
  return key;
}

}  // namespace letrdril
