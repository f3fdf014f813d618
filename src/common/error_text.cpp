// ErrorText over strerror_r, in either of its two forms.
#include "common/error_text.h"

#include <string.h>

namespace letrdril {
namespace {

// The GNU form returns the text (in the buffer or a constant string of its own).
[[maybe_unused]] const char* TextOf(const char* result, const char*) {
  return result;
}
// The POSIX form returns 0 once it has filled the buffer.
[[maybe_unused]] const char* TextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}

}  // namespace

std::string ErrorText(int error_number) {
  char buffer[256] = "";
  return TextOf(strerror_r(error_number, buffer, sizeof buffer), buffer);
}

}  // namespace letrdril
