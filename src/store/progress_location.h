// Where the progress record is kept: LETRDRIL_PROGRESS names the file (set
// but empty: nothing is kept), otherwise $XDG_STATE_HOME/letrdril/
// progress.sqlite, with ~/.local/state in place of an unset or relative
// XDG_STATE_HOME.
#pragma once

#include <optional>
#include <string>

namespace letrdril {

inline constexpr const char* kProgressVariable = "LETRDRIL_PROGRESS";

// The file, or nullopt when nothing is to be kept (or no home is known).
std::optional<std::string> ProgressPath();

// Makes the folders above `file` that are missing, each 0700. Throws StoreError.
void MakeProgressFolders(const std::string& file);

}  // namespace letrdril
