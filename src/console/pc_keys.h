// The PC keyboard's facts that every front-end maps its own keys onto: the
// chords that make the three requests (Ctrl-Break, Ctrl-NumLock, Ctrl-PrtSc),
// the system keys alone and with Ctrl, and the control codes that Ctrl gives
// with the sign keys. A front-end's table says only which of its native keys
// is which PC key; what the PC key then does is looked up here, so the
// terminal, the window and the page give the same key event for a chord.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace letrdril {

// The PC's own key for each request, as the README and the manual name it.
struct RequestName {
  KeyName request;
  std::string_view pc_key;
};
inline constexpr std::array<RequestName, 3> kRequestNames = {{
    {KeyName::kBreakRequest, "Ctrl-Break"},
    {KeyName::kHoldRequest, "Ctrl-NumLock"},
    {KeyName::kPrintCopyRequest, "Ctrl-PrtSc"},
}};

// The PC's keys that type nothing of their own.
enum class SystemKey : std::uint8_t { kPause, kScrollLock, kNumLock, kPrintScreen, kCapsLock };

struct SystemKeyRow {
  SystemKey key;
  std::string_view name;  // as the README and the manual name it
  KeyName alone;
  KeyName with_ctrl;
};

// Pause alone holds, as on the PC; Ctrl-Pause is the PC's Ctrl-Break, and the
// PC also took Ctrl-Scroll Lock for it (the two share one key cap there).
inline constexpr std::array<SystemKeyRow, 5> kSystemKeys = {{
    {SystemKey::kPause, "Pause", KeyName::kHoldRequest, KeyName::kBreakRequest},
    {SystemKey::kScrollLock, "Scroll Lock", KeyName::kScrollLock, KeyName::kBreakRequest},
    {SystemKey::kNumLock, "NumLock", KeyName::kNumLock, KeyName::kHoldRequest},
    {SystemKey::kPrintScreen, "PrintScreen", KeyName::kOther, KeyName::kPrintCopyRequest},
    {SystemKey::kCapsLock, "Caps Lock", KeyName::kCapsLock, KeyName::kCapsLock},
}};

// Ctrl-Alt with a letter: stand-ins for the requests that every front-end
// takes, whatever keys its platform has. The second of a request is for
// terminals that keep the first for themselves (urxvt keeps Ctrl-Alt-C and
// Ctrl-Alt-S, konsole Ctrl-Alt-S).
struct CtrlAltChord {
  char letter;  // a to z
  KeyName request;
};
inline constexpr std::array<CtrlAltChord, 5> kCtrlAltChords = {{
    {'c', KeyName::kBreakRequest},
    {'b', KeyName::kBreakRequest},
    {'s', KeyName::kHoldRequest},
    {'n', KeyName::kHoldRequest},
    {'p', KeyName::kPrintCopyRequest},
}};

// Ctrl with a sign key: the control code it types on the PC (the letters
// give 1 to 26). The key is named by its unshifted sign.
struct CtrlSign {
  char sign;
  std::uint8_t code;
};
inline constexpr std::array<CtrlSign, 6> kCtrlSigns = {{
    {'2', 0},
    {'[', 27},
    {'\\', 28},
    {']', 29},
    {'6', 30},
    {'-', 31},
}};

// What a system key is with the given KeyModifier bits (only Ctrl counts): a
// lock key, a request, or kOther. Requests and locks carry no modifiers.
KeyEvent SystemKeyEvent(SystemKey key, std::uint8_t modifiers);

// The request that Ctrl-Alt with `letter` (either case) makes, if any.
std::optional<KeyName> CtrlAltRequest(char letter);

// The control code of Ctrl with a letter (either case) or a sign key, if it has one.
std::optional<std::uint8_t> CtrlCode(char key);

}  // namespace letrdril
