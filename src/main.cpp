// letrdril: the program entry. Answers --help and --version, otherwise picks
// the front-end (the terminal or a window), takes over its screen and keys,
// the sound device and the clock, runs the drill, and turns the way it
// stopped into the exit code:
//   0  the drill ended after Z, or a break stopped it;
//   1  a console step failed (the report is on the screen), or the program
//      could not start (no usable terminal or display, out of memory);
//   2  a command-line argument it does not take;
//   255 a fault beneath the console (reported as a run-time error).
// A hang-up of the terminal, or closing the window, unwinds to the same end
// (the record kept, the screen given back) and then ends it as SIGHUP does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "flow/drill.h"
#include "report/progress_command.h"
#include "sound/alsa_sound.h"
#include "sync/class_join.h"
#include "system/console_output.h"
#include "system/hang_up_end.h"
#include "system/null_ports.h"
#include "system/printer_file.h"
#include "system/write_all.h"
#include "terminal/terminal_session.h"
#include "window/sdl_sound.h"
#include "window/window_session.h"

#ifndef LETRDRIL_VERSION
#define LETRDRIL_VERSION "0"
#endif

namespace letrdril {
namespace {

constexpr std::string_view kUsage =
    "Usage: letrdril [--terminal | --window [--square-pixels]] [--quiet]\n"
    "                [--progress[=csv] [NAME] [--no-bom] | --forget NAME]\n"
    "       letrdril --help | --version\n";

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
    "  --quiet          no sound (as LETRDRIL_SOUND=off); the timing stays the same\n"
    "  --progress [NAME]  show the progress report of NAME, or the list of\n"
    "                   players; CSV when standard output is not a terminal\n"
    "                   and --window is not given\n"
    "  --progress=csv [NAME]  write the progress record as CSV\n"
    "  --no-bom         CSV without the byte order mark that tells a\n"
    "                   spreadsheet it is UTF-8 (for scripts)\n"
    "  --forget NAME    forget every run of NAME, once confirmed on the screen\n"
    "                   (F on a player's report does the same)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "With neither --terminal nor --window: the terminal when there is one,\n"
    "otherwise the window when DISPLAY or WAYLAND_DISPLAY is set.\n"
    "\n"
    "Keys: Ctrl-C at an input, or Ctrl-Alt-C (or Ctrl-Alt-B) anywhere, stops\n"
    "the drill; Ctrl-Alt-S (or Ctrl-Alt-N) holds it until the next key;\n"
    "Ctrl-Alt-P switches the printer copy on or off (written to the file that\n"
    "LETRDRIL_PRINTER names). Where a terminal keeps a chord for itself, press\n"
    "the other (urxvt: Ctrl-Alt-B, Ctrl-Alt-N; konsole: Ctrl-Alt-N). Inside\n"
    "tmux they need the outer terminal to send Alt as Esc (xterm:\n"
    "XTerm*metaSendsEscape: true) or tmux's allow-passthrough on. In the\n"
    "window, Ctrl-Pause, Pause and Ctrl-PrintScreen do the same, and Alt-Enter\n"
    "switches fullscreen. Every key: man letrdril (in the source tree:\n"
    "man -l docs/letrdril.6).\n"
    "\n"
    "Progress: each run after the name is kept, letter by letter, in\n"
    "$XDG_STATE_HOME/letrdril/progress.sqlite (~/.local/state/letrdril/);\n"
    "LETRDRIL_PROGRESS=FILE keeps it elsewhere, LETRDRIL_PROGRESS= keeps nothing.\n"
    "In a class: LETRDRIL_CLASS=https://HOST:PORT/c/CODE also sends each run to\n"
    "the class server, from the record, whenever it can be reached;\n"
    "LETRDRIL_CLASS_CA=FILE trusts a server's own (self-signed) certificate.\n"
    "Exit codes: 0 finished or stopped, 1 error (or a terminal that cannot\n"
    "move its cursor, such as TERM=dumb), 2 bad argument,\n"
    "255 fault beneath the console; closing the window ends it as a hang-up does.\n";

// LETRDRIL_SOUND=off switches the sound off, as --quiet does.
constexpr const char* kSoundVariable = "LETRDRIL_SOUND";

enum class FrontEnd { kAuto, kTerminal, kWindow };

struct Options {
  FrontEnd front_end = FrontEnd::kAuto;
  bool square_pixels = false;
  bool quiet = false;                       // --quiet or LETRDRIL_SOUND=off
  std::optional<ProgressRequest> progress;  // --progress[=csv] [NAME]
};

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

FrontEnd ChooseFrontEnd(FrontEnd asked) {
  if (asked != FrontEnd::kAuto) return asked;
  if (HasTerminal()) return FrontEnd::kTerminal;
  return HasDisplay() ? FrontEnd::kWindow : FrontEnd::kTerminal;
}

// Keys come from standard input, not the window, when it is a file or a
// pipe; a terminal or /dev/null (a desktop's launcher) leaves them to the window.
bool StandardInputHoldsKeys() {
  struct stat status {};
  if (fstat(0, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

constexpr std::chrono::milliseconds kSoundShutdownLimit{500};

// Set once the console is running: a fault after that is a run-time error,
// one before it a start-up fault.
bool g_console_started = false;

// A front-end that cannot start: one line saying why.
int StartUpFailed(const std::string& error) {
  WriteAll(2, "letrdril: " + error + "\n");
  return 1;
}

// The printer file LETRDRIL_PRINTER names, or "" (the copy discarded).
std::string PrinterPath() {
  const char* path = std::getenv(kPrinterVariable);
  return path ? path : "";
}

// Once the screen is given back: why the printer copy stopped, if it did.
void ReportPrinter(const PrinterFile& printer) {
  if (!printer.failure().empty()) WriteAll(2, printer.failure() + "\n");
}

// Descriptors 0 to 2 that were closed at start are opened on /dev/null, so
// that no descriptor the program opens later (the signals' wake-up, the
// terminal) takes their place and is read as the keys or written as the
// messages.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: `fd` itself, as those below it are open by now.
    open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
}

// The drill's exit code, or none when it ended in a hang-up (HangUpStop
// unwound from a key wait, the run's record ended on the way): the caller's
// end is the same either way, and then dies by SIGHUP.
std::optional<int> RunDrill(TextConsole& console, RunState& state, RunRecorder* recorder) {
  try {
    return RunProgram(console, state, recorder);
  } catch (const HangUpStop&) {
    return std::nullopt;
  }
}

// Once the screen is given back: why the drill was not heard, if it was not.
void ReportSound(const std::string& no_sound) {
  if (!no_sound.empty()) WriteAll(2, "letrdril: " + no_sound + "\n");
}

int RunDrillInTerminal(const Options& options) {
  std::string error;
  auto session = TerminalSession::Open(&error);
  if (!session) return StartUpFailed(error);
  // Switched off, the tones go nowhere; the console keeps their timing all the same.
  NoSound no_sound;
  std::optional<AlsaSound> alsa;
  if (!options.quiet) alsa.emplace(session->clock());
  SoundSink& sound = alsa ? static_cast<SoundSink&>(*alsa) : no_sound;
  StandardOutput output;
  PrinterFile printer(PrinterPath());
  TextConsole console(ConsolePorts{*session, *session, session->clock(), sound, output, &printer});
  RunState state;
  const auto progress = MakeProgressWriter("terminal", LETRDRIL_VERSION);
  ClassJoin joined = JoinClassFromEnvironment(progress.get());
  g_console_started = true;
  const std::optional<int> exit_code = RunDrill(console, state, progress.get());
  sound.Silence();
  session->Restore();
  ReportPrinter(printer);
  if (alsa) ReportSound(alsa->NoSoundReason());
  if (exit_code) WriteAll(2, session->MultiplexerNote());
  FinishProgress(progress.get());
  WriteAll(2, FinishClass(joined));
  if (!exit_code) EndAsHangUp();
  // A sound device stuck inside alsa-lib must not keep the finished program
  // alive: the terminal is given back, so end here without waiting for it.
  if (alsa && !alsa->Shutdown(kSoundShutdownLimit)) _exit(*exit_code);
  return *exit_code;
}

int RunDrillInWindow(const Options& options) {
  std::string error;
  auto session = WindowSession::Open({options.square_pixels, StandardInputHoldsKeys()}, &error);
  if (!session) return StartUpFailed(error);
  NoSound no_sound;
  std::optional<SdlSound> sdl;
  if (!options.quiet) sdl.emplace(session->clock());
  SoundSink& sound = sdl ? static_cast<SoundSink&>(*sdl) : no_sound;
  session->set_bell_sound(&sound);
  PrinterFile printer(PrinterPath());
  TextConsole console(ConsolePorts{*session, *session, session->clock(), sound,
                                   session->console_output(), &printer});
  RunState state;
  const auto progress = MakeProgressWriter("window", LETRDRIL_VERSION);
  ClassJoin joined = JoinClassFromEnvironment(progress.get());
  g_console_started = true;
  const std::optional<int> exit_code = RunDrill(console, state, progress.get());
  sound.Silence();
  // The last screen stays, as the PC's did, until a key or the window's close.
  if (exit_code) session->Linger();
  ReportPrinter(printer);
  if (sdl) ReportSound(sdl->NoSoundReason());
  FinishProgress(progress.get());
  WriteAll(2, FinishClass(joined));
  if (!exit_code) EndAsHangUp();
  // Ended here, without SDL's teardown: SDL_Quit can meet SDL's own wake-up
  // message to a window it has just destroyed and end the process with an X
  // error instead of the drill's code. Nothing is left unwritten (the printer
  // file and the messages are written unbuffered); the window and the sound
  // device go with the process.
  std::_Exit(*exit_code);
}

// --progress: CSV when asked, or when standard output is not a terminal and
// no window was asked for; otherwise the report in the front-end the options
// choose.
int RunProgressReport(const Options& options) {
  const bool window_asked = options.front_end == FrontEnd::kWindow;
  // --forget asks on the screen: never without one.
  if (!options.progress->forget && (options.progress->csv || (!isatty(1) && !window_asked)))
    return WriteProgressCsv(*options.progress);
  if (ChooseFrontEnd(options.front_end) == FrontEnd::kWindow)
    return ShowProgressInWindow(*options.progress, options.square_pixels);
  return ShowProgressInTerminal(*options.progress);
}

// Reads the arguments into `options`; an exit code when the program is done.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  bool no_bom = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool answer = argument == "--help" || argument == "--version";
    if (answer && argc == 2) {
      WriteAll(1, argument == "--help" ? kHelp : "letrdril " LETRDRIL_VERSION "\n");
      return 0;
    }
    if (answer) {
      // --help and --version take no other argument: name the first other one.
      const std::string_view other = argv[i == 1 ? 2 : 1];
      WriteAll(2, "letrdril: unexpected argument '" + std::string(other) + "'\n");
      WriteAll(2, kUsage);
      return 2;
    }
    if (argument == "--terminal" || argument == "--window") {
      const FrontEnd asked = argument == "--terminal" ? FrontEnd::kTerminal : FrontEnd::kWindow;
      if (options.front_end != FrontEnd::kAuto && options.front_end != asked) {
        WriteAll(2, "letrdril: --terminal and --window exclude each other\n");
        WriteAll(2, kUsage);
        return 2;
      }
      options.front_end = asked;
    } else if (argument == "--square-pixels") {
      options.square_pixels = true;
    } else if (argument == "--no-bom") {
      no_bom = true;
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else if (argument == "--progress" || argument == "--progress=csv") {
      options.progress.emplace();
      options.progress->csv = argument != "--progress";
      // The name, when the next argument is not an option.
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
        options.progress->name = NameFromArgument(argv[++i]);
      }
    } else if (argument == "--forget") {
      if (i + 1 == argc) {
        WriteAll(2, "letrdril: --forget needs the player's name\n");
        WriteAll(2, kUsage);
        return 2;
      }
      options.progress.emplace();
      options.progress->forget = true;
      options.progress->name = NameFromArgument(argv[++i]);
    } else {
      WriteAll(2, "letrdril: unexpected argument '" + std::string(argument) + "'\n");
      WriteAll(2, kUsage);
      return 2;
    }
  }
  if (const char* sound = std::getenv(kSoundVariable); sound && *sound) {
    const std::string_view value = sound;
    if (value == "off") {
      options.quiet = true;
    } else if (value != "on") {
      WriteAll(2, "letrdril: " + std::string(kSoundVariable) + " is '" + std::string(value) +
                      "': on or off\n");
      return 2;
    }
  }
  // The shape of the window's pixels means nothing elsewhere: said, not ignored.
  if (options.square_pixels && options.front_end != FrontEnd::kWindow) {
    WriteAll(2, "letrdril: --square-pixels needs --window\n");
    WriteAll(2, kUsage);
    return 2;
  }
  if (no_bom && !options.progress) {
    WriteAll(2, "letrdril: --no-bom goes with --progress\n");
    WriteAll(2, kUsage);
    return 2;
  }
  if (options.progress) options.progress->bom = !no_bom;
  return std::nullopt;
}

}  // namespace
}  // namespace letrdril

int main(int argc, char** argv) {
  using letrdril::WriteAll;
  letrdril::OpenClosedStandardDescriptors();  // before anything opens a descriptor
  letrdril::Options options;
  if (const std::optional<int> done = letrdril::ParseArguments(argc, argv, options)) return *done;
  try {
    if (options.progress) return letrdril::RunProgressReport(options);
    if (letrdril::ChooseFrontEnd(options.front_end) == letrdril::FrontEnd::kWindow) {
      return letrdril::RunDrillInWindow(options);
    }
    return letrdril::RunDrillInTerminal(options);
  } catch (const letrdril::HangUpStop&) {
    letrdril::EndAsHangUp();  // the progress report's terminal or window went away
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
