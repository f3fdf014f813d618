// The drill: the title screen that asks for the player's name, then the
// letters A to Z, each drilled until it is answered right.
#pragma once

#include <array>
#include <cstdint>

#include "console/text.h"
#include "letters/letter_table.h"

namespace letrdril {

class TextConsole;
class DrillRecord;
class RunRecorder;

// One per letter, zeroed at start and never reset during a run.
struct DrillState {
  std::int16_t row = 0;     // screen row of the glyph row being drawn
  Text answer;              // the line most recently read for this letter
  std::int16_t misses = 0;  // wrong judgements of this letter so far
};

// Everything a run keeps, for the whole run; a test makes a fresh one.
struct RunState {
  Text PlayerName;
  std::int16_t FrameTop = 0;
  std::int16_t FrameBottom = 0;
  std::int16_t FrameLeft = 0;
  std::int16_t FrameRight = 0;
  std::array<DrillState, kLetterCount> drills{};

  // Drills in progress, as the player sees them (waiting ones included), and
  // the deepest nesting of DrillLetter calls the run needed.
  int drills_in_progress = 0;
  int deepest_call_nesting = 0;
};

class AlphabetDrill {
 public:
  // `record`, when given, hears what happens (the progress record); it
  // changes nothing the drill does.
  AlphabetDrill(TextConsole& console, RunState& state, DrillRecord* record = nullptr)
      : console_(console), state_(state), record_(record) {}

  // The title screen, then DrillLetter for A to Z. Does not return: the run
  // ends inside the drill for Z, or earlier through a stop.
  [[noreturn]] void RunAlphabet();
  void DrawFrame(const std::int16_t& top, const std::int16_t& bottom, const std::int16_t& left,
                 const std::int16_t& right);
  // Drills the letter at `letter` (0 for A ... 25 for Z) until it is answered right.
  void DrillLetter(int letter);

 private:
  void DrawDrillScreen(const LetterEntry& entry, DrillState& drill);

  TextConsole& console_;
  RunState& state_;
  DrillRecord* record_;
  int call_nesting_ = 0;
};

// Runs the whole program over a console: the drill, then the stop it ends in.
// Returns the exit code: 0 after EndProgram and BreakStop, 1 after ErrorStop.
// The run is reported to `recorder` when one is given. A hang-up (HangUpStop
// from a key wait) ends the record and goes on unwinding to the caller.
int RunProgram(TextConsole& console, RunState& state, RunRecorder* recorder = nullptr);
// The same over a record the caller keeps: for a front-end whose hang-up
// comes from outside the drill's key waits (a page's tab closed while the
// drill is suspended), which then ends `record` itself.
int RunProgram(TextConsole& console, RunState& state, DrillRecord& record);

}  // namespace letrdril
