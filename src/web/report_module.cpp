// The page's progress report, in the drill's module: the same report screen,
// keys and CSV writer as the program's own (src/progress), over the history
// the page loads run by run from its store; the page lays the drawn cells
// over the drill's screen. Called by the page only between the drill's
// waits, never during one.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "progress/progress_csv.h"
#include "progress/report_browser.h"
#include "progress/report_table.h"

namespace letrdril {
namespace {

std::vector<RunRecord> g_runs;
std::optional<ProgressBrowser> g_browser;
Screen g_screen;
std::string g_csv;
std::string g_table;
std::vector<double> g_letters;  // the letters of the run being handed in

// Texts between the page and the module, one after another with their
// lengths given: a stored run's name (its code page 437 bytes), front-end,
// version and end (UTF-8); and the shown player's name going back.
constexpr std::size_t kScratchSize = 4096;
std::array<char, kScratchSize> g_scratch{};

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

void Draw() {
  g_screen = Screen();
  if (g_browser) g_browser->Draw(g_screen);
}

}  // namespace
}  // namespace letrdril

extern "C" {

EMSCRIPTEN_KEEPALIVE char* letrdril_report_text() {
  return letrdril::g_scratch.data();
}
EMSCRIPTEN_KEEPALIVE int letrdril_report_text_size() {
  return static_cast<int>(letrdril::kScratchSize);
}

EMSCRIPTEN_KEEPALIVE void letrdril_report_clear() {
  letrdril::g_browser.reset();
  letrdril::g_runs.clear();
}

// Room for `count` letters of the next run, four numbers each: the letter
// (0 for A), its wrong judgements, 1 if it was put aside, and its seconds
// (below 0 for none: never answered).
EMSCRIPTEN_KEEPALIVE double* letrdril_report_letters(int count) {
  letrdril::g_letters.resize(static_cast<std::size_t>(std::max(count, 0)) * 4);
  return letrdril::g_letters.data();
}

// A stored run: its key and when it started (seconds since 1970 UTC), the
// lengths of its texts in the scratch buffer (name, front-end, version,
// end), and how many of the letters above are its own. An end this program
// does not know reads as "unknown"; a letter out of range is left out.
EMSCRIPTEN_KEEPALIVE void letrdril_report_run(double id, double started, int name_length,
                                              int front_end_length, int version_length,
                                              int end_length, int letter_count) {
  using namespace letrdril;
  ScratchTexts texts;
  RunRecord run;
  run.id = std::isfinite(id) ? static_cast<std::int64_t>(id) : 0;
  run.started_utc = std::isfinite(started) ? static_cast<std::int64_t>(started) : 0;
  run.name = texts.Next(name_length);
  run.front_end = texts.Next(front_end_length);
  run.version = texts.Next(version_length);
  run.end = RunEndFromName(texts.Next(end_length)).value_or(RunEnd::kUnknown);
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(letter_count, 0)), g_letters.size() / 4);
  run.letters.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double* numbers = &g_letters[i * 4];
    if (!(numbers[0] >= 0 && numbers[0] < kLetterCount)) continue;
    LetterRecord letter{static_cast<int>(numbers[0]), 0, numbers[2] != 0, std::nullopt};
    if (numbers[1] > 0) letter.misses = static_cast<int>(std::min(numbers[1], 1e9));
    if (std::isfinite(numbers[3]) && numbers[3] >= 0) letter.seconds = numbers[3];
    run.letters.push_back(letter);
  }
  g_runs.push_back(std::move(run));
}

// The list of players, as the program shows it without a name: the address
// of its 2000 cells (code, attribute).
EMSCRIPTEN_KEEPALIVE const letrdril::ScreenCell* letrdril_report_show() {
  using namespace letrdril;
  g_browser.emplace(
      SummarisePlayers(g_runs), [](const Text& name) { return RunsOfPlayer(g_runs, name); },
      std::nullopt);
  Draw();
  return g_screen.cells().data();
}

// A key (KeyEvent's fields): 1 while the report stays, drawn again; 0 once it is left.
EMSCRIPTEN_KEEPALIVE int letrdril_report_key(int name, int code, int modifiers) {
  using namespace letrdril;
  if (!g_browser) return 0;
  const KeyEvent key{static_cast<KeyName>(name), static_cast<std::uint8_t>(code),
                     static_cast<std::uint8_t>(modifiers)};
  if (!g_browser->Key(key)) {
    g_browser.reset();
    return 0;
  }
  Draw();
  return 1;
}

// The CSV of the loaded history (with a byte order mark: the download is
// for a spreadsheet): its address; its length from the call after.
EMSCRIPTEN_KEEPALIVE const char* letrdril_report_csv() {
  letrdril::g_csv = letrdril::ProgressCsv(letrdril::g_runs, true);
  return letrdril::g_csv.data();
}
EMSCRIPTEN_KEEPALIVE int letrdril_report_csv_size() {
  return static_cast<int>(letrdril::g_csv.size());
}

// The shown page as a table of text, for the page's screen readers: its
// address; its length from the call after.
EMSCRIPTEN_KEEPALIVE const char* letrdril_report_table() {
  using namespace letrdril;
  g_table.clear();
  if (g_browser) {
    const PlayerReport* report = g_browser->report();
    g_table = TableText(report ? PlayerReportTable(*report) : PlayerListTable(g_browser->players()));
  }
  return g_table.data();
}
EMSCRIPTEN_KEEPALIVE int letrdril_report_table_size() {
  return static_cast<int>(letrdril::g_table.size());
}

// The shown player's name as the screen shows it (UTF-8, in the scratch
// buffer): its length, 0 while the list is shown.
EMSCRIPTEN_KEEPALIVE int letrdril_report_player() {
  using namespace letrdril;
  const PlayerReport* report = g_browser ? g_browser->report() : nullptr;
  if (!report) return 0;
  std::string shown;
  for (const char c : report->name) AppendUtf8ForCp437(static_cast<std::uint8_t>(c), shown);
  const std::size_t size = std::min(shown.size(), kScratchSize);
  std::copy_n(shown.data(), size, g_scratch.data());
  return static_cast<int>(size);
}

// Whether the stored name in the scratch buffer (code page 437 bytes, of
// `length`) belongs to the shown player, by the report's own rule.
EMSCRIPTEN_KEEPALIVE int letrdril_report_is_player(int length) {
  using namespace letrdril;
  const PlayerReport* report = g_browser ? g_browser->report() : nullptr;
  if (!report) return 0;
  return PlayerKey(ScratchTexts().Next(length)) == PlayerKey(report->name) ? 1 : 0;
}

}  // extern "C"
