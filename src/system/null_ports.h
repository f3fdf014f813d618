// Ports that show, type, sound and write nothing, over the real clock: for
// programs that run console steps without a terminal (the sound benchmark,
// the sweep player of the tests). Waits run out on the clock.
#pragma once

#include <optional>
#include <string_view>

#include "console/ports.h"
#include "system/monotonic_clock.h"

namespace letrdril {

class NoDisplay : public Display {
 public:
  void Present(const Screen&, const CursorView&) override {}
  void Bell() override {}
  void HandOver(int, int) override {}
};

// No key ever comes: every wait lasts to its deadline.
class NoKeys : public KeyInput {
 public:
  explicit NoKeys(MonotonicClock& clock) : clock_(clock) {}
  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    clock_.SleepUntil(deadline);
    return std::nullopt;
  }
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override { return WaitKey(deadline); }

 private:
  MonotonicClock& clock_;
};

class NoOutput : public ConsoleOutput {
 public:
  void Write(std::string_view) override {}
  bool Interactive() override { return false; }
};

class NoSound : public SoundSink {
 public:
  void Play(const ToneRecord&) override {}
  void Silence() override {}
};

}  // namespace letrdril
