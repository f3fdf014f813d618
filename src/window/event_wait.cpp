// EventWait: the ppoll on the connection and the wake-up pipe, SDL's wait on
// other drivers, and the SIGINT handler.
#include "window/event_wait.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace letrdril {
namespace {

// On video drivers other than X11 and Wayland, SDL's wait is woken this
// often so that a signal's note is seen (the handler cannot reach SDL's queue).
constexpr int kSignalCheckMs = 250;

std::atomic<bool> g_interrupted{false};
// The write end of the wake-up pipe, for the signal handler.
std::atomic<int> g_wake_fd{-1};

extern "C" void NoteInterrupt(int) {
  const int saved = errno;
  g_interrupted.store(true);
  // Non-blocking: a full pipe already holds a wake-up.
  if (const int fd = g_wake_fd.load(); fd >= 0) {
    const ssize_t written = write(fd, "i", 1);
    static_cast<void>(written);
  }
  errno = saved;
}

}  // namespace

std::unique_ptr<EventWait> EventWait::Open(WindowConnection* connection, MonotonicClock& clock,
                                           std::string* error) {
  std::unique_ptr<EventWait> wait(new EventWait(connection, clock));
  if (pipe2(wait->fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = "cannot open a window: no pipe for its wake-ups";
    return nullptr;
  }
  if (!connection) wait->wake_event_ = SDL_RegisterEvents(1);
  g_wake_fd.store(wait->fds_[1]);
  // SIGINT is the break request, as in the terminal.
  struct sigaction interrupt {};
  interrupt.sa_handler = &NoteInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
  return wait;
}

EventWait::~EventWait() {
  g_wake_fd.store(-1);
  for (const int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

bool EventWait::TakeInterrupt() {
  return g_interrupted.exchange(false);
}

void EventWait::WakeUp() {
  const ssize_t written = write(fds_[1], "k", 1);
  static_cast<void>(written);  // a full pipe already holds a wake-up
  if (!connection_) {
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }
}

bool EventWait::Wait(Instant wake, Instant deadline) {
  return connection_ ? SleepOnConnection(wake) : SleepInSdl(wake, deadline);
}

bool EventWait::SleepOnConnection(Instant wake) {
  if (!connection_->BeginSleep()) return true;
  pollfd fds[2] = {{connection_->fd(), POLLIN, 0}, {fds_[0], POLLIN, 0}};
  timespec timeout{};
  if (wake != kForever) {
    const std::int64_t ns = std::max<std::int64_t>(0, clock_.NanosecondsUntil(wake));
    timeout.tv_sec = static_cast<std::time_t>(ns / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  const int ready = ppoll(fds, 2, wake == kForever ? nullptr : &timeout, nullptr);
  connection_->EndSleep();
  if (ready > 0 && fds[1].revents) {
    char notes[64];
    while (read(fds_[0], notes, sizeof notes) > 0) {
    }
  }
  return ready > 0 && fds[0].revents;
}

bool EventWait::SleepInSdl(Instant wake, Instant deadline) {
  const std::int64_t ns =
      wake == kForever ? std::int64_t{kSignalCheckMs} * 1'000'000 : clock_.NanosecondsUntil(wake);
  if (wake == deadline && ns < 1'000'000) {
    // A deadline closer than SDL's millisecond: slept out exactly; what
    // arrives meanwhile is taken on the next turn.
    clock_.SleepUntil(deadline);
    return false;
  }
  // A deadline may not pass; a blink may come a little late. The event
  // stays in SDL's queue.
  const std::int64_t ms = wake == deadline ? ns / 1'000'000 : (ns + 999'999) / 1'000'000;
  return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>(
                                           ms, std::int64_t{kSignalCheckMs}))) == 1;
}

}  // namespace letrdril
