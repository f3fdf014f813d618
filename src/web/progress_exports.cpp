// The page's calls into the progress record (progress.js): the history
// loaded run by run through a scratch buffer, the report shown and left,
// its CSV, the shown player, whether a stored name is that player's, and
// the hang-up of a closed tab. The entry (web_main.cpp) routes keys here
// while the report is shown.
#include "web/progress_exports.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "flow/hang_up_hooks.h"
#include "web/progress_web.h"

// clang-format off
EM_JS(void, letrdril_js_progress_closed, (), { Module.page.progress.closed(); });
EM_JS(void, letrdril_js_progress_changed, (), { Module.page.progress.changed(); });
// clang-format on

namespace letrdril {
namespace {

WebDisplay* g_display = nullptr;
std::optional<WebProgress> g_progress;
WebRecorder g_recorder;

// Texts between the page and the module, one after another with their
// lengths given: a stored run's name (its code page 437 bytes), front-end,
// version and end (UTF-8); and the shown player's name going back.
constexpr std::size_t kScratchSize = 4096;
std::array<char, kScratchSize> g_scratch{};
std::string g_csv;

// The texts of the scratch buffer, one after another.
class ScratchTexts {
 public:
  std::string Next(int length) {
    const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
    const std::size_t size = std::min(wanted, kScratchSize - at_);
    std::string text(g_scratch.data() + at_, size);
    at_ += size;
    return text;
  }

 private:
  std::size_t at_ = 0;
};

}  // namespace

void AttachProgress(WebDisplay& display) {
  g_display = &display;
  g_progress.emplace(display);
}

RunRecorder& PageRecorder() {
  return g_recorder;
}

bool ProgressTakesKey(const KeyEvent& key) {
  if (!g_progress || !g_progress->shown()) return false;
  if (g_progress->Key(key)) {
    letrdril_js_progress_changed();
  } else {
    letrdril_js_progress_closed();
  }
  return true;
}

bool ProgressShown() {
  return g_progress && g_progress->shown();
}

}  // namespace letrdril

extern "C" {

EMSCRIPTEN_KEEPALIVE char* letrdril_web_progress_text() {
  return letrdril::g_scratch.data();
}
EMSCRIPTEN_KEEPALIVE int letrdril_web_progress_text_size() {
  return static_cast<int>(letrdril::kScratchSize);
}

EMSCRIPTEN_KEEPALIVE void letrdril_web_history_clear() {
  letrdril::g_progress->Clear();
}

// A stored run: its key and when it started (seconds since 1970 UTC), and
// the lengths of its texts in the scratch buffer (name, front-end, version,
// end). An end this program does not know reads as "unknown".
EMSCRIPTEN_KEEPALIVE void letrdril_web_history_run(double id, double started, int name_length,
                                                   int front_end_length, int version_length,
                                                   int end_length) {
  using namespace letrdril;
  ScratchTexts texts;
  RunRecord run;
  run.id = static_cast<std::int64_t>(id);
  run.started_utc = std::isfinite(started) ? static_cast<std::int64_t>(started) : 0;
  run.name = texts.Next(name_length);
  run.front_end = texts.Next(front_end_length);
  run.version = texts.Next(version_length);
  run.end = RunEndFromName(texts.Next(end_length)).value_or(RunEnd::kUnknown);
  g_progress->AddRun(std::move(run));
}

// One letter of the run added last; seconds below 0 for none (never answered).
EMSCRIPTEN_KEEPALIVE void letrdril_web_history_letter(int letter, int misses, int put_aside,
                                                      double seconds) {
  using namespace letrdril;
  if (letter < 0 || letter >= kLetterCount) return;
  LetterRecord record{letter, std::max(misses, 0), put_aside != 0, std::nullopt};
  if (std::isfinite(seconds) && seconds >= 0) record.seconds = seconds;
  g_progress->AddLetter(record);
}

EMSCRIPTEN_KEEPALIVE void letrdril_web_progress_show() {
  letrdril::g_progress->Show(letrdril::g_display->cells(), letrdril::g_display->cursor());
}
EMSCRIPTEN_KEEPALIVE void letrdril_web_progress_hide() {
  letrdril::g_progress->Hide();
}

// The CSV of the loaded history: its address; its length from the call after.
EMSCRIPTEN_KEEPALIVE const char* letrdril_web_progress_csv() {
  letrdril::g_csv = letrdril::g_progress->Csv();
  return letrdril::g_csv.data();
}
EMSCRIPTEN_KEEPALIVE int letrdril_web_progress_csv_size() {
  return static_cast<int>(letrdril::g_csv.size());
}

// The shown player's name as the screen shows it (UTF-8, in the scratch
// buffer): its length, 0 while the list is shown.
EMSCRIPTEN_KEEPALIVE int letrdril_web_progress_player() {
  const letrdril::PlayerReport* report = letrdril::g_progress->report();
  if (!report) return 0;
  const std::string shown = letrdril::ShownText(report->name);
  const std::size_t size = std::min(shown.size(), letrdril::kScratchSize);
  std::copy_n(shown.data(), size, letrdril::g_scratch.data());
  return static_cast<int>(size);
}

// Whether the stored name in the scratch buffer (code page 437 bytes, of
// `length`) belongs to the shown player, by the report's own rule.
EMSCRIPTEN_KEEPALIVE int letrdril_web_progress_is_player(int length) {
  using namespace letrdril;
  const PlayerReport* report = g_progress->report();
  if (!report) return 0;
  return PlayerKey(ScratchTexts().Next(length)) == PlayerKey(report->name) ? 1 : 0;
}

// A closed tab ends its run as a hang-up does.
EMSCRIPTEN_KEEPALIVE void letrdril_web_hang_up() {
  letrdril::RunHangUpHooks();
}

}  // extern "C"
