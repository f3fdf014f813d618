// Code page 437 and Unicode: the picture of every code 0 to 255 for the
// display, and the way back for characters the player types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace letrdril {

// The Unicode character shown for a code page 437 code. 0 and 255 show as a
// blank; 1 to 31 and 127 as their pictures (☺ ☻ ♥ ... ⌂).
char32_t UnicodeFromCp437(std::uint8_t code);

// The UTF-8 bytes of that character (1 to 3 bytes), appended to `out`.
void AppendUtf8ForCp437(std::uint8_t code, std::string& out);

// The printer copy as UTF-8 text: the characters as the screen shows them,
// "\r\n" as a plain line end, code 8 as a backspace (so an edited line,
// typed out on a terminal, ends up as the screen showed it).
std::string PrinterTextFromCp437(std::string_view cp437);

// Decodes one UTF-8 character from the front of `text` (not empty), strictly
// (common/utf8.h); nullopt when the bytes are not one. `length` is the bytes
// it took (at least 1).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& length);

// The code that a typed character stands for: ASCII 32 to 126 as themselves,
// the letters and signs of 128 to 254 (and no-break space as 255), and a
// Latin letter the code page lacks as its base letter (ł as l, ğ as g).
// nullopt for every other character: it is refused. The pictures of the
// control codes are not typed back: they would act as keys.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t character);

}  // namespace letrdril
