// The console's ports in a web page: the clock from performance.now(), keys
// from the page's key events (waits suspend through Asyncify until a key or
// the deadline), the screen drawn as pixels for the page's canvas, tones for
// the page's audio worklet, the stop messages written over the cells, and
// the printer copy collected for a download.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/ports.h"
#include "pixels/text_pixels.h"

namespace letrdril {

class WebClock : public Clock {
 public:
  Instant Now() override;
};

class WebKeys : public KeyInput {
 public:
  explicit WebKeys(Clock& clock) : clock_(clock) {}
  // Returns a key that has arrived, or suspends (the page runs meanwhile)
  // until one arrives or the clock reaches the deadline. The wait is checked
  // against the clock each time it wakes, so late or throttled timers only
  // make it end late, never early.
  std::optional<KeyEvent> WaitKey(Instant deadline) override;
  // Suspends until the deadline; keys pushed meanwhile stay queued here.
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override;
  // From the page's key handlers: queues a key and ends a wait.
  void Push(const KeyEvent& key);
  void Clear() { keys_.clear(); }

 private:
  Clock& clock_;
  std::deque<KeyEvent> keys_;
};

class WebDisplay : public Display {
 public:
  explicit WebDisplay(Clock& clock) : clock_(clock) {}
  void Present(const Screen& screen, const CursorView& cursor) override;
  void Bell() override;
  void HandOver(int row, int column) override;

  // Draws what changed (the blink follows the clock) and asks the page for
  // a wake-up at the next blink change of the characters, or none.
  void Refresh();

  const ScreenCells& cells() const { return cells_; }
  const CursorView& cursor() const { return cursor_; }
  const std::uint32_t* pixels() const { return pixels_.pixels().data(); }

  // The words of the screen for the page's live region, when they differ
  // from what the page was last given; null when they do not.
  const std::string* NewWords();

 private:
  void Shown();       // a new frame: draw it and tell the page
  void ShowCursor();  // the page's cursor element where the cursor is

  Clock& clock_;
  PackedPalette palette_ = RgbaBytePalette();
  TextPixels pixels_{palette_};
  ScreenCells cells_{};
  CursorView cursor_;
  bool blinking_ = false;
  std::string words_;       // what the page's live region says now
  bool words_due_ = false;  // the page has been told to read them
};

class WebOutput : public ConsoleOutput {
 public:
  // The console writes the stop messages into its cells, which the page shows.
  void Write(std::string_view) override {}
  // The page is both the keyboard and the screen: the key wait applies.
  bool Interactive() override { return true; }
  bool ShowsOnScreen() override { return true; }
};

class WebSound : public SoundSink {
 public:
  void Play(const ToneRecord& tone) override;
  void Silence() override;
};

class WebPrinter : public Printer {
 public:
  // Code page 437 text goes to the page as UTF-8, "\r\n" as a plain line end.
  void Write(std::string_view cp437) override;
};

}  // namespace letrdril
