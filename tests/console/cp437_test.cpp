// Typed characters into code page 437: the table's own, a Latin letter the
// code page lacks kept as its base letter, and every other character
// refused (a key the line editor beeps at).
#include "common/cp437.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/text_keys.h"

namespace letrdril::testing {
namespace {

TEST(Cp437Test, TypedCharactersAreKeptRefusedOrFoldedToTheirBaseLetter) {
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> code;
  };
  const Case cases[] = {
      {U'a', 'a'},
      {U'\u00E9', 130},  // é, the table's own
      {U'\u00C4', 142},  // Ä, the table's own capital
      {U'\u0142', 'l'},
      {U'\u0141', 'L'},  // ł Ł
      {U'\u011F', 'g'},
      {U'\u0105', 'a'},  // ğ ą
      {U'\u015B', 's'},
      {U'\u0160', 'S'},  // ś Š
      {U'\u00C8', 'E'},  // È: É is in the table, È is not
      {U'\u00D8', 'O'},
      {U'\u0131', 'i'},  // Ø, dotless ı
      {U'\u0153', 'o'},
      {U'\u017F', 's'},               // œ, long s: their first letter
      {U'\u00FE', std::nullopt},      // þ: no base letter
      {U'\u00D7', std::nullopt},      // ×: a sign
      {U'\u0180', std::nullopt},      // ƀ: past Latin Extended-A
      {U'\u5C0F', std::nullopt},      // 小
      {U'\U0001F600', std::nullopt},  // 😀
      {U'\u263A', std::nullopt},      // ☺: a control code's picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.typed));
    EXPECT_EQ(Cp437FromUnicode(c.typed), c.code);
    EXPECT_EQ(TypedKey(c.typed),
              c.code ? KeyEvent::Character(*c.code) : KeyEvent::Named(KeyName::kRefusedCharacter));
  }
}

}  // namespace
}  // namespace letrdril::testing
