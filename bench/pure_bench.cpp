// The pure parts at full speed (Google Benchmark): key decoding, line editing
// with its echo and parsing, and screen writes. These run with no terminal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/answer_parser.h"
#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "terminal/keys/key_decoder.h"

namespace letrdril {
namespace {

// A typing session as a terminal sends it: text, arrows, editing keys, UTF-8.
std::string TypingBytes() {
  std::string bytes;
  for (int i = 0; i < 64; ++i) {
    bytes += "hello world";
    bytes += "\x1b[D\x1b[D\x1b[1;5D\x1b[3~";
    bytes += "\xc3\xa9";  // é
    bytes += "\x1bOH\x1b[F\x7f\r";
  }
  return bytes;
}

void BM_KeyDecoding(benchmark::State& state) {
  const std::string bytes = TypingBytes();
  std::vector<KeyEvent> keys;
  keys.reserve(bytes.size());
  for (auto _ : state) {
    KeyDecoder decoder;
    keys.clear();
    decoder.Feed(bytes, keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["keys/s"] = benchmark::Counter(
      static_cast<double>(keys.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyDecoding);

void BM_LineEditing(benchmark::State& state) {
  // An answer typed, edited and parsed, with its echo on the screen model.
  const std::vector<KeyEvent> keys = [] {
    std::vector<KeyEvent> k;
    for (char c : std::string("the quick brown fox")) k.push_back(KeyEvent::Character(c));
    k.push_back(KeyEvent::Named(KeyName::kHome));
    k.push_back(KeyEvent::Named(KeyName::kRight, kControlModifier));
    k.push_back(KeyEvent::Named(KeyName::kInsert));
    for (char c : std::string("very ")) k.push_back(KeyEvent::Character(c));
    k.push_back(KeyEvent::Named(KeyName::kEnd));
    k.push_back(KeyEvent::Character(8));
    k.push_back(KeyEvent::Named(KeyName::kDelete));
    return k;
  }();
  Screen screen;
  std::int64_t fed = 0;
  for (auto _ : state) {
    screen.MoveCursor(16, 30);
    LineEditor editor;
    LineEcho echo(screen);
    for (const KeyEvent& key : keys) {
      editor.Feed(key);
      echo.Show(editor.line(), editor.position());
    }
    benchmark::DoNotOptimize(ParseAnswer(editor.line()));
    fed += static_cast<std::int64_t>(keys.size());
  }
  state.counters["keys/s"] =
      benchmark::Counter(static_cast<double>(fed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineEditing);

void BM_ScreenWrites(benchmark::State& state) {
  // A drill screen's worth of writes: a clear, eight glyph rows, two lines, a banner.
  Screen screen;
  const Text glyph_row = " \xDB\xDB\xDB\xDB\xDB  ";
  const Text banner = "\xB7  \xD6 \xD2\xC4\xB7 \xD6\xC4\xB7 \xD6\xB7\xD6 \xD6\xC4\xB7 ";
  std::int64_t writes = 0;
  for (auto _ : state) {
    screen.BlankRows(1, kScreenRows);
    for (int r = 4; r <= 11; ++r) {
      screen.MoveCursor(r, 37);
      screen.DrawText(glyph_row);
      screen.LineEnd();
    }
    screen.MoveCursor(15, 12);
    screen.DrawText("PLAYER");
    screen.MoveCursor(16, 12);
    screen.DrawText("ENTER LETTER =");
    for (int r = 21; r <= 23; ++r) {
      screen.MoveCursor(r, 30);
      screen.DrawText(banner);
      screen.LineEnd();
    }
    writes += 14;
    benchmark::DoNotOptimize(screen.cells().data());
  }
  state.counters["writes/s"] =
      benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenWrites);

}  // namespace
}  // namespace letrdril

BENCHMARK_MAIN();
