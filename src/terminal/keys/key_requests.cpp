// Which keys make the three PC requests: the tables behind kRequestKeys.
#include "terminal/keys/key_requests.h"

namespace letrdril {
namespace {

struct SystemKeyRow {
  SystemKey key;
  KeyName alone;
  KeyName with_ctrl;
};

// Pause alone holds, as on the PC; Ctrl-Pause is the PC's Ctrl-Break, and the
// PC also took Ctrl-Scroll Lock for it (the two share one key cap there).
constexpr std::array<SystemKeyRow, 5> kSystemKeys = {{
    {SystemKey::kCapsLock, KeyName::kCapsLock, KeyName::kCapsLock},
    {SystemKey::kScrollLock, KeyName::kScrollLock, KeyName::kBreakRequest},
    {SystemKey::kNumLock, KeyName::kNumLock, KeyName::kHoldRequest},
    {SystemKey::kPrintScreen, KeyName::kOther, KeyName::kPrintCopyRequest},
    {SystemKey::kPause, KeyName::kHoldRequest, KeyName::kBreakRequest},
}};

struct AltControlRow {
  std::uint8_t code;  // the control character Ctrl-Alt-letter types
  KeyName request;
};

constexpr std::array<AltControlRow, 5> kAltControlRequests = {{
    {0x03, KeyName::kBreakRequest},      // Ctrl-Alt-C
    {0x02, KeyName::kBreakRequest},      // Ctrl-Alt-B, where Ctrl-Alt-C is kept
    {0x13, KeyName::kHoldRequest},       // Ctrl-Alt-S
    {0x0E, KeyName::kHoldRequest},       // Ctrl-Alt-N, where Ctrl-Alt-S is kept
    {0x10, KeyName::kPrintCopyRequest},  // Ctrl-Alt-P
}};

}  // namespace

KeyEvent SystemKeyEvent(SystemKey key, std::uint8_t modifiers) {
  for (const SystemKeyRow& row : kSystemKeys) {
    if (row.key == key) {
      return KeyEvent::Named((modifiers & kControlModifier) != 0 ? row.with_ctrl : row.alone);
    }
  }
  return KeyEvent::Named(KeyName::kOther);
}

KeyEvent WithRequests(KeyEvent key) {
  if (key.name != KeyName::kCharacter || (key.modifiers & kAltModifier) == 0) return key;
  for (const AltControlRow& row : kAltControlRequests) {
    if (row.code == key.code) return KeyEvent::Named(row.request);
  }
  return key;
}

}  // namespace letrdril
