// The three ways the program stops, and the one stop sequence they share.
//
// The stop messages are written as the console output writes, not by the
// screen's own writing: plain characters from the model's cursor, each cell
// keeping its colours, a line end on the last row scrolling the whole screen.
// When standard output is not the screen they go there instead. The printer
// copy, when on, gets them too.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "console/number_text.h"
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
  return PaddedHex((offset >> 16) & 0xFFFF, 4) + ':' + PaddedHex(offset & 0xFFFF, 4);
}

}  // namespace

void TextConsole::BeginStop() {
  // Every stop switches the key labels off.
  if (key_labels_on_) ToggleKeyLabels();
}

void TextConsole::HandOverAtCursor() {
  Present();
  ports_.display.HandOver(screen_.row(), std::min(screen_.column(), kScreenColumns));
}

void TextConsole::WriteConsoleOutput(std::string_view text) {
  if (printer_copy_on_ && ports_.printer) ports_.printer->Write(text);
  if (ports_.output.ShowsOnScreen()) {
    screen_.ConsoleWrite(text);
    ports_.display.ConsoleText(text);
    // The system cursor shows where the console output stands, as it does
    // while the key wait waits.
    Present(
        {true, CursorShape::kUnderline, screen_.row(), std::min(screen_.column(), kScreenColumns)});
  } else {
    ports_.output.Write(text);
  }
}

void TextConsole::EndProgram() {
  throw ProgramStop{StopKind::kEnd};
}

void TextConsole::BreakStop() {
  keyboard_.Clear();
  BeginStop();
  WriteConsoleOutput("*Break*");
  throw ProgramStop{StopKind::kBreak};
}

void TextConsole::ErrorStop(std::string_view message, const void* resume_address) {
  BeginStop();
  std::string report;
  report += kLineEnd;
  report += message;
  report += " in ";
  report += "module ";
  report += "LETRDRIL";
  report += " at address ";
  report += FormatAddress(resume_address);
  report += kLineEnd;
  WriteConsoleOutput(report);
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
    WriteConsoleOutput(kLineEnd);
    WriteConsoleOutput("Hit any key to return to system");
    const Instant settle = ports_.clock.Now() + kKeyWaitSettle;
    while (keyboard_.AwaitKeyDown(settle)) {
    }
    keyboard_.Collect();
    keyboard_.Clear();
    // Shift, Ctrl, Alt or a lock key pressed alone is no key here.
    for (;;) {
      const std::optional<KeyEvent> key = keyboard_.AwaitKeyDown(kForever);
      if (!key || !IsModifierOnly(key->name)) break;
    }
    ports_.display.StopKeyWaitEnded();
    keyboard_.Clear();
    WriteConsoleOutput(kLineEnd);
  }

  // The screen stays as drawn; the cursor goes where the last output left it.
  BeginStop();
  HandOverAtCursor();
}

}  // namespace letrdril
