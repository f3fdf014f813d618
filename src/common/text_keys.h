// Keys of typed text: a window's text input, a page's committed composition
// or paste, which arrive as UTF-8 rather than as key presses. Each character
// that code page 437 has becomes the key of its code; control characters,
// characters without a code and bytes that are not UTF-8 are dropped.
#pragma once

#include <string_view>
#include <vector>

#include "console/key.h"

namespace letrdril {

std::vector<KeyEvent> KeysFromText(std::string_view utf8);

}  // namespace letrdril
