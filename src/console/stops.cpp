// STUB: replaced by the stops implementation.
#include "console/text_console.h"

namespace letrdril {
void TextConsole::EndProgram() { throw ProgramStop{StopKind::kEnd}; }
void TextConsole::BreakStop() { throw ProgramStop{StopKind::kBreak}; }
void TextConsole::ErrorStop(std::string_view, const void*) { throw ProgramStop{StopKind::kError}; }
void TextConsole::ErrorStop(const ConsoleError& e) { ErrorStop(e.what(), e.resume_address()); }
void TextConsole::FinishStop(const ProgramStop&) {}
}  // namespace letrdril
