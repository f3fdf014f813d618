// The three ways the program stops, and the one stop sequence they share.
//
// The stop messages are written to the console output (standard output) at
// the terminal's own cursor, not through the screen model, so they land where
// the model's cursor stands and scroll the real terminal like any other output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/text_console.h"

// The first byte of the program's image (GNU ld): the base the error report's
// address is counted from, so it is the same from run to run.
extern "C" const char __executable_start;

namespace letrdril {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A short fixed pause before the key wait empties the queue, so a key still
// held from typing does not end the wait at once.
constexpr Instant kKeyWaitSettle = kTimerHz / 5;

std::string FormatAddress(const void* resume_address) {
  const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  const auto where = reinterpret_cast<std::uintptr_t>(resume_address);
  const std::uintptr_t offset = where >= base ? where - base : where;
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  return text;
}

}  // namespace

void TextConsole::HandOverAtCursor() {
  // Every stop switches the key labels off.
  if (key_labels_on_) ToggleKeyLabels();
  Present();
  ports_.display.HandOver(screen_.row(), std::min(screen_.column(), kScreenColumns));
}

void TextConsole::EndProgram() {
  throw ProgramStop{StopKind::kEnd};
}

void TextConsole::BreakStop() {
  keyboard_.Clear();
  HandOverAtCursor();
  ports_.output.Write("*Break*");
  throw ProgramStop{StopKind::kBreak};
}

void TextConsole::ErrorStop(std::string_view message, const void* resume_address) {
  HandOverAtCursor();
  std::string report;
  report += kLineEnd;
  report += message;
  report += " in ";
  report += "module ";
  report += "LETRDRIL";
  report += " at address ";
  report += FormatAddress(resume_address);
  report += kLineEnd;
  ports_.output.Write(report);
  throw ProgramStop{StopKind::kError};
}

void TextConsole::ErrorStop(const ConsoleError& error) {
  ErrorStop(error.what(), error.resume_address());
}

void TextConsole::FinishStop(const ProgramStop& stop) {
  // The speaker falls silent, a tone still sounding included.
  ports_.sound.Silence();
  tones_.clear();

  if (stop.kind != StopKind::kEnd && ports_.output.Interactive()) {
    ports_.output.Write(kLineEnd);
    ports_.output.Write("Hit any key to return to system");
    const Instant settle = ports_.clock.Now() + kKeyWaitSettle;
    while (keyboard_.AwaitKeyDown(settle)) {
    }
    keyboard_.Collect();
    keyboard_.Clear();
    keyboard_.AwaitKeyDown(kForever);
    keyboard_.Clear();
    ports_.output.Write(kLineEnd);
  }

  if (stop.kind == StopKind::kEnd) {
    // The screen stays as drawn; the cursor goes where the last output left it.
    HandOverAtCursor();
  }
}

}  // namespace letrdril
