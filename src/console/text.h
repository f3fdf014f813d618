// Texts of the PC console: counted strings of code page 437 bytes, and the
// string steps the drill builds its output from.
#pragma once

#include <string>

namespace letrdril {

// A text is a string of code page 437 bytes (any byte 0 to 255).
using Text = std::string;

// The one-character text of a code 0 to 255; any other code is refused.
Text CharString(int code);
// count copies of code; count 0 gives the empty text, a negative count is refused.
Text RepeatChar(int count, int code);
// A copy in which a to z become A to Z; every other byte stays as it is.
Text UpperCase(const Text& text);
// Same length and the same byte at every position: case-sensitive, no trimming.
bool TextEquals(const Text& a, const Text& b);

}  // namespace letrdril
