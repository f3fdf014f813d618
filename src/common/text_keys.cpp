// KeysFromText: UTF-8 decoded a character at a time, each looked up in the
// code page.
#include "common/text_keys.h"

#include "common/cp437.h"

namespace letrdril {

KeyEvent TypedKey(char32_t character, std::uint8_t modifiers) {
  if (const auto code = Cp437FromUnicode(character)) return KeyEvent::Character(*code, modifiers);
  return KeyEvent::Named(KeyName::kRefusedCharacter, modifiers);
}

std::vector<KeyEvent> KeysFromText(std::string_view utf8) {
  std::vector<KeyEvent> keys;
  while (!utf8.empty()) {
    std::size_t length = 1;
    const auto character = DecodeUtf8(utf8, length);
    utf8.remove_prefix(length);
    // Control characters (C0, DEL, C1) are not typing.
    if (!character || *character < 32 || (*character >= 127 && *character < 0xA0)) continue;
    keys.push_back(TypedKey(*character));
  }
  return keys;
}

}  // namespace letrdril
