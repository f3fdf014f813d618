// A real terminal for end-to-end tests: runs a program in a pseudo-terminal
// (forkpty) and feeds everything it writes to libvterm, so a test reads the
// screen cell by cell (characters, colours, blink), the cursor, the bytes
// written, and the terminal modes left behind.
//
// Waiting is by condition with a generous deadline, never a fixed sleep. A
// wait looks at every screen the program drew since the last look, not only
// the newest: bytes read are shown one control sequence at a time, and the
// wait stops at the first screen that meets its condition, so a screen that
// comes and goes between two reads (a banner during a pause) is never missed.
// What the wait has not shown yet is shown by the next read or wait.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace letrdril::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct TermCell {
  char32_t ch = U' ';  // libvterm's erased cells (0) read as a blank
  Rgb fg;
  Rgb bg;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct TermCursor {
  int row = 1;  // 1-based
  int column = 1;
  bool visible = true;
};

class PtyTerminal {
 public:
  PtyTerminal(int rows = 25, int columns = 80);
  ~PtyTerminal();  // kills the child if still running
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts argv[0] with the given arguments; `environment` entries are set on
  // top of the test's own environment (TERM defaults to xterm-256color, the
  // locale to C.UTF-8).
  // `stdin_path`, when not empty, becomes the child's standard input (the
  // screen still goes to the pseudo-terminal as its controlling terminal).
  void Start(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& environment = {},
             const std::string& stdin_path = "");

  // Makes the terminal an 8-bit one that does not read UTF-8 (each byte is
  // one character, as in a Latin-1 xterm). Call before Start.
  void SetEightBit();

  // Bytes typed at the terminal.
  void Send(const std::string& bytes);
  // Reads what the program wrote so far, without waiting, and shows all of it.
  void Pump();
  // Reads and shows the program's output step by step until `condition` holds
  // on the screen shown (checked after every control sequence) or `timeout`
  // passes; returns whether it held. On success the screen is the first one
  // that met the condition; the rest waits to be shown.
  bool WaitFor(const std::function<bool(PtyTerminal&)>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Waits until the screen shows `utf8` somewhere on row `row` (or anywhere, row 0).
  bool WaitForText(const std::string& utf8, int row = 0,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Pumps until no byte has come for `quiet` (the program waits for input).
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

  TermCell Cell(int row, int column);  // 1-based
  std::string RowText(int row);        // UTF-8, trailing blanks kept
  std::string ScreenText();            // all rows joined by '\n'
  TermCursor Cursor();

  void Resize(int rows, int columns);  // sets the pty size (SIGWINCH) and libvterm's
  void Signal(int signal_number);      // sends a signal to the child

  // Bytes of the program's output shown so far; Mark() shows everything read
  // and starts a new count, so the count holds only what comes after it.
  std::uint64_t bytes_written() const { return bytes_written_; }
  std::uint64_t bytes_since_mark() const { return bytes_written_ - mark_; }
  void Mark() {
    Pump();
    mark_ = bytes_written_;
  }
  // Everything the program wrote since Start() up to the screen shown, raw.
  const std::string& transcript() const { return transcript_; }

  // The pseudo-terminal's modes as the program left them (read through the master).
  termios Modes() const;
  // Closes the master side, as when a terminal window is closed under a program.
  void CloseMaster();

  // Waits for the child to end; returns the raw wait status (-1 on timeout).
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  pid_t pid() const { return pid_; }
  int master_fd() const { return master_; }

 private:
  struct Vt;
  // Reads what has come from the master into unseen_, without showing it.
  void Read();
  // Shows the next `length` bytes of unseen_ (past shown_).
  void Show(std::size_t length);
  // Checks `condition` on the screen shown, then after each step of unseen_
  // (a step ends before the next Esc); stops at the first step it holds.
  bool StepUntil(const std::function<bool(PtyTerminal&)>& condition);
  // WaitExit; `show` false leaves what it reads unshown.
  int WaitExitReading(std::chrono::milliseconds timeout, bool show);

  std::unique_ptr<Vt> vt_;
  int rows_;
  int columns_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool hung_up_ = false;  // the slave side is closed: nothing more will come
  int status_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::uint64_t mark_ = 0;
  std::string transcript_;
  std::string unseen_;  // read from the master; shown up to shown_
  std::size_t shown_ = 0;
  std::string held_utf8_;  // the start of a character whose rest has not come yet
  bool eight_bit_ = false;
};

// The PC palette as 24-bit colours, index 0 to 15 (for expectations).
Rgb PcColour(int index);

}  // namespace letrdril::testing
