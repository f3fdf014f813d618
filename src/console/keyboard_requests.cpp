// STUB: replaced by the requests implementation.
#include "console/text_console.h"

namespace letrdril {
void TextConsole::TakeUpRequests() {}
void TextConsole::Hold() {}
}  // namespace letrdril
