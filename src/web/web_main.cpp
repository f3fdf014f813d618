// The drill in a web page: the entry that runs one drill after another over
// the web ports, and the functions the page calls (keys, the blink wake-up,
// and a read-only view of the screen for the page's own tools).
#include <emscripten.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/text_keys.h"
#include "console/text_console.h"
#include "flow/drill.h"
#include "flow/drill_record.h"
#include "web/browser_keys.h"
#include "web/progress_exports.h"
#include "web/web_ports.h"

// The stop report counts addresses from the start of the program image; in
// WebAssembly the code has no address in memory, so the base is 0.
extern "C" const char __executable_start = 0;

// clang-format off
EM_JS(void, letrdril_js_ended, (int exit_code), { Module.page.ended(exit_code); });
EM_ASYNC_JS(void, letrdril_js_wait_new_run, (), { await Module.page.waitNewRun(); });
// clang-format on

namespace letrdril {
namespace {

WebClock g_clock;
WebKeys g_keys(g_clock);
WebDisplay g_display(g_clock);
WebOutput g_output;
WebSound g_sound;
WebPrinter g_printer;

// Where the page writes event.code and event.key (UTF-8, each ended by 0).
constexpr std::size_t kKeyTextSize = 64;
char g_key_code[kKeyTextSize];
char g_key_text[kKeyTextSize * 4];
// Where the page writes text from its input path (composed characters, a
// paste): as long as the text is, so a paste arrives whole.
std::vector<char> g_input_text;

int RunOnce() {
  TextConsole console(ConsolePorts{g_display, g_keys, g_clock, g_sound, g_output, &g_printer});
  RunState state;
  DrillRecord record(PageRecorder(), g_clock);
  const RunOnView on_view(record, state);
  try {
    return RunProgram(console, state, record);
  } catch (const std::bad_alloc&) {
    g_output.Write("\r\nrun-time error R6018\r\n- not enough memory\r\n");
  } catch (const std::exception& fault) {
    g_output.Write("\r\nrun-time error R6019\r\n- " + std::string(fault.what()) + "\r\n");
  }
  g_sound.Silence();
  return 255;
}

}  // namespace
}  // namespace letrdril

extern "C" {

EMSCRIPTEN_KEEPALIVE char* letrdril_web_key_code() {
  return letrdril::g_key_code;
}
EMSCRIPTEN_KEEPALIVE char* letrdril_web_key_text() {
  return letrdril::g_key_text;
}

// A keydown with the texts written above: 1 when the drill takes the key (the
// page then keeps the browser from acting on it), 0 when the browser keeps it.
// `alt_graph` is 1 when AltGraph is down; `no_alt_graph` is 1 on a system with
// no AltGr key (a Mac).
EMSCRIPTEN_KEEPALIVE int letrdril_web_key_down(int modifiers, int alt_graph, int no_alt_graph) {
  using namespace letrdril;
  const auto key = KeyFromBrowser({g_key_code, g_key_text, static_cast<std::uint8_t>(modifiers),
                                   alt_graph != 0, no_alt_graph != 0});
  if (!key) return 0;
  if (ProgressTakesKey(*key)) return 1;  // the report is shown: the drill waits
  g_keys.Push(*key);
  return 1;
}

// Room for `bytes` bytes of text from the page's input path; the page writes
// the text there and calls letrdril_web_text with its length.
EMSCRIPTEN_KEEPALIVE char* letrdril_web_text_buffer(int bytes) {
  letrdril::g_input_text.resize(static_cast<std::size_t>(std::max(bytes, 1)));
  return letrdril::g_input_text.data();
}

// Text from the page's input path (committed compositions, a paste), every
// character of it: the line editor's own limit decides what is kept.
EMSCRIPTEN_KEEPALIVE void letrdril_web_text(int bytes) {
  using namespace letrdril;
  if (ProgressShown()) return;
  const std::size_t length =
      std::min(static_cast<std::size_t>(std::max(bytes, 0)), g_input_text.size());
  for (const KeyEvent& key : KeysFromText(std::string_view(g_input_text.data(), length)))
    g_keys.Push(key);
}

// The page's wake-up for the blink, and after the canvas was resized.
EMSCRIPTEN_KEEPALIVE void letrdril_web_refresh() {
  letrdril::g_display.Refresh();
}

// The screen's words when they have changed since the last call (UTF-8,
// ended by 0), or null.
EMSCRIPTEN_KEEPALIVE const char* letrdril_web_words() {
  const std::string* words = letrdril::g_display.NewWords();
  return words ? words->c_str() : nullptr;
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* letrdril_web_pixels() {
  return letrdril::g_display.pixels();
}

// The cells as shown: 2000 pairs of code and attribute, row after row.
EMSCRIPTEN_KEEPALIVE const letrdril::ScreenCell* letrdril_web_cells() {
  return letrdril::g_display.cells().data();
}
// The cursor as shown: visible, shape (1 insert), row, column.
EMSCRIPTEN_KEEPALIVE int letrdril_web_cursor(int field) {
  const letrdril::CursorView& cursor = letrdril::g_display.cursor();
  const int fields[] = {cursor.visible ? 1 : 0,
                        cursor.shape == letrdril::CursorShape::kHalfBlock ? 1 : 0, cursor.row,
                        cursor.column};
  return field >= 0 && field < 4 ? fields[field] : 0;
}

}  // extern "C"

int main() {
  letrdril::AttachProgress(letrdril::g_display);
  for (;;) {
    letrdril_js_ended(letrdril::RunOnce());
    letrdril_js_wait_new_run();
    letrdril::g_keys.Clear();
  }
}
