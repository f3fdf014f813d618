// Joining a class from the environment: LETRDRIL_CLASS names the class's
// link, LETRDRIL_CLASS_CA a certificate to trust for it. A value that cannot
// be used gets one line, and the drill goes on keeping its runs here only.
#pragma once

#include <memory>
#include <string>

#include "store/progress_writer.h"
#include "sync/class_sender.h"

namespace letrdril {

inline constexpr const char* kClassVariable = "LETRDRIL_CLASS";
inline constexpr const char* kClassCaVariable = "LETRDRIL_CLASS_CA";

struct ClassJoin {
  std::unique_ptr<ClassSender> sender;  // none when in no class
  std::string line;                     // why the class was not joined, or ""
};

// Reads the variables; `writer` is the progress record's (none when no
// record is kept: nothing can be sent then). Joins the writer to the class.
ClassJoin JoinClassFromEnvironment(ProgressWriter* writer);

// At the end: the sender's bounded last try; the lines for standard error.
std::string FinishClass(ClassJoin& joined);

}  // namespace letrdril
