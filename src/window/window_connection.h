// The window system's connection behind SDL's window, where the program
// knows it (X11, Wayland): the descriptor to sleep on, so that the
// connection is read only when it has something to read, and whether the
// window is gone. On other video drivers there is none and SDL's own wait
// is used (see EventWait).
#pragma once

namespace letrdril {

class WindowConnection {
 public:
  virtual ~WindowConnection() = default;

  // The descriptor that becomes readable when the window system sends.
  virtual int fd() const = 0;
  // Events read from the connection and not yet handed to SDL (no reading):
  // SDL_PumpEvents takes them up.
  virtual bool EventsQueued() const = 0;
  // Around a sleep on fd(): BeginSleep is false when events wait already
  // (then no sleep, and no EndSleep); EndSleep after the sleep.
  virtual bool BeginSleep() { return !EventsQueued(); }
  virtual void EndSleep() {}
  // The window is gone: destroyed from outside, or the connection lost.
  virtual bool gone() const = 0;
};

}  // namespace letrdril
