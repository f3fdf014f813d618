// Keys of typed text: a window's text input, a page's committed composition
// or paste, which arrive as UTF-8 rather than as key presses, and the
// characters a terminal's bytes decode to. Each character that code page 437
// holds (a Latin letter it lacks as its base letter) becomes the key of its
// code; any other character becomes a refused key, which the line editor
// answers with its beep. Control characters and bytes that are not UTF-8
// are dropped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace letrdril {

// The key of one typed character (32 and up): its code, or kRefusedCharacter.
KeyEvent TypedKey(char32_t character, std::uint8_t modifiers = 0);

std::vector<KeyEvent> KeysFromText(std::string_view utf8);

}  // namespace letrdril
