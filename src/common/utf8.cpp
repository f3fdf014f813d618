// The lead bytes of strict UTF-8.
#include "common/utf8.h"

namespace letrdril {

std::optional<Utf8Start> Utf8Lead(unsigned char lead) {
  Utf8Start start;
  if (lead >= 0xC2 && lead <= 0xDF) {
    start.continuation_bytes = 1;
    start.value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    start.continuation_bytes = 2;
    start.value = lead & 0x0Fu;
    if (lead == 0xE0) start.second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) start.second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    start.continuation_bytes = 3;
    start.value = lead & 0x07u;
    if (lead == 0xF0) start.second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) start.second_high = 0x8F;  // nothing past U+10FFFF
  } else {
    return std::nullopt;
  }
  return start;
}

}  // namespace letrdril
