// What must still happen when the terminal hangs up or the window is closed:
// those end the process as SIGHUP does, from inside a key wait, so the
// layers above register here what they need done first (the progress
// record's end, written out). Run on the program's one thread, never from a
// signal handler.
#pragma once

#include <functional>

namespace letrdril {

// Registers `hook` for as long as it lives; hooks run newest first. A hook
// that `needs_time` (it writes to a disk) asks that a SIGHUP be taken up on
// the program's thread, through the hooks, instead of ending the process in
// the signal handler; Release() gives that up early.
class HangUpHook {
 public:
  explicit HangUpHook(std::function<void()> hook, bool needs_time = false);
  ~HangUpHook();
  HangUpHook(const HangUpHook&) = delete;
  HangUpHook& operator=(const HangUpHook&) = delete;
  void Release();

 private:
  std::function<void()> hook_;
  bool needs_time_;
};

// True while a hook that needs time is registered. Async-signal-safe.
bool HangUpHooksNeedTime();

// Runs the registered hooks, once: a hook that hangs up again runs nothing.
void RunHangUpHooks();

}  // namespace letrdril
