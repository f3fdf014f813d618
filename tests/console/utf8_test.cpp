// DecodeUtf8: one character from the front of a text, strictly, by the same
// lead-byte rules as the terminal's key decoder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/cp437.h"

namespace letrdril::testing {
namespace {

// Runs a table of byte strings through DecodeUtf8, comparing the character it returns, or its
// absence, and the byte count it reports through its second argument.
TEST(Utf8Test, DecodesWholeCharactersAndRefusesEveryIllFormedOne) {
  struct Case {
    const char* what;
    std::string bytes;
    // Empty when the bytes must be refused, which keeps refusal distinct from a decoded U+0000.
    std::optional<char32_t> character;
    std::size_t length;  // when decoded
  };
  // Trailing bytes in "Ab" and the C3 A9 row check that length covers the first character alone.
  // C0 AF carries the bits of 0x2F, which fits one byte, so it is overlong; F4 90 80 80 would be
  // 0x110000.
  const Case cases[] = {
      {"ASCII", "Ab", U'A', 1},
      {"two bytes", "\xC3\xA9!", U'\u00E9', 2},
      {"three bytes", "\xE2\x96\x88", U'\u2588', 3},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"the last character", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"overlong slash in two", "\xC0\xAF", std::nullopt, 0},
      {"overlong in three", "\xE0\x80\xAF", std::nullopt, 0},
      {"overlong in four", "\xF0\x80\x80\xAF", std::nullopt, 0},
      {"a surrogate", "\xED\xA0\x80", std::nullopt, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 0},
      {"F5 never leads", "\xF5\x80\x80\x80", std::nullopt, 0},
      {"a lone continuation", "\x80", std::nullopt, 0},
      {"cut short", "\xE2\x96", std::nullopt, 0},
      {"a plain byte where a continuation belongs",
       "\xC3("
       "A",
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a length left by an earlier row cannot satisfy the check.
    std::size_t length = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, length), c.character) << c.what;
    // After a refusal length is left unchecked, so the 0 in those rows promises nothing.
    if (c.character) {
      EXPECT_EQ(length, c.length) << c.what;
    }
  }
}

}  // namespace
}  // namespace letrdril::testing
