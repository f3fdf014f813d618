// letrdril: the program entry. Answers --help and --version, otherwise takes
// over the terminal, the sound device and the clock, runs the drill, and turns
// the way it stopped into the exit code:
//   0  the drill ended after Z, or a break stopped it;
//   1  a console step failed (the report is on standard output), or the
//      program could not start (no usable terminal, out of memory);
//   2  a command-line argument it does not take;
//   255 a fault beneath the console (reported as a run-time error).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "flow/drill.h"
#include "sound/alsa_sound.h"
#include "system/console_output.h"
#include "system/printer_file.h"
#include "terminal/terminal_session.h"

#ifndef LETRDRIL_VERSION
#define LETRDRIL_VERSION "0"
#endif

namespace letrdril {
namespace {

constexpr std::string_view kUsage =
    "Usage: letrdril [--terminal | --window [--square-pixels] | --help | --version]\n";

constexpr std::string_view kHelp =
    "letrdril - an alphabet drill on a PC colour text screen.\n"
    "\n"
    "Type your name, then the letter shown large on the screen, and Enter.\n"
    "A right answer shows RIGHT; a wrong one shows WRONG with a tone sweep, and\n"
    "the letter comes again. The drill runs from A to Z.\n"
    "\n"
    "  --terminal       run in the terminal, even when a display is reachable\n"
    "  --window         open a window, even when started from a terminal\n"
    "  --square-pixels  in the window, square pixels in place of the 4:3 shape\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "With neither --terminal nor --window: the terminal when there is one,\n"
    "otherwise the window when DISPLAY or WAYLAND_DISPLAY is set.\n"
    "\n"
    "Keys: Ctrl-C at an input, or Ctrl-Alt-C anywhere, stops the drill;\n"
    "Ctrl-Alt-S holds it until the next key; Ctrl-Alt-P switches the printer\n"
    "copy on or off (written to the file that LETRDRIL_PRINTER names). In the\n"
    "window, Ctrl-Pause, Pause and Ctrl-PrintScreen do the same, and Alt-Enter\n"
    "switches fullscreen. Every key: man letrdril.\n"
    "Exit codes: 0 finished or stopped, 1 error, 2 bad argument,\n"
    "255 fault beneath the console.\n";

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr std::chrono::milliseconds kSoundShutdownLimit{500};

// Set once the console is running: a fault after that is a run-time error,
// one before it a start-up fault.
bool g_console_started = false;

int RunDrillInTerminal() {
  std::string error;
  auto session = TerminalSession::Open(&error);
  if (!session) {
    WriteAll(1, "\r\nError during run-time initialization\r\n");
    WriteAll(2, "letrdril: " + error + "\n");
    return 1;
  }
  AlsaSound sound(session->clock());
  StandardOutput output;
  const char* printer_path = std::getenv(kPrinterVariable);
  PrinterFile printer(printer_path ? printer_path : "");
  TextConsole console(ConsolePorts{*session, *session, session->clock(), sound, output, &printer});
  RunState state;
  g_console_started = true;
  const int exit_code = RunProgram(console, state);
  sound.Silence();
  session->Restore();
  // A sound device stuck inside alsa-lib must not keep the finished program
  // alive: the terminal is given back, so end here without waiting for it.
  if (!sound.Shutdown(kSoundShutdownLimit)) _exit(exit_code);
  return exit_code;
}

}  // namespace
}  // namespace letrdril

int main(int argc, char** argv) {
  using letrdril::WriteAll;
  if (argc > 1) {
    const std::string_view argument = argv[1];
    const bool answer = argument == "--help" || argument == "--version";
    if (argc == 2 && argument == "--help") {
      WriteAll(1, letrdril::kHelp);
      return 0;
    }
    if (argc == 2 && argument == "--version") {
      WriteAll(1, "letrdril " LETRDRIL_VERSION "\n");
      return 0;
    }
    // The first argument not taken: after --help or --version, the one that follows.
    const std::string_view unexpected = answer ? argv[2] : argument;
    WriteAll(2, "letrdril: unexpected argument '" + std::string(unexpected) + "'\n");
    WriteAll(2, letrdril::kUsage);
    return 2;
  }
  try {
    return letrdril::RunDrillInTerminal();
  } catch (const std::bad_alloc&) {
    if (!letrdril::g_console_started) {
      WriteAll(1, "\r\nOut of memory\r\n");
      return 1;
    }
    WriteAll(1, "\r\nrun-time error R6018\r\n- not enough memory\r\n");
    return 255;
  } catch (const std::exception& fault) {
    WriteAll(1, "\r\nrun-time error R6019\r\n- " + std::string(fault.what()) + "\r\n");
    return 255;
  }
}
