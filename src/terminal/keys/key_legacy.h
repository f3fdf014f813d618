// Keys in the forms terminals have long sent, whatever TERM says: CSI and
// SS3 with a final letter (cursor keys, Home, End, F1 to F4, the keypad),
// CSI number ~ (editing and function keys, with rxvt's ^ $ @ variants) and
// the Linux console's F1 to F5, and the editing keys of st, which sends the
// terminal's own editing commands for them. The numbered forms go to key_kitty.h.
#pragma once

#include <optional>
#include <vector>

#include "console/key.h"
#include "terminal/keys/key_sequence.h"

namespace letrdril {

// The keys of one complete sequence without private marker or intermediate
// byte; unknown sequences and the terminal's answers give nothing.
// `editing_sequences`: bare CSI P is st's Delete (as CSI 4 h is its Insert
// and CSI J its Ctrl-End), not the F1 of the kitty keyboard protocol.
void DecodeKeySequence(const ControlSequence& sequence, bool editing_sequences,
                       std::vector<KeyEvent>& out);

// The Linux console's ESC [ [ A to E: F1 to F5; nothing for other finals.
std::optional<KeyEvent> LinuxConsoleFunctionKey(char final);

}  // namespace letrdril
