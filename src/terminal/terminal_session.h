// The console's display and keys on a Linux terminal: the screen model
// rendered to the terminal (with blink, resize and continue handled inside
// the key wait), and key presses decoded from standard input.
//
// From main:
//   std::string error;
//   auto session = TerminalSession::Open(&error);   // nullptr: print error, give up
//   ... TextConsole over *session (Display, KeyInput) and session->clock() ...
//   session->Restore();  // or let the destructor do it; every other way out is covered
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ports.h"
#include "system/monotonic_clock.h"
#include "terminal/keys/key_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace letrdril {

// True when standard input or output, or the controlling terminal, is a
// terminal the program can draw on.
bool HasTerminal();

// tmux drops the characters of an xterm that sends Alt as the eighth bit (its
// own default), and the drill's request for an Esc prefix stops at tmux.
inline constexpr std::string_view kTmuxNote =
    "letrdril: inside tmux the Ctrl-Alt keys (break, hold, printer copy) need the outer "
    "terminal to send Alt as Esc: for xterm, \"XTerm*metaSendsEscape: true\" in ~/.Xresources "
    "(or \"set -g allow-passthrough on\" in ~/.tmux.conf)\n";

class TerminalSession : public Display, public KeyInput {
 public:
  // Takes over the terminal (see Terminal::Open) and asks it the start-up
  // questions (terminal/terminal_probe.h). nullptr with `error` set when that
  // cannot be done, or when the terminal cannot place its cursor (TERM=dumb).
  static std::unique_ptr<TerminalSession> Open(std::string* error);
  ~TerminalSession() override;  // Close()

  // Display
  void Present(const Screen& screen, const CursorView& cursor) override;
  void Bell() override;
  void HandOver(int row, int column) override;
  void ConsoleText(std::string_view text) override;
  // For a screen that ends on its last row (the progress report): the
  // shell's prompt goes on the line below it, never onto the screen.
  void HandOverBelow();

  // KeyInput: one poll() at a time on the keys, the signals' wake-up and the
  // terminal, with the timeout the nearest of the deadline, the Esc timeout
  // and the next blink change. A SIGINT arrives as KeyName::kBreakRequest,
  // ahead of the keys not yet taken; the end of a redirected standard input
  // as KeyName::kEndOfInput, once. Keys from the terminal go through the
  // decoder; a redirected input is read one key per byte (common/file_keys.h).
  // WaitLeavingKeys polls the same but the keys. A terminal closed under the
  // program, or a SIGHUP, throws HangUpStop (see Terminal::HangUp).
  std::optional<KeyEvent> WaitKey(Instant deadline) override;
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override;

  // Gives the terminal back as it was found (idempotent; the screen stays as drawn).
  void Restore();
  // Restore() and let go of the terminal, its signals and files.
  void Close();

  // Inside tmux, when no Ctrl-Alt chord reached the drill in the run: the
  // one line (kTmuxNote) that says how to make them, for after the run.
  std::string MultiplexerNote() const;

  MonotonicClock& clock() { return clock_; }
  // False when there is no terminal: frames are then drawn nowhere.
  bool has_screen() const { return terminal_->screen_fd() >= 0; }
  // The terminal's size as last seen.
  TerminalSize size() const { return size_; }
  // Bytes written to the terminal so far (for benchmarks).
  std::uint64_t bytes_written() const { return bytes_written_; }

 private:
  TerminalSession(std::unique_ptr<Terminal> terminal, ColourMode mode);

  void Draw();
  void Write(const std::string& bytes);
  // Blinking costs wake-ups only while a blinking cell is on view.
  bool BlinkActive() const {
    return have_frame_ && blink_matters_ && !blink_frozen_ && has_screen() && ShowsScreen(size_);
  }
  bool BlinkPhase(Instant now) const;
  // The one wait of both KeyInput calls: returns once a break is noted, a
  // key is at hand (when `take_keys`), or the deadline has come.
  void Wait(Instant deadline, bool take_keys);
  // The repaint a resize or a resume asked for, once its frame has come
  // (or at once with `now_anyway`), for the size the terminal has then.
  void RepaintIfDue(bool now_anyway = false);
  // Acts on the signals seen: a break noted, one repaint for any number of
  // resizes and continues.
  void ReadSignals();
  // Reads what has come on the keys, after the poll said something has.
  void ReadInput();
  void EnableKittyOnceAnswered();
  // Acts on the answers to the start-up questions as they come (the cursor
  // style and the Alt mode); the charset probe is waited for in Open.
  void UseAnswers();
  // Waits a little for the charset probe's answer on `fd`, through
  // `decoder`; keys read on the way are kept when `keep_keys`.
  void AwaitCharsetAnswer(int fd, KeyDecoder& decoder, bool keep_keys);

  std::unique_ptr<Terminal> terminal_;
  Renderer renderer_;
  KeyDecoder decoder_;
  MonotonicClock clock_;
  TerminalSize size_;
  std::string out_;

  ScreenCells cells_{};
  CursorView cursor_;
  int focus_row_ = 1;
  bool have_frame_ = false;
  bool blink_matters_ = false;
  bool blink_frozen_ = false;  // after HandOver: blinking cells stay shown
  bool shown_phase_ = true;

  std::deque<KeyEvent> keys_;
  std::vector<KeyEvent> decoded_;
  Instant escape_deadline_ = 0;
  // Repaints for resizes and resumes, at most one a display frame (1/70 s):
  // one still to come, and the earliest it may come.
  bool repaint_due_ = false;
  Instant next_repaint_ = 0;
  bool break_noted_ = false;  // a SIGINT not yet handed out
  bool input_ended_ = false;
  bool kitty_enabled_ = false;
  bool cursor_decided_ = false;
  bool alt_decided_ = false;
  bool inside_tmux_ = false;
  bool request_key_seen_ = false;  // a break, hold or printer-copy key came from the keys
  std::string stop_text_;          // the stop messages, for a terminal too small for the screen
  std::uint64_t bytes_written_ = 0;
};

}  // namespace letrdril
