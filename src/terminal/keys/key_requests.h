// The three PC requests as a terminal sends them. Every terminal can send the
// Ctrl-Alt letters of the PC's table (console/pc_keys.h) as Esc followed by
// the letter's control character; terminals that speak the kitty keyboard
// protocol also report Pause, Print Screen and the lock keys themselves, and
// those keys then work as on the PC.
#pragma once

#include "console/key.h"
#include "console/pc_keys.h"

namespace letrdril {

// Turns Alt with the control character of a request letter into that
// request; every other key is returned as it is.
KeyEvent WithRequests(KeyEvent key);

}  // namespace letrdril
