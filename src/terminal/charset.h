// The characters a terminal takes, for drawing and for typed keys alike.
#pragma once

#include <cstdint>

namespace letrdril {

enum class Charset : std::uint8_t {
  kUtf8,    // UTF-8
  kLatin1,  // one byte each, ISO 8859-1
  kAscii,   // one byte each in a set of its own: only ASCII is read and written
};

}  // namespace letrdril
