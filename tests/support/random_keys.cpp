// A megabyte of seeded random key bytes (random_keys.h).
#include "random_keys.h"

#include <cstddef>
#include <random>

namespace letrdril::testing {

// Draws 1 MiB from a generator seeded by the caller, then filters, then adds Enters; the Enters
// come last because the filter would turn them into 'x'.
std::string RandomKeyBytes(unsigned seed, bool stop_keys, int line_ends) {
  std::mt19937 random(seed);
  std::string bytes(1 << 20, '\0');
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (char& byte : bytes) {
    byte = static_cast<char>(any_byte(random));
    if (!stop_keys && (byte == '\x03' || byte == '\r')) byte = 'x';
  }
  std::uniform_int_distribution<std::size_t> anywhere(0, bytes.size() - 1);
  // Places may repeat, so fewer than `line_ends` new Enters can result.
  for (int i = 0; i < line_ends; ++i) bytes[anywhere(random)] = '\r';
  return bytes;
}

}  // namespace letrdril::testing
