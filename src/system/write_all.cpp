// WriteAll: write() until every byte is out, or the descriptor refuses.
#include "system/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace letrdril {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace letrdril
