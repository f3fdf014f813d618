// The progress file's place and its folders.
#include "store/progress_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error_text.h"
#include "store/progress_db.h"

namespace letrdril {
namespace {

// HOME, or the password database's home of the user the program runs as
// (as the shell and other programs take it when HOME is not set).
std::optional<std::string> HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored.
  if (state && state[0] == '/') return std::string(state);
  const std::optional<std::string> home = HomeFolder();
  if (!home) return std::nullopt;
  return *home + "/.local/state";
}

}  // namespace

std::optional<std::string> OwnProgressFolder() {
  if (std::getenv(kProgressVariable)) return std::nullopt;
  const std::optional<std::string> state = StateFolder();
  if (!state) return std::nullopt;
  return *state + "/letrdril";
}

std::optional<std::string> ProgressPath() {
  if (const char* chosen = std::getenv(kProgressVariable)) {
    if (!*chosen) return std::nullopt;
    return std::string(chosen);
  }
  const std::optional<std::string> folder = OwnProgressFolder();
  if (!folder) throw StoreError("no home folder (HOME is not set, nor the user's home known)");
  return *folder + "/progress.sqlite";
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : file.substr(0, slash);
}

void MakeProgressFolders(const std::string& file, bool tighten) {
  const std::string folder = FolderOf(file);
  if (folder.empty() || folder == "/") return;
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    MakeProgressFolders(folder);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw StoreError("cannot make " + folder + ": " + ErrorText(errno));
    }
    if (stat(folder.c_str(), &status) != 0)
      throw StoreError("cannot make " + folder + ": " + ErrorText(errno));
  }
  if (!S_ISDIR(status.st_mode)) throw StoreError(folder + " is not a folder");
  // Another user's folder could be theirs to change under the file; root's
  // (/tmp, say) is the system's.
  if (status.st_uid != geteuid() && status.st_uid != 0)
    throw StoreError(folder + " is another user's folder");
  if (tighten && status.st_uid == geteuid() && (status.st_mode & 077) != 0 &&
      chmod(folder.c_str(), 0700) != 0)
    throw StoreError("cannot make " + folder + " private: " + ErrorText(errno));
}

}  // namespace letrdril
