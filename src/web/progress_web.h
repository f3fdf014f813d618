// The progress record in the page. The drill's recorder hands each record
// to the page's store (IndexedDB, progress-store.js) as it happens. The
// report: the page loads the stored history into the module, and the report
// screen and its keys, the same code as the program's own report, are shown
// over the drill's display until a key leaves them; the CSV is made from the
// same history by the same writer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/ports.h"
#include "console/screen.h"
#include "pixels/text_pixels.h"
#include "progress/history.h"
#include "progress/progress_csv.h"
#include "progress/report_browser.h"
#include "progress/run_recorder.h"

namespace letrdril {

// A name as the screen shows it, in UTF-8 (for the page's own text).
std::string ShownText(const Text& cp437);

// The drill's recorder in the page: each call goes to the page at once.
class WebRecorder : public RunRecorder {
 public:
  void RunStarted(const Text& name) override;
  void LetterAnswered(const LetterRecord& letter) override;
  void RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) override;
};

// The report over the page's display: shown on request, given the keys
// while shown, and the drill's own screen put back when it is left.
class WebProgress {
 public:
  explicit WebProgress(Display& display) : display_(display) {}

  // The history as the page loads it: runs oldest first, each followed by its letters.
  void Clear() { runs_.clear(); }
  void AddRun(RunRecord run) { runs_.push_back(std::move(run)); }
  void AddLetter(const LetterRecord& letter);

  // Shows the list of players over what the display shows, which `under`
  // and `cursor` hold for its return.
  void Show(const ScreenCellArray& under, const CursorView& cursor);
  // While shown: acts on the key and draws again; false once the report is left.
  bool Key(const KeyEvent& key);
  void Hide();
  bool shown() const { return browser_.has_value(); }

  // The whole history as CSV.
  std::string Csv() const { return ProgressCsv(runs_); }
  // The player whose report is shown, if one is.
  const PlayerReport* report() const { return browser_ ? browser_->report() : nullptr; }

 private:
  void Draw();

  Display& display_;
  std::vector<RunRecord> runs_;
  std::optional<ProgressBrowser> browser_;
  Screen under_;
  CursorView under_cursor_;
};

}  // namespace letrdril
