// STUB: replaced by the pause implementation.
#include "console/text_console.h"

namespace letrdril {
void TextConsole::PauseSeconds(std::int32_t) {}
}  // namespace letrdril
