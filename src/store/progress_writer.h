// The drill's recorder for the terminal and the window: hands each report to
// a writer thread, which keeps it in the SQLite file, so the drill never
// waits for the disk (nor for another program's lock: what meets one is
// kept and written once the lock is gone). The file is first opened (and made) when the run
// starts, after the name is entered. When the record cannot be kept the
// thread stops writing and keeps the reason, for one line once the screen
// is given back; the drill goes on as it would without a record.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "flow/run_recorder.h"

namespace letrdril {

class ProgressWriter final : public RunRecorder {
 public:
  // `path`: the file; `front_end`: "terminal" or "window".
  ProgressWriter(std::string path, std::string front_end, std::string version);
  ~ProgressWriter() override;

  // No record for this run, for `why` (no place for it is known): the one
  // line once the run is over, and nothing written.
  void Refuse(std::string why);

  void RunStarted(const Text& name) override;
  void LetterAnswered(const LetterRecord& letter) override;
  void RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) override;

  // Before the first run: the runs are made under the class `class_link`
  // (its outbox), and `written` is called on the writer thread after each
  // write that was kept.
  void JoinClass(std::string class_link, std::function<void()> written);
  // The record's file.
  const std::string& path() const;

  // Waits until everything handed over is written, or `limit` has passed.
  // The one line for standard error when the record was not kept, else "".
  std::string Finish(std::chrono::milliseconds limit);

  // How long each write took on the thread, in nanoseconds (for the benchmark).
  std::vector<std::int64_t> WriteTimes();

  struct Job;
  struct Shared;

 private:
  void Hand(Job job);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool started_ = false;  // a run was started
};

// How long the program waits at its end for the last writes (beyond the
// database's busy timeout).
inline constexpr std::chrono::milliseconds kProgressFinishLimit{6000};

}  // namespace letrdril
