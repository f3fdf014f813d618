// Stand-ins for the machine, for tests: a virtual clock, scripted keys that
// arrive at set instants, and a display, speaker and console output that
// record what they are given. ConsoleRig puts them together with a TextConsole.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/ports.h"
#include "console/screen.h"
#include "console/text_console.h"

namespace letrdril::testing {

class VirtualClock : public Clock {
 public:
  Instant Now() override { return now; }
  Instant now = 1'000'000;  // not 0, so tick boundaries are not trivially aligned
};

// Thrown when a test's script has no key left for a wait without a limit.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out while the console waited") {}
};

class ScriptedKeys : public KeyInput {
 public:
  explicit ScriptedKeys(VirtualClock& clock) : clock_(clock) {}

  // Keys already typed (they arrive now or, if later keys are scheduled, after them).
  void Type(const std::string& cp437);
  void Press(const KeyEvent& key);
  // A key that arrives at a given instant of the virtual clock.
  void PressAt(Instant at, const KeyEvent& key);
  // The end of a piped input, after the keys scheduled so far.
  void EndInput();
  // A break that reaches the input apart from the keys (a signal), at `at`.
  void SignalBreakAt(Instant at) { signal_breaks_.push_back(at); }

  std::optional<KeyEvent> WaitKey(Instant deadline) override;
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override;
  std::size_t pending() const { return events_.size(); }

 private:
  struct Scheduled {
    Instant at;
    KeyEvent key;
  };
  Instant LastTime() const;
  VirtualClock& clock_;
  std::deque<Scheduled> events_;
  std::deque<Instant> signal_breaks_;  // in order
};

class RecordingDisplay : public Display {
 public:
  struct Frame {
    std::array<ScreenCell, kScreenRows * kScreenColumns> cells;
    CursorView cursor;
    Instant at = 0;  // when it was first shown, by `clock` (0 without one)
  };
  void Present(const Screen& screen, const CursorView& cursor) override {
    ++presents;
    last_cursor = cursor;
    last_frame = screen.cells();
    if (keep_history && (history.empty() || history.back().cells != screen.cells() ||
                         history.back().cursor.visible != cursor.visible)) {
      history.push_back({screen.cells(), cursor, clock ? clock->Now() : 0});
    }
  }
  // When set, every frame that differs from the one before is kept.
  bool keep_history = false;
  Clock* clock = nullptr;
  std::vector<Frame> history;
  void Bell() override { ++bells; }
  void StopKeyWaitEnded() override { ++stop_key_waits_ended; }
  void HandOver(int row, int column) override {
    handover_row = row;
    handover_column = column;
  }
  int presents = 0;
  int bells = 0;
  int stop_key_waits_ended = 0;
  int handover_row = 0;
  int handover_column = 0;
  CursorView last_cursor;
  std::array<ScreenCell, kScreenRows * kScreenColumns> last_frame{};
};

class RecordingSound : public SoundSink {
 public:
  void Play(const ToneRecord& tone) override { tones.push_back(tone); }
  void Silence() override { ++silences; }
  std::vector<ToneRecord> tones;
  int silences = 0;
};

class RecordingOutput : public ConsoleOutput {
 public:
  void Write(std::string_view text) override { written += text; }
  bool Interactive() override { return interactive; }
  bool ShowsOnScreen() override { return on_screen; }
  std::string written;
  bool interactive = false;
  bool on_screen = false;  // the messages go onto the screen model, not to `written`
};

class RecordingPrinter : public Printer {
 public:
  void Write(std::string_view cp437) override { printed += cp437; }
  std::string printed;
};

// Everything a TextConsole needs, over fakes.
struct ConsoleRig {
  ConsoleRig();
  VirtualClock clock;
  ScriptedKeys keys{clock};
  RecordingDisplay display;
  RecordingSound sound;
  RecordingOutput output;
  RecordingPrinter printer;
  std::unique_ptr<TextConsole> console;
};

// The cp437 codes of `length` cells of a row from `column`.
std::string RowText(const Screen& screen, int row, int column = 1, int length = kScreenColumns);
// The whole screen as 25 lines of cp437 codes, for failure messages.
std::string ScreenDump(const Screen& screen);

}  // namespace letrdril::testing
