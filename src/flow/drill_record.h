// What the drill tells its recorder, kept beside the drill so the drill's own
// steps stay as they are: when each letter's first screen was shown, which
// letters were put aside, which were answered, and how the run ended.
#pragma once

#include <array>
#include <optional>

#include "console/errors.h"
#include "console/ports.h"
#include "flow/drill.h"
#include "flow/run_recorder.h"

namespace letrdril {

class DrillRecord {
 public:
  DrillRecord(RunRecorder& recorder, Clock& clock) : recorder_(recorder), clock_(clock) {}

  // The name is entered and the first letter comes next.
  void Started(const Text& name);
  // A drill screen of `letter` is about to be drawn.
  void ScreenShown(int letter);
  void PutAside(int letter);
  // `letter` judged right after `misses` wrong judgements.
  void Answered(int letter, int misses);
  // The run's end (once; nothing before Started).
  void Ended(RunEnd end, const RunState& state);

 private:
  struct Letter {
    std::optional<Instant> first_screen;
    bool put_aside = false;
    bool answered = false;
  };
  RunRecorder& recorder_;
  Clock& clock_;
  bool started_ = false;
  bool ended_ = false;
  std::array<Letter, kLetterCount> letters_{};
};

// The record's end for the way a run stopped.
RunEnd RunEndFor(StopKind kind);

}  // namespace letrdril
