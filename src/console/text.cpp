// The string steps of the console.
#include "console/text.h"

#include "console/errors.h"

namespace letrdril {

Text CharString(int code) {
  // Checked first, because the cast would turn 256 into code 0.
  if (code < 0 || code > 255) RefuseCall(LETRDRIL_RESUME_ADDRESS());
  return Text(1, static_cast<char>(code));
}

Text RepeatChar(int count, int code) {
  // A bad code is refused even when count is 0; a count of -1 would become a huge size_t.
  if (count < 0 || code < 0 || code > 255) RefuseCall(LETRDRIL_RESUME_ADDRESS());
  return Text(static_cast<std::size_t>(count), static_cast<char>(code));
}

Text UpperCase(const Text& text) {
  Text upper = text;
  for (char& c : upper) {
    // Codes 128 to 255 fail this test whether char is signed or not.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool TextEquals(const Text& a, const Text& b) {
  return a == b;
}

}  // namespace letrdril
