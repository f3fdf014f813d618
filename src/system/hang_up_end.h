// The program's end after a hang-up (the terminal gone, the window closed):
// killed by SIGHUP, so the wait status says so, whichever front-end it was.
#pragma once

namespace letrdril {

// SIGHUP's default action, even where it was ignored or blocked by whoever
// started the program; the exit status 128 + SIGHUP should that not end it.
[[noreturn]] void EndAsHangUp();

}  // namespace letrdril
