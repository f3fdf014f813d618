// The progress file's place and its folders.
#include "store/progress_location.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "store/progress_db.h"

namespace letrdril {

// Works out the progress file's path from the environment alone, without touching the disk, and
// separately makes the folders above a file by recursion. A path named outright is returned as it
// stands, even a relative one.
std::optional<std::string> ProgressPath() {
  if (const char* chosen = std::getenv(kProgressVariable)) {
    if (!*chosen) return std::nullopt;
    return std::string(chosen);
  }
  const char* state = std::getenv("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored.
  if (state && state[0] == '/') return std::string(state) + "/letrdril/progress.sqlite";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::string(home) + "/.local/state/letrdril/progress.sqlite";
}

void MakeProgressFolders(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = file.substr(0, slash);
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) throw StoreError(folder + " is not a folder");
    return;
  }
  // mkdir makes one level, so parents come first. For /a/b/c.sqlite with only /a there, this call
  // finds /a and returns, then /a/b is made.
  MakeProgressFolders(folder);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw StoreError("cannot make " + folder + ": " + std::strerror(errno));
  }
}

}  // namespace letrdril
