// Keys read from a file: one key per byte.
#include "common/file_keys.h"

namespace letrdril {

void AppendFileKeys(std::string_view bytes, std::vector<KeyEvent>& out) {
  out.reserve(out.size() + bytes.size());
  for (const char byte : bytes) out.push_back(FileByteKey(static_cast<std::uint8_t>(byte)));
}

}  // namespace letrdril
