// The port the drill reports a run to: the run starting (once the name is
// entered), each letter once it is answered right, and the way the run ended.
// A recorder only listens; nothing it does changes the drill. The drill holds
// the null recorder unless a front-end gives it another (the progress store).
// The port and what it carries belong to the drill; the record's stores and
// its report build on them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/text.h"

namespace letrdril {

// How a run ended. kUnknown stays in the record when the process died.
enum class RunEnd : std::uint8_t { kUnknown, kFinished, kBreak, kError, kHangUp };

struct LetterRecord {
  int letter = 0;                 // 0 for A ... 25 for Z
  int misses = 0;                 // wrong judgements
  bool put_aside = false;         // skipped at two misses
  std::optional<double> seconds;  // first screen to right answer; none if never answered
  bool operator==(const LetterRecord&) const = default;
};

class RunRecorder {
 public:
  virtual ~RunRecorder() = default;
  // The name as typed (code page 437 bytes), just before the first letter.
  // The recorder stamps the start time, its front-end and the version.
  virtual void RunStarted(const Text& name) = 0;
  // A letter answered right: its wrong judgements, whether it was put aside
  // (skipped at two misses), and the seconds from its first screen.
  virtual void LetterAnswered(const LetterRecord& letter) = 0;
  // The run's end; `unanswered` holds the letters drilled but never answered
  // right (waiting at a skip, or in progress at a break), without seconds.
  virtual void RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) = 0;
};

// Keeps nothing: the drill's recorder when no record is kept.
class NullRecorder : public RunRecorder {
 public:
  void RunStarted(const Text&) override {}
  void LetterAnswered(const LetterRecord&) override {}
  void RunEnded(RunEnd, const std::vector<LetterRecord>&) override {}
};

}  // namespace letrdril
