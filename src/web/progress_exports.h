// What the page's entry needs of the progress record: the recorder the drill
// reports to, and the report's cover, which takes the keys while it is shown.
#pragma once

#include "console/key.h"
#include "flow/run_recorder.h"
#include "web/web_ports.h"

namespace letrdril {

// Once, before the first run: the report's cover lies over `display`.
void AttachProgress(WebDisplay& display);
RunRecorder& PageRecorder();
// While the report is shown it takes every key, for the page's report
// (true); otherwise false.
bool ProgressTakesKey(const KeyEvent& key);
bool ProgressShown();

}  // namespace letrdril
