// The PC key a browser's keydown stands for; the text that arrives through
// the page's input path is KeysFromText's (common/text_keys.h). Pure C++:
// the page hands over event.code, event.key and the modifiers held.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace letrdril {

struct BrowserKeyDown {
  std::string_view code;       // event.code: the physical key ("KeyA", "Pause", "ShiftLeft")
  std::string_view key;        // event.key: what it types ("a", "é", "Dead", "ArrowLeft")
  std::uint8_t modifiers = 0;  // KeyModifier bits held with it
  bool alt_graph = false;      // AltGraph down (getModifierState), whatever Ctrl and Alt say
  bool no_alt_graph = false;   // a system with no AltGr key (a Mac: Option is Alt), where
                               // Ctrl+Alt is always a chord, never a character
};

// The key the drill gets, or nullopt for keys the browser keeps (the system
// keys, and dead keys whose character comes through the input path).
std::optional<KeyEvent> KeyFromBrowser(const BrowserKeyDown& down);

}  // namespace letrdril
