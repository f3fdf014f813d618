// The three PC requests (Ctrl-Break, Ctrl-NumLock, Ctrl-PrtSc) and the keys
// of today's keyboards that stand for them. Every terminal can send the
// Ctrl-Alt letters (Esc followed by the control character); terminals that
// speak the kitty keyboard protocol also report Pause, Print Screen and the
// lock keys themselves, and those keys then work as on the PC.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/key.h"

namespace letrdril {

// One request and the keys that make it, as the README's key table shows them.
struct RequestKeys {
  KeyName request;
  std::string_view pc_key;          // the PC's own key
  std::string_view every_terminal;  // works wherever the program runs
  // The same where a terminal keeps the first chord for itself (urxvt keeps
  // Ctrl-Alt-C and Ctrl-Alt-S, konsole Ctrl-Alt-S); "" where none is needed.
  std::string_view second_chord;
  std::string_view reporting_terminals;  // where the terminal reports the key itself
};

inline constexpr std::array<RequestKeys, 3> kRequestKeys = {{
    {KeyName::kBreakRequest, "Ctrl-Break", "Ctrl-Alt-C", "Ctrl-Alt-B",
     "Ctrl-Pause, Ctrl-Scroll Lock"},
    {KeyName::kHoldRequest, "Ctrl-NumLock", "Ctrl-Alt-S", "Ctrl-Alt-N", "Pause, Ctrl-Num Lock"},
    {KeyName::kPrintCopyRequest, "Ctrl-PrtSc", "Ctrl-Alt-P", "", "Ctrl-Print Screen"},
}};

// Keys that only terminals with the kitty keyboard protocol report.
enum class SystemKey : std::uint8_t { kCapsLock, kScrollLock, kNumLock, kPrintScreen, kPause };

// The PC key for a system key with the given KeyModifier bits: a lock key,
// a request, or kOther.
KeyEvent SystemKeyEvent(SystemKey key, std::uint8_t modifiers);

// Turns Alt with the control character of a request letter into that
// request; every other key is returned as it is.
KeyEvent WithRequests(KeyEvent key);

}  // namespace letrdril
