// The page's calls into the drill module for the progress record
// (progress.js): the cover the report is shown on, and the hang-up of a
// closed tab. While the cover is shown the entry (web_main.cpp) hands every
// key here, and it goes on to the page's report.
#include "web/progress_exports.h"

#include <emscripten.h>

#include <optional>

#include "web/progress_web.h"

// clang-format off
EM_JS(void, letrdril_js_report_key, (int name, int code, int modifiers), {
  Module.page.progress.key(name, code, modifiers);
});
// clang-format on

namespace letrdril {
namespace {

WebDisplay* g_display = nullptr;
std::optional<ScreenCover> g_cover;
WebRecorder g_recorder;
DrillRecord* g_run_record = nullptr;
const RunState* g_run_state = nullptr;

}  // namespace

RunOnView::RunOnView(DrillRecord& record, const RunState& state) {
  g_run_record = &record;
  g_run_state = &state;
}

RunOnView::~RunOnView() {
  g_run_record = nullptr;
  g_run_state = nullptr;
}

void AttachProgress(WebDisplay& display) {
  g_display = &display;
  g_cover.emplace(display);
}

RunRecorder& PageRecorder() {
  return g_recorder;
}

bool ProgressTakesKey(const KeyEvent& key) {
  if (!ProgressShown()) return false;
  letrdril_js_report_key(static_cast<int>(key.name), key.code, key.modifiers);
  return true;
}

bool ProgressShown() {
  return g_cover && g_cover->shown();
}

}  // namespace letrdril

extern "C" {

// The cover's 2000 cells (code, attribute), for the page to write.
EMSCRIPTEN_KEEPALIVE letrdril::ScreenCell* letrdril_web_cover_cells() {
  return letrdril::g_cover->cells().data();
}
// Shows the cells written there over the drill's screen (again).
EMSCRIPTEN_KEEPALIVE void letrdril_web_cover_show() {
  letrdril::g_cover->Show(letrdril::g_display->cells(), letrdril::g_display->cursor());
}
// The drill's screen back, as it was.
EMSCRIPTEN_KEEPALIVE void letrdril_web_cover_hide() {
  letrdril::g_cover->Hide();
}

// A closed tab ends its run as a hang-up does.
EMSCRIPTEN_KEEPALIVE void letrdril_web_hang_up() {
  using namespace letrdril;
  if (g_run_record) g_run_record->Ended(RunEnd::kHangUp, *g_run_state);
}

}  // extern "C"
