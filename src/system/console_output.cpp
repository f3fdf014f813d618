// StandardOutput: stop messages to file descriptor 1.
#include "system/console_output.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "system/write_all.h"

namespace letrdril {

void StandardOutput::Write(std::string_view text) {
  // Nowhere to write: the messages are lost, the stop goes on.
  WriteAll(1, text);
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
