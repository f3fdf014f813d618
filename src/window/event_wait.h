// The window's one wait for something to do: the window system's connection
// (when its descriptor is known, see WindowConnection), a wake-up pipe and
// a time to wake at, in one ppoll; nothing is read while nothing comes. On
// other video drivers it is SDL's own wait, woken at least every
// kSignalCheckMs to see the signals. The pipe is written by WakeUp (from
// any thread: keys from standard input) and by the SIGINT handler, which
// notes the break request that TakeInterrupt hands over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "system/monotonic_clock.h"
#include "window/window_connection.h"

namespace letrdril {

class EventWait {
 public:
  // Installs the SIGINT handler. `connection` may be null (SDL's wait);
  // it outlives the wait. nullptr with the reason when no pipe can be had.
  static std::unique_ptr<EventWait> Open(WindowConnection* connection, MonotonicClock& clock,
                                         std::string* error);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Sleeps until the window system has sent something, a wake-up, or
  // `wake` (kForever: no limit). `deadline` is never overslept (on SDL's
  // wait a blink may come a little late). True when there is something for
  // SDL_PumpEvents to read.
  bool Wait(Instant wake, Instant deadline);
  // Ends a Wait from another thread (or before it starts).
  void WakeUp();
  // A SIGINT came since it was last asked: taken.
  static bool TakeInterrupt();

 private:
  EventWait(WindowConnection* connection, MonotonicClock& clock)
      : connection_(connection), clock_(clock) {}
  bool SleepOnConnection(Instant wake);
  bool SleepInSdl(Instant wake, Instant deadline);

  WindowConnection* connection_;
  MonotonicClock& clock_;
  int fds_[2] = {-1, -1};
  std::uint32_t wake_event_ = 0;  // wakes SDL's own wait
};

}  // namespace letrdril
