// STUB: replaced by the speaker implementation.
#include "console/text_console.h"

namespace letrdril {
void TextConsole::Tone(int, float) {}
void TextConsole::ForgetEndedTones(Instant) {}
void TextConsole::WaitForTonesToEnd() {}
void TextConsole::Bell() { ports_.display.Bell(); }
}  // namespace letrdril
