// The variables read and checked, the sender started and tied to the writer.
#include "sync/class_join.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace letrdril {
namespace {

// Checks the environment's settings before anything is started, then ties a sender to the progress
// writer: the writer keeps a run's reports in the file and, after a kept write, calls the sender's
// waker. A failed check returns a line and no sender, so FinishClass has either that line or the
// sender's own result to give.
constexpr const char* kKeptHereOnly = "; the runs are kept here only\n";

// A value from the environment as it may be shown: control bytes as '?',
// so that nothing in it acts on the terminal.
std::string Shown(const std::string& value) {
  // Bytes from 0x80 up pass unchanged, so UTF-8 file names stay readable.
  std::string shown = value;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return shown;
}

// An unset variable and an empty one both come back as "", so callers treat them alike.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

ClassJoin JoinClassFromEnvironment(ProgressWriter* writer) {
  ClassJoin joined;
  const std::string value = Variable(kClassVariable);
  if (value.empty()) return joined;
  const std::optional<ClassLink> link = ParseClassLink(value);
  if (!link) {
    joined.line = std::string("letrdril: ") + kClassVariable +
                  " is not a class link of the form https://HOST:PORT/c/CODE" + kKeptHereOnly;
    return joined;
  }
  const std::string ca_file = Variable(kClassCaVariable);
  if (!ca_file.empty()) {
    // Opened only to learn whether it can be read, so that a wrong path is reported before the
    // run; the sender is given the path, not this descriptor.
    const int fd = ::open(ca_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      joined.line = std::string("letrdril: ") + kClassCaVariable + ": " + Shown(ca_file) + ": " +
                    std::strerror(errno) + kKeptHereOnly;
      return joined;
    }
    ::close(fd);
  }
  if (!writer) {
    joined.line = std::string("letrdril: ") + kClassVariable +
                  " needs the progress record, and LETRDRIL_PROGRESS is set empty; the runs are "
                  "not sent\n";
    return joined;
  }
  // The sender must exist before its waker can be handed to the writer, and both must be in place
  // before the first run starts.
  joined.sender = std::make_unique<ClassSender>(writer->path(), *link, ca_file);
  writer->JoinClass(link->link, joined.sender->Waker());
  return joined;
}

std::string FinishClass(ClassJoin& joined) {
  std::string lines = joined.line;
  if (joined.sender) lines += joined.sender->Finish(kClassFinishLimit);
  return lines;
}

}  // namespace letrdril
