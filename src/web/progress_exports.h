// What the page's entry needs of the progress record: the recorder the drill
// reports to, the run a closed tab ends, and the report's cover, which takes
// the keys while it is shown.
#pragma once

#include "console/key.h"
#include "flow/drill.h"
#include "flow/drill_record.h"
#include "flow/run_recorder.h"
#include "web/web_ports.h"

namespace letrdril {

// The run going on, while this lives: a tab closed meanwhile ends its record
// as a hang-up. The drill, suspended in a key wait, never resumes, so the
// record is ended here and not by a stop that unwinds.
class RunOnView {
 public:
  RunOnView(DrillRecord& record, const RunState& state);
  ~RunOnView();
  RunOnView(const RunOnView&) = delete;
  RunOnView& operator=(const RunOnView&) = delete;
};

// Once, before the first run: the report's cover lies over `display`.
void AttachProgress(WebDisplay& display);
RunRecorder& PageRecorder();
// While the report is shown it takes every key, for the page's report
// (true); otherwise false.
bool ProgressTakesKey(const KeyEvent& key);
bool ProgressShown();

}  // namespace letrdril
