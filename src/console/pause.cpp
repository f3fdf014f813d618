// PauseSeconds: waits for the first of a count of clock ticks and a key going
// down. Keys that arrived before the call are collected first so they do not
// end it; the key that ends it stays with the keyboard (a character key waits
// in the queue for the next input). No requests are taken up here.
#include "console/pause_ticks.h"
#include "console/text_console.h"

namespace letrdril {

void TextConsole::PauseSeconds(std::int32_t seconds) {
  const auto ticks = PauseTicks(seconds);
  const Instant deadline = ticks ? PauseDeadline(ports_.clock.Now(), *ticks) : kForever;
  keyboard_.Collect();
  while (ports_.clock.Now() < deadline) {
    Present();
    if (keyboard_.AwaitKeyDown(deadline)) return;
  }
}

}  // namespace letrdril
