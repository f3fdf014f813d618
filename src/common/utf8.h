// UTF-8 as the program reads it, strictly: the rules of a character's lead
// byte, shared by the terminal's byte-by-byte key decoder and DecodeUtf8
// (common/cp437.h). Overlong forms, surrogates and values past U+10FFFF are
// refused, as are bytes that never begin a character.
#pragma once

#include <optional>

namespace letrdril {

// What a lead byte (0x80 or more) begins: the continuation bytes that follow,
// the value's bits so far, and the range the first continuation byte must lie
// in (narrowed after E0, ED, F0 and F4); later ones lie in 0x80 to 0xBF.
struct Utf8Start {
  int continuation_bytes = 0;
  char32_t value = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};

// nullopt for a continuation byte, C0, C1 and F5 to FF.
std::optional<Utf8Start> Utf8Lead(unsigned char lead);

}  // namespace letrdril
