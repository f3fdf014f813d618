// StandardOutput: stop messages to file descriptor 1.
#include "system/console_output.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace letrdril {

void StandardOutput::Write(std::string_view text) {
  const char* data = text.data();
  std::size_t length = text.size();
  while (length > 0) {
    const ssize_t n = write(1, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the messages are lost, the stop goes on
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool StandardOutput::Interactive() {
  return isatty(0) != 0 && isatty(1) != 0;
}

bool StandardOutput::ShowsOnScreen() {
  if (isatty(1) == 0) return false;
  if (isatty(0) != 0) {
    struct stat in {
    }, out{};
    return fstat(0, &in) == 0 && fstat(1, &out) == 0 && in.st_rdev == out.st_rdev;
  }
  return tcgetsid(1) != -1;  // only the controlling terminal has a session
}

}  // namespace letrdril
