// Class codes from libsodium's random numbers.
#include "server/class_code.h"

#include <sodium.h>

namespace letrdril::server {

std::string NewClassCode() {
  std::string code;
  for (std::size_t i = 0; i < kClassCodeLength; ++i) {
    // Uniform over the alphabet: randombytes_uniform has no modulo bias.
    code += kClassCodeAlphabet[randombytes_uniform(kClassCodeAlphabet.size())];
  }
  return code;
}

bool IsClassCode(std::string_view text) {
  return text.size() == kClassCodeLength &&
         text.find_first_not_of(kClassCodeAlphabet) == std::string_view::npos;
}

}  // namespace letrdril::server
