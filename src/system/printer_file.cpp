// The printer copy written to a file.
#include "system/printer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/cp437.h"

namespace letrdril {

PrinterFile::~PrinterFile() {
  if (fd_ >= 0) close(fd_);
}

void PrinterFile::Write(std::string_view cp437) {
  if (path_.empty() || failed_) return;
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
      failed_ = true;  // a printer that is not there: the copy goes nowhere, as on the PC
      return;
    }
  }
  const std::string out = PrinterTextFromCp437(cp437);
  std::string_view rest = out;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace letrdril
