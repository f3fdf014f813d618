// The one owner of the terminal: finds it, saves its modes once, puts it in
// raw mode, and puts it back exactly as it was on every way out: the
// destructor, exit(), std::terminate, and the signals that end or stop the
// process. Signal handlers do only async-signal-safe work: write() of bytes
// prepared in advance, tcsetattr(), and a byte to a self-pipe for the signals
// the program itself acts on (SIGINT, SIGWINCH, SIGCONT).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/renderer.h"

namespace letrdril {

// What the self-pipe carries: one byte per signal the program acts on.
enum class SignalNote : char {
  kInterrupt = 'I',  // SIGINT: a break request
  kResize = 'W',     // SIGWINCH: repaint for the new size
  kContinue = 'C',   // SIGCONT: take the terminal again and repaint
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
  int signal_fd() const { return signal_read_fd_; }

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
  // The cursor style (DECSCUSR number 0 to 9) to give back on the way out;
  // -1 leaves the style alone.
  void NoteCursorStyle(int style);

  // Puts the terminal back as it was found (modes, cursor and its style,
  // colours, autowrap, kitty protocol, Alt mode). Idempotent; leaves the cursor where it is.
  void Restore();
  // Restore(), the signal handlers and exit hooks given back, files closed.
  void Close();

  // The terminal was closed under the program: restore what can be restored
  // and end the process as SIGHUP would.
  [[noreturn]] void EndAsHangup();

 private:
  Terminal() = default;
  bool input_is_terminal_ = false;
  int input_fd_ = 0;
  int screen_fd_ = -1;
  int signal_read_fd_ = -1;
  bool closed_ = false;
};

}  // namespace letrdril
