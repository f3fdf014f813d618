// The progress record in the page's drill module. The drill's recorder
// hands each record to the page's store (IndexedDB, progress-store.js) as
// it happens. The report itself is a module of its own (report_module.cpp),
// loaded when the page first shows it; here is only the cover it is shown
// on: cells laid over the drill's display while the report is up, with the
// drill's own screen put back when it is left.
#pragma once

#include <string>
#include <vector>

#include "console/key.h"
#include "console/ports.h"
#include "console/screen.h"
#include "flow/run_recorder.h"
#include "pixels/text_pixels.h"
#include "progress/history.h"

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

// Cells shown over the display; what the display showed comes back after.
class ScreenCover {
 public:
  explicit ScreenCover(Display& display) : display_(display) {}

  // The cells to show, written by the page before Show.
  ScreenCells& cells() { return cells_; }
  // Shows the cells; the first time, keeps `under` and `cursor` for Hide.
  void Show(const ScreenCells& under, const CursorView& cursor);
  void Hide();
  bool shown() const { return shown_; }

 private:
  Display& display_;
  ScreenCells cells_{};
  bool shown_ = false;
  Screen under_;
  CursorView under_cursor_;
};

}  // namespace letrdril
