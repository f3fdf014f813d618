// StdinKeys: a reader thread that takes standard input's bytes as keys, one key per byte.
#include "window/stdin_keys.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_keys.h"

namespace letrdril {
namespace {

// At this limit the reader stops reading, so the rest of a long input waits in the pipe or file.
constexpr std::size_t kQueueLimit = 4096;  // keys read ahead of the console

}  // namespace

StdinKeys::StdinKeys(std::function<void()> wake) : wake_(std::move(wake)) {
  // The pipe lets the destructor end a poll that has no input. If it cannot be made, Run polls
  // standard input alone.
  if (pipe2(stop_fds_, O_CLOEXEC) != 0) stop_fds_[0] = stop_fds_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

// The reader can be waiting in two places: the notify ends a wait for room, the byte a wait in
// poll. The descriptors are closed only after the join, when nothing polls them.
StdinKeys::~StdinKeys() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  if (stop_fds_[1] >= 0) {
    const char note = 1;
    while (write(stop_fds_[1], &note, 1) < 0 && errno == EINTR) {
    }
  }
  thread_.join();
  for (int fd : stop_fds_) {
    if (fd >= 0) close(fd);
  }
}

// Never blocks; an empty queue gives nullopt.
std::optional<KeyEvent> StdinKeys::Take() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  room_.notify_all();
  return key;
}

void StdinKeys::Run() {
  struct TlsCleanup {
    ~TlsCleanup() { SDL_TLSCleanup(); }  // SDL's per-thread data, on a thread SDL did not make
  } cleanup;
  std::vector<KeyEvent> decoded;
  char bytes[4096];
  bool ended = false;
  while (!ended) {
    // The second revents starts at 0 and stays so when only one entry is polled.
    pollfd fds[2] = {{0, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    if (poll(fds, stop_fds_[0] >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) continue;
    if (fds[1].revents) return;
    const ssize_t n = read(0, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Past this point, a read of 0 or any other error counts as the end of input.
    decoded.clear();
    if (n > 0) {
      AppendFileKeys(std::string_view(bytes, static_cast<std::size_t>(n)), decoded);
    } else {
      decoded.push_back(KeyEvent::Named(KeyName::kEndOfInput));
      ended = true;
    }
    for (const KeyEvent& key : decoded) {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return stopping_ || keys_.size() < kQueueLimit; });
      if (stopping_) return;
      const bool was_empty = keys_.empty();
      keys_.push_back(key);
      lock.unlock();
      // Called only when the queue stops being empty, so the consumer must Take until nullopt. The
      // lock is already released, so the callback may itself call Take.
      if (was_empty) wake_();
    }
  }
}

}  // namespace letrdril
