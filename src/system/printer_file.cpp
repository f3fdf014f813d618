// The printer copy written to a file, without ever blocking the drill.
#include "system/printer_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/cp437.h"
#include "common/error_text.h"

namespace letrdril {
namespace {

// write() with SIGPIPE held off: a FIFO whose reader has gone answers EPIPE
// instead of ending the process, and the signal it raised is taken back.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  const bool already_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  const int saved_errno = errno;
  if (n < 0 && saved_errno == EPIPE && !already_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
  return n;
}

}  // namespace

PrinterFile::~PrinterFile() {
  if (fd_ >= 0 && !backlog_.empty()) Flush();  // what a reader behind has room for now
  if (fd_ >= 0) close(fd_);
}

void PrinterFile::Fail(const std::string& why) {
  failed_ = true;
  backlog_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  failure_ = "letrdril: the printer copy to " + path_ + " stopped: " + why;
}

bool PrinterFile::Flush() {
  std::size_t written = 0;
  while (written < backlog_.size()) {
    const ssize_t n =
        WriteWithoutSigpipe(fd_, backlog_.data() + written, backlog_.size() - written);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // a reader behind
    if (n <= 0) {
      Fail(n < 0 ? ErrorText(errno) : "nothing was written");
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  backlog_.erase(0, written);
  if (backlog_.size() > kBacklogLimit) {
    Fail("its reader takes nothing");
    return false;
  }
  return true;
}

void PrinterFile::Write(std::string_view cp437) {
  if (path_.empty() || failed_) return;
  if (fd_ < 0) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one, and writes to a full one return instead of waiting.
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
               0644);
    if (fd_ < 0) {
      Fail(errno == ENXIO ? "nobody reads the FIFO" : ErrorText(errno));
      return;
    }
  }
  backlog_ += PrinterTextFromCp437(cp437);
  Flush();
}

}  // namespace letrdril
