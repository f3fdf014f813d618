// KeysFromText: UTF-8 decoded a character at a time, each looked up in the
// code page.
#include "common/text_keys.h"

#include "common/cp437.h"

namespace letrdril {

std::vector<KeyEvent> KeysFromText(std::string_view utf8) {
  std::vector<KeyEvent> keys;
  while (!utf8.empty()) {
    std::size_t length = 1;
    const auto character = DecodeUtf8(utf8, length);
    utf8.remove_prefix(length);
    if (!character || *character < 32) continue;
    if (const auto code = Cp437FromUnicode(*character)) keys.push_back(KeyEvent::Character(*code));
  }
  return keys;
}

}  // namespace letrdril
