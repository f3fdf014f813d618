// The progress record in the page's drill module (progress_web.h): the
// recorder's calls to the page's store, and the cover the report is shown on.
#include "web/progress_web.h"

#include <emscripten.h>

#include "common/cp437.h"

#ifndef LETRDRIL_VERSION
#define LETRDRIL_VERSION "0"
#endif

// clang-format off
EM_JS(void, letrdril_js_run_started, (const char* name, int name_length, const char* shown,
                                      const char* version), {
  Module.page.progress.runStarted(HEAPU8.slice(name, name + name_length), UTF8ToString(shown),
                                  UTF8ToString(version));
});
// C++ passes a double here, so a negative number stands for "no time" and reaches the page as
// null; 0 stays a real time of 0 seconds.
EM_JS(void, letrdril_js_letter, (int letter, int misses, int put_aside, double seconds), {
  Module.page.progress.letterAnswered(letter, misses, put_aside !== 0, seconds < 0 ? null : seconds);
});
EM_JS(void, letrdril_js_unanswered, (int letter, int misses, int put_aside), {
  Module.page.progress.unanswered(letter, misses, put_aside !== 0);
});
EM_JS(void, letrdril_js_run_ended, (const char* end), {
  Module.page.progress.runEnded(UTF8ToString(end));
});
// clang-format on

namespace letrdril {

std::string ShownText(const Text& cp437) {
  std::string out;
  // The cast keeps codes from 128 up positive where char is signed: byte 130 must arrive as 130,
  // not -126.
  for (const char c : cp437) AppendUtf8ForCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

void WebRecorder::RunStarted(const Text& name) {
  const std::string shown = ShownText(name);
  // The name goes over as raw bytes with its length, and slice copies them out of the heap, so the
  // page's copy outlives this call.
  letrdril_js_run_started(name.data(), static_cast<int>(name.size()), shown.c_str(),
                          LETRDRIL_VERSION);
}

void WebRecorder::LetterAnswered(const LetterRecord& letter) {
  letrdril_js_letter(letter.letter, letter.misses, letter.put_aside ? 1 : 0,
                     letter.seconds ? *letter.seconds : -1.0);
}

void WebRecorder::RunEnded(RunEnd end, const std::vector<LetterRecord>& unanswered) {
  // The page writes these and the end in one transaction.
  for (const LetterRecord& letter : unanswered)
    letrdril_js_unanswered(letter.letter, letter.misses, letter.put_aside ? 1 : 0);
  // The temporary string lives until the call returns, long enough for the page to decode it.
  letrdril_js_run_ended(std::string(RunEndName(end)).c_str());
}

void ScreenCover::Show(const ScreenCells& under, const CursorView& cursor) {
  // Only the first Show saves. On a redraw the caller's `under` is already the cover itself, and
  // saving it would make Hide bring back the report instead of the drill.
  if (!shown_) {
    // Rows and columns count from 1, the flat array from 0: row 2, column 3 is index
    // kScreenColumns + 2.
    for (int row = 1; row <= kScreenRows; ++row)
      for (int column = 1; column <= kScreenColumns; ++column)
        under_.cell(row, column) = under[(row - 1) * kScreenColumns + (column - 1)];
    under_cursor_ = cursor;
    shown_ = true;
  }
  Screen screen;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      screen.cell(row, column) = cells_[(row - 1) * kScreenColumns + (column - 1)];
  display_.Present(screen, CursorView{});
}

void ScreenCover::Hide() {
  // Without a Show before it, under_ holds no saved screen, and presenting it would wipe the
  // drill's.
  if (!shown_) return;
  shown_ = false;
  display_.Present(under_, under_cursor_);
}

}  // namespace letrdril
