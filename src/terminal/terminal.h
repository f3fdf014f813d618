// The one owner of the terminal: finds it, saves its modes once, puts it in
// raw mode, and puts it back exactly as it was on every way out: the
// destructor, exit(), std::terminate, and the signals that end or stop the
// process. Signal handlers do only async-signal-safe work: write() of bytes
// prepared in advance, tcsetattr(), and for the signals the program itself
// acts on (SIGINT, SIGWINCH, SIGCONT) a flag of each signal's own and one
// wake-up of the key wait.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/renderer.h"

namespace letrdril {

// The signals the program acts on, seen since the last look. However many
// came, each counts once: one break, one repaint for a batch of resizes.
struct SignalsSeen {
  bool interrupt = false;  // SIGINT: a break request
  bool resize = false;     // SIGWINCH: repaint for the new size
  bool resume = false;     // SIGCONT (or a stop not carried out): take the terminal again
  bool hang_up = false;    // SIGHUP during the run: end it through the program's end
};

class Terminal {
 public:
  // Takes over the terminal. Keys come from standard input; the screen goes
  // to the controlling terminal (or standard input's terminal). With no
  // terminal at all it still succeeds, with screen_fd() -1. Only one
  // Terminal may be open at a time; returns nullptr and an error otherwise.
  static std::unique_ptr<Terminal> Open(std::string* error);
  ~Terminal();  // Close()
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Where keys are read: standard input, or, when that is the terminal, a
  // non-blocking description of that terminal of its own.
  int input_fd() const { return input_fd_; }
  // True when standard input is the terminal the screen goes to.
  bool input_is_terminal() const { return input_is_terminal_; }
  int screen_fd() const { return screen_fd_; }
  // Readable when a signal the program acts on has come: poll it with the keys.
  int wake_fd() const { return wake_fd_; }
  // The signals seen since the last call; the wake-up is spent first, so a
  // signal that comes meanwhile wakes the next poll and is never lost.
  SignalsSeen TakeSignals();

  // The terminal's size now (80x25 when it cannot be told).
  TerminalSize Size();

  // Writes all of `bytes` to the terminal; false once it is gone.
  bool Write(std::string_view bytes);

  // Raw mode again after the process was stopped and continued.
  void Retake();
  // The kitty keyboard protocol was pushed: pop it on the way out.
  void NoteKittyPushed();
  // Alt was asked for as an Esc prefix, which the terminal did not do
  // before: turn it off on the way out (false: nothing to give back).
  void NoteAltPrefixTaken(bool taken);
  // Inside tmux: asks the terminal outside it for Alt as an Esc prefix
  // through tmux's passthrough, and puts its mode back on the way out.
  void TakeOuterAltPrefix();
  // Frames draw lines from the DEC graphics set (a terminal that is not
  // UTF-8): the ASCII set is chosen again on the way out.
  void NoteLineGraphics();
  // The cursor style (DECSCUSR number 0 to 9) to give back on the way out;
  // -1 leaves the style alone.
  void NoteCursorStyle(int style);

  // Puts the terminal back as it was found (modes, cursor and its style,
  // colours, autowrap, kitty protocol, Alt mode). Idempotent; leaves the cursor where it is.
  // On the program's way out: a SIGHUP after it ends the process at once.
  void Restore();
  // Restore(), the signal handlers and exit hooks given back, files closed.
  void Close();

  // The terminal was closed under the program, or SIGHUP came: restore what
  // can be restored (`to_bottom`: the cursor put below the screen first, as
  // for a signal) and throw HangUpStop, which the program's end turns into
  // death by SIGHUP (system/hang_up_end.h).
  [[noreturn]] void HangUp(bool to_bottom = false);

 private:
  Terminal() = default;
  bool input_is_terminal_ = false;
  int input_fd_ = 0;
  int screen_fd_ = -1;
  int wake_fd_ = -1;
  bool closed_ = false;
};

}  // namespace letrdril
