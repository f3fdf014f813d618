// Where the progress record is kept: LETRDRIL_PROGRESS names the file (set
// but empty: nothing is kept), otherwise $XDG_STATE_HOME/letrdril/
// progress.sqlite, with ~/.local/state in place of an unset or relative
// XDG_STATE_HOME; the home folder is HOME, or the password database's when
// HOME is unset or empty.
#pragma once

#include <optional>
#include <string>

namespace letrdril {

inline constexpr const char* kProgressVariable = "LETRDRIL_PROGRESS";

// The file, or nullopt when nothing is to be kept. Throws StoreError when no
// home folder is known.
std::optional<std::string> ProgressPath();

// The folder the program keeps its record in, `.../letrdril` (the one it
// makes and keeps 0700); nullopt when LETRDRIL_PROGRESS names the file,
// whose folder is the user's choice and left as it is.
std::optional<std::string> OwnProgressFolder();

// The folder of `file` ("" when it has none).
std::string FolderOf(const std::string& file);

// Makes the folders above `file` that are missing, each 0700; refuses a
// folder of `file` that another user (not root) owns, and tightens it to
// 0700 when `tighten` (the program's own folder). Throws StoreError.
void MakeProgressFolders(const std::string& file, bool tighten = false);

}  // namespace letrdril
