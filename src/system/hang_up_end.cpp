// Death by SIGHUP after a hang-up.
#include "system/hang_up_end.h"

#include <signal.h>

#include <cstdlib>

namespace letrdril {

void EndAsHangUp() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigset_t hangup;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  // Unblocked only after the default action is back; while blocked, the raised signal would just
  // stay pending.
  pthread_sigmask(SIG_UNBLOCK, &hangup, nullptr);
  raise(SIGHUP);
  // SIGHUP is 1, so this gives 129.
  std::_Exit(128 + SIGHUP);
}

}  // namespace letrdril
