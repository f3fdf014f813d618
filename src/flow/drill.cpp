// The drill flow: the title screen, the order of the letters, and the letter
// drill with its counting, skip and nesting rules.
//
// Why DrillLetter is a loop: after a wrong answer a drill starts a new drill
// of the same letter and, once that returns, returns itself. That re-drill is
// the last thing the drill does, so the waiting drill has nothing left to do
// and the re-drill runs as the next turn of the loop in the same frame. Only
// a skip (two misses) needs a real nested call, because the waiting drill
// still has its own answer to judge when the next letter's drill returns; a
// skip only ever starts the next letter, so at most one frame per letter is
// ever waiting, and any number of wrong answers runs in constant memory.
#include "flow/drill.h"

#include <algorithm>

#include "console/text_console.h"
#include "flow/drill_record.h"
#include "letters/feedback.h"

namespace letrdril {
namespace {

constexpr int kLetterZ = kLetterCount - 1;

// Raises a miss count by one; it never goes back, so it stops at the top of
// its range instead of wrapping round to negative counts (and skips again).
void CountMiss(std::int16_t& misses) {
  if (misses < INT16_MAX) ++misses;
}

// Keeps the count of drills in progress while one DrillLetter call runs.
class DrillsInProgress {
 public:
  explicit DrillsInProgress(RunState& state) : state_(state) { Add(); }
  ~DrillsInProgress() { state_.drills_in_progress -= mine_; }
  void Add() {
    ++mine_;
    ++state_.drills_in_progress;
  }

 private:
  RunState& state_;
  int mine_ = 0;
};

}  // namespace

void AlphabetDrill::RunAlphabet() {
  console_.SetTextScreen(0);
  console_.SetColour(1, 15);
  console_.ClearScreen();

  state_.FrameTop = 5;
  state_.FrameBottom = 20;
  state_.FrameLeft = 5;
  state_.FrameRight = 75;
  console_.SetColour(4, 15);
  DrawFrame(state_.FrameTop, state_.FrameBottom, state_.FrameLeft, state_.FrameRight);

  console_.Locate(12, 20);
  console_.SetColour(12);
  console_.PrintLine("Enter your Name:");
  console_.Locate(12, 38);
  console_.ReadAnswer(state_.PlayerName);
  console_.Locate(13, 38);
  console_.PrintLine(UpperCase(state_.PlayerName));
  if (record_) record_->Started(state_.PlayerName);

  for (int letter = 0; letter < kLetterCount; ++letter) DrillLetter(letter);
  // The drill for Z ends the run; were the sequence ever to run out, it would
  // end the same way.
  console_.EndProgram();
}

void AlphabetDrill::DrawFrame(const std::int16_t& top, const std::int16_t& bottom,
                              const std::int16_t& left, const std::int16_t& right) {
  console_.Locate(top, left);
  console_.PrintLine(CharString(201));
  console_.Locate(top, right);
  console_.PrintLine(CharString(187));
  console_.Locate(bottom, left);
  console_.PrintText(CharString(200));
  console_.Locate(bottom, right);
  console_.PrintText(CharString(188));
  for (int r = top + 1; r <= bottom - 1; ++r) {
    console_.Locate(r, left);
    console_.PrintText(CharString(186));
    console_.Locate(r, right);
    console_.PrintText(CharString(186));
  }
  const Text edge = RepeatChar(right - left - 1, 205);
  console_.Locate(top, left + 1);
  console_.PrintLine(edge);
  console_.Locate(bottom, left + 1);
  console_.PrintText(edge);
}

void AlphabetDrill::DrawDrillScreen(const LetterEntry& entry, DrillState& drill) {
  console_.ClearScreen();
  console_.SetColour(entry.colour);
  DrawLetterGlyph(console_, entry, drill.row);
  console_.Locate(15, 12);
  console_.PrintLine(UpperCase(state_.PlayerName));
  console_.Locate(16, 12);
  console_.SetColour(12);
  console_.PrintLine("ENTER LETTER =");
}

void AlphabetDrill::DrillLetter(int letter) {
  const LetterEntry& entry = LetterTable()[letter];
  DrillState& drill = state_.drills[letter];
  DrillsInProgress in_progress(state_);
  ++call_nesting_;
  state_.deepest_call_nesting = std::max(state_.deepest_call_nesting, call_nesting_);
  struct Leave {
    int& nesting;
    ~Leave() { --nesting; }
  } leave{call_nesting_};

  for (;;) {
    if (record_) record_->ScreenShown(letter);
    DrawDrillScreen(entry, drill);
    console_.Locate(16, 28);
    console_.ReadAnswer(drill.answer);

    // Skip: with exactly two misses the answer waits while the next letter is drilled.
    if (drill.misses == 2) {
      if (record_) record_->PutAside(letter);
      PlaySweep(console_);
      if (letter != kLetterZ) DrillLetter(entry.next_letter);
    }

    if (TextEquals(UpperCase(drill.answer), entry.letter)) {
      if (record_) record_->Answered(letter, drill.misses);
      ShowRight(console_);
      console_.PauseSeconds(1);
      if (letter == kLetterZ) console_.EndProgram();
      return;
    }
    ShowWrong(console_);
    PlaySweep(console_);
    console_.PauseSeconds(1);
    CountMiss(drill.misses);
    in_progress.Add();  // the re-drill: the next turn of the loop
  }
}

int RunProgram(TextConsole& console, RunState& state, DrillRecord& record) {
  try {
    try {
      try {
        AlphabetDrill(console, state, &record).RunAlphabet();
      } catch (const ConsoleError& error) {
        console.ErrorStop(error);
      }
    } catch (const ProgramStop& stop) {
      record.Ended(RunEndFor(stop.kind), state);
      console.FinishStop(stop);
      return stop.kind == StopKind::kError ? 1 : 0;
    }
  } catch (const HangUpStop&) {
    // Also from the stop's key wait, where the record has already ended.
    record.Ended(RunEnd::kHangUp, state);
    throw;
  }
  return 0;
}

int RunProgram(TextConsole& console, RunState& state, RunRecorder* recorder) {
  NullRecorder no_record;
  DrillRecord record(recorder ? *recorder : no_record, console.clock());
  return RunProgram(console, state, record);
}

}  // namespace letrdril
