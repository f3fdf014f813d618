// The web ports of web_ports.h, over the page's functions (Module.page, set
// by page.js before the module starts).
#include "web/web_ports.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/cp437.h"
#include "pixels/text_timing.h"
#include "web/screen_words.h"

// clang-format off
EM_JS(double, letrdril_js_now, (), { return performance.now(); });
EM_ASYNC_JS(void, letrdril_js_wait, (double ms), { await Module.page.waitKey(ms); });
EM_JS(void, letrdril_js_wake, (), { Module.page.wake(); });
EM_JS(void, letrdril_js_blit, (int x, int y, int width, int height), {
  Module.page.blit(x, y, width, height);
});
EM_JS(void, letrdril_js_frame, (), { Module.page.frame(); });
EM_JS(void, letrdril_js_cursor, (int visible, int row, int column, int first, int last, int rgba, double phase_ms), {
  Module.page.cursor(visible, row, column, first, last, rgba, phase_ms);
});
EM_JS(void, letrdril_js_words, (), { Module.page.words(); });
EM_JS(void, letrdril_js_schedule, (double ms), { Module.page.schedule(ms); });
EM_JS(void, letrdril_js_bell, (), { Module.page.bell(); });
EM_JS(void, letrdril_js_tone, (int frequency, double start, double end), {
  Module.page.tone(frequency, start, end);
});
EM_JS(void, letrdril_js_silence, (), { Module.page.silence(); });
EM_JS(void, letrdril_js_printer, (const char* text, int length), {
  Module.page.printer(UTF8ToString(text, length));
});
// clang-format on

namespace letrdril {
namespace {

double MillisecondsUntil(Instant from, Instant to) {
  return std::ceil(MillisecondsFromCycles(to - from));
}

}  // namespace

Instant WebClock::Now() {
  // Milliseconds with a fraction, to whole timer cycles.
  return static_cast<Instant>(std::floor(letrdril_js_now() * (kTimerHz / 1000.0)));
}

std::optional<KeyEvent> WebKeys::WaitKey(Instant deadline) {
  for (;;) {
    if (!keys_.empty()) {
      const KeyEvent key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (deadline != kForever) {
      const Instant now = clock_.Now();
      if (now >= deadline) return std::nullopt;
      letrdril_js_wait(MillisecondsUntil(now, deadline));
    } else {
      letrdril_js_wait(-1);
    }
  }
}

std::optional<KeyEvent> WebKeys::WaitLeavingKeys(Instant deadline) {
  for (Instant now = clock_.Now(); now < deadline; now = clock_.Now()) {
    letrdril_js_wait(MillisecondsUntil(now, deadline));
  }
  return std::nullopt;
}

void WebKeys::Push(const KeyEvent& key) {
  keys_.push_back(key);
  letrdril_js_wake();
}

void WebDisplay::Present(const Screen& screen, const CursorView& cursor) {
  cells_ = screen.cells();
  cursor_ = cursor;
  Shown();
}

void WebDisplay::Bell() {
  letrdril_js_bell();
}

void WebDisplay::HandOver(int row, int column) {
  // From here the system console writes: its cursor shows where it stands.
  cursor_ = {true, CursorShape::kUnderline, row, column};
  Shown();
}

void WebDisplay::Shown() {
  blinking_ = HasBlinkingCells(cells_);
  Refresh();
  ShowCursor();
  // The page reads the live region's words once the frame is on the
  // screen: they are no part of the way from a key to the picture.
  if (!words_due_) {
    words_due_ = true;
    letrdril_js_words();
  }
  letrdril_js_frame();
}

const std::string* WebDisplay::NewWords() {
  words_due_ = false;
  std::string words = ScreenWords(cells_);
  if (words == words_) return nullptr;
  words_ = std::move(words);
  return &words_;
}

void WebDisplay::Refresh() {
  const Instant now = clock_.Now();
  // The cursor is the page's own element over the canvas (see ShowCursor).
  const TextFrame frame{&cells_, cursor_, BlinkShown(now), false};
  // Only the cells drawn go to the canvas: a blink's cells, not the box
  // around them.
  pixels_.Draw(frame);
  for (const PixelRect& run : pixels_.drawn_runs()) {
    letrdril_js_blit(run.x, run.y, run.width, run.height);
  }
  const Instant next = blinking_ ? NextPhaseChange(now, kBlinkFramesPerPhase) : kForever;
  letrdril_js_schedule(next == kForever ? -1.0 : MillisecondsUntil(now, next));
}

void WebDisplay::ShowCursor() {
  // The cursor blinks without the page's help: the browser's compositor runs
  // its blink (kCursorFramesPerPhase frames a phase, from the clock's
  // origin), so a screen at rest costs the page nothing. It is drawn as the
  // pixels would draw it: its scan lines, in the cell's foreground colour.
  const bool on_screen = cursor_.visible && cursor_.row >= 1 && cursor_.row <= kScreenRows &&
                         cursor_.column >= 1 && cursor_.column <= kScreenColumns;
  if (!on_screen) {
    letrdril_js_cursor(0, 0, 0, 0, 0, 0, 0);
    return;
  }
  const ScreenCell& cell =
      cells_[static_cast<std::size_t>((cursor_.row - 1) * kScreenColumns + cursor_.column - 1)];
  const ScanLines lines = CursorLines(cursor_.shape);
  letrdril_js_cursor(1, cursor_.row, cursor_.column, lines.first, lines.last,
                     static_cast<int>(palette_[cell.attribute & 0x0F]),
                     kCursorFramesPerPhase * 1000.0 / kFramesPerSecond);
}

void WebSound::Play(const ToneRecord& tone) {
  letrdril_js_tone(tone.frequency, static_cast<double>(tone.start), static_cast<double>(tone.end));
}

void WebSound::Silence() {
  letrdril_js_silence();
}

void WebPrinter::Write(std::string_view cp437) {
  const std::string out = PrinterTextFromCp437(cp437);
  letrdril_js_printer(out.data(), static_cast<int>(out.size()));
}

}  // namespace letrdril
