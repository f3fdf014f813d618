// The drill's reports to its recorder.
#include "flow/drill_record.h"

namespace letrdril {

// Turns the drill's events into reports for the recorder. ScreenShown and PutAside only note facts
// for each letter, which Answered and Ended read later. Answers and the end are dropped until
// Started has run, and Ended shuts the record, so a later answer or a second end reports nothing.
void DrillRecord::Started(const Text& name) {
  started_ = true;
  recorder_.RunStarted(name);
}

void DrillRecord::ScreenShown(int letter) {
  Letter& entry = letters_[static_cast<std::size_t>(letter)];
  // Later screens of the same letter leave this instant alone, so the time reported covers its
  // wrong answers too.
  if (started_ && !entry.first_screen) entry.first_screen = clock_.Now();
}

void DrillRecord::PutAside(int letter) {
  letters_[static_cast<std::size_t>(letter)].put_aside = true;
}

void DrillRecord::Answered(int letter, int misses) {
  Letter& entry = letters_[static_cast<std::size_t>(letter)];
  if (!started_ || ended_ || entry.answered) return;
  entry.answered = true;
  const Instant shown = entry.first_screen.value_or(clock_.Now());
  const double seconds = static_cast<double>(clock_.Now() - shown) / static_cast<double>(kTimerHz);
  recorder_.LetterAnswered({letter, misses, entry.put_aside, seconds});
}

void DrillRecord::Ended(RunEnd end, const RunState& state) {
  if (!started_ || ended_) return;
  ended_ = true;
  std::vector<LetterRecord> unanswered;
  for (int l = 0; l < kLetterCount; ++l) {
    const Letter& entry = letters_[static_cast<std::size_t>(l)];
    // Letters never shown are left out; one still waiting behind a skip is included.
    if (entry.first_screen && !entry.answered) {
      unanswered.push_back(
          {l, state.drills[static_cast<std::size_t>(l)].misses, entry.put_aside, std::nullopt});
    }
  }
  recorder_.RunEnded(end, unanswered);
}

RunEnd RunEndFor(StopKind kind) {
  switch (kind) {
    case StopKind::kEnd:
      return RunEnd::kFinished;
    case StopKind::kBreak:
      return RunEnd::kBreak;
    case StopKind::kError:
      return RunEnd::kError;
  }
  return RunEnd::kUnknown;
}

}  // namespace letrdril
