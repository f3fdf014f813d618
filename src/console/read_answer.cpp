// STUB: replaced by the line input implementation.
#include "console/text_console.h"

namespace letrdril {
void TextConsole::ReadAnswer(Text& target) { target.clear(); }
}  // namespace letrdril
