// What must still happen when the terminal hangs up or the window is closed:
// those end the process as SIGHUP does, from inside a key wait, so the
// layers above register here what they need done first (the progress
// record's end, written out). Run on the program's one thread, never from a
// signal handler.
#pragma once

#include <functional>

namespace letrdril {

// Registers `hook` for as long as it lives; hooks run newest first.
class HangUpHook {
 public:
  explicit HangUpHook(std::function<void()> hook);
  ~HangUpHook();
  HangUpHook(const HangUpHook&) = delete;
  HangUpHook& operator=(const HangUpHook&) = delete;

 private:
  std::function<void()> hook_;
};

// Runs the registered hooks, once: a hook that hangs up again runs nothing.
void RunHangUpHooks();

}  // namespace letrdril
