// The small interfaces through which the console reaches the machine: the
// display, the keys, the clock, the sound device, the console output for stop
// messages and the printer. The terminal layer implements them for Linux;
// tests implement them with a recording display, scripted keys and a virtual clock.
#pragma once

#include <optional>
#include <string_view>

#include "console/key.h"
#include "console/timing.h"

namespace letrdril {

class Screen;

enum class CursorShape : unsigned char {
  kUnderline,  // the lowest scan line: overwrite mode
  kHalfBlock,  // the lower half of the cell: insert mode
};

struct CursorView {
  bool visible = false;
  CursorShape shape = CursorShape::kUnderline;
  int row = 1;     // 1 to 25
  int column = 1;  // 1 to 80
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant Now() = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen model and the cursor. Called before every wait, so a
  // display writes one frame of what changed since the last call.
  virtual void Present(const Screen& screen, const CursorView& cursor) = 0;
  // The console bell.
  virtual void Bell() = 0;
  // Before stop messages: put the real cursor at (row, column), plain
  // attributes, so the messages written to the console output land there.
  virtual void HandOver(int row, int column) = 0;
  // The stop messages, as the console output writes them into the screen
  // (before the Present that shows them): for a display that cannot show the
  // screen itself, such as a terminal too small for it.
  virtual void ConsoleText(std::string_view /*text*/) {}
  // The stop's key wait ("Hit any key to return to system") has had its
  // key: the run's screen has been seen to its end (a window need not keep
  // it up any longer). Not called when there was no key wait.
  virtual void StopKeyWaitEnded() {}
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next key press, or nullopt once the clock reaches `deadline`
  // (kForever waits without a limit). A break that reaches the input apart
  // from its keys (a signal) comes before the keys still unread. Blocks;
  // never spins.
  virtual std::optional<KeyEvent> WaitKey(Instant deadline) = 0;
  // Waits until the clock reaches `deadline` (never kForever) and takes no
  // key: what arrives meanwhile stays unread here, in order, for a later
  // WaitKey. For a console whose queue is full. A break that reaches the
  // input apart from its keys (a signal) ends the wait early and is returned
  // as KeyName::kBreakRequest; nullopt at the deadline. Blocks; never spins.
  virtual std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) = 0;
};

// A tone for the sound device: a square wave of `frequency` Hz (0 = silence of
// the same length) from `start` to `end`, both on the console's clock.
struct ToneRecord {
  int frequency = 0;
  Instant start = 0;
  Instant end = 0;
  bool operator==(const ToneRecord&) const = default;
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Appends a tone; tones arrive in order, each starting where the last ended
  // or later.
  virtual void Play(const ToneRecord& tone) = 0;
  // Stops the sounding tone at once and drops those waiting.
  virtual void Silence() = 0;
};

// Where the stop messages go (standard output), and whether the key wait
// applies (standard input and standard output both the terminal).
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void Write(std::string_view text) = 0;  // ASCII text and "\r\n" line ends
  virtual bool Interactive() = 0;
  // True when this output is the screen itself (standard output is the
  // terminal the screen is drawn on): the console then writes the messages
  // into the screen model, each character in the colours of its cell, and
  // shows them, instead of calling Write.
  virtual bool ShowsOnScreen() { return false; }
};

// The printer copy's destination: code page 437 text, "\r\n" line ends, and
// code 8 for the print head one column back (the line input's editing).
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Write(std::string_view cp437) = 0;
};

}  // namespace letrdril
