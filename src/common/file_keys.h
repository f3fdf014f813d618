// Keys read from a file. A file holds no terminal: no escape sequences and
// no UTF-8, just the bytes the PC would have read. Each byte is the key of
// that code page 437 code, so the line input's key table gives it its
// meaning: 13 is Enter, 10 (Ctrl-J) does nothing, 8 is Backspace, 9 Tab,
// 27 Esc, 3 Ctrl-C (the break at an input), 1 to 31 the other Ctrl keys,
// 32 to 255 the characters. Every front-end reads a redirected input this way.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace letrdril {

// The key of one byte of a file.
constexpr KeyEvent FileByteKey(std::uint8_t byte) {
  return KeyEvent::Character(byte);
}

// The keys of `bytes`, appended to `out` in order.
void AppendFileKeys(std::string_view bytes, std::vector<KeyEvent>& out);

}  // namespace letrdril
