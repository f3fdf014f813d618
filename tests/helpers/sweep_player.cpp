// Plays one tone sweep through the real sound device on the monotonic clock,
// waits until it has played out, prints what the device reported and exits:
// 0 when the device was open, 2 when there was none.
//
// The end-to-end test runs it with the "default" PCM sent to a WAV file.
#include <poll.h>

#include <cinttypes>
#include <cstdio>

#include "console/text_console.h"
#include "letters/feedback.h"
#include "platform/alsa_sound.h"
#include "platform/monotonic_clock.h"

namespace letrdril {
namespace {

// Nothing to see or type: waits only ever run out on the clock.
class NoDisplay : public Display {
 public:
  void Present(const Screen&, const CursorView&) override {}
  void Bell() override {}
  void HandOver(int, int) override {}
};

class NoKeys : public KeyInput {
 public:
  explicit NoKeys(MonotonicClock& clock) : clock_(clock) {}
  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    while (clock_.Now() < deadline) poll(nullptr, 0, clock_.PollTimeoutUntil(deadline));
    return std::nullopt;
  }

 private:
  MonotonicClock& clock_;
};

class NoOutput : public ConsoleOutput {
 public:
  void Write(std::string_view) override {}
  bool Interactive() override { return false; }
};

}  // namespace
}  // namespace letrdril

int main() {
  using namespace letrdril;
  MonotonicClock clock;
  AlsaSound sound(clock);
  const bool open = sound.WaitForDevice();

  NoDisplay display;
  NoKeys keys(clock);
  NoOutput output;
  TextConsole console(ConsolePorts{display, keys, clock, sound, output});

  const Instant begun = clock.Now();
  PlaySweep(console);
  const Instant returned = clock.Now();
  sound.WaitUntilIdle();

  const AlsaSound::Stats stats = sound.stats();
  std::printf("device=%s rate=%d frames=%" PRId64 " streams=%d underruns=%d gap=%" PRId64
              " failures=%d sweep_returned_ms=%.1f\n",
              open ? "open" : "absent", stats.sample_rate, stats.frames_written,
              stats.streams_started, stats.underruns, stats.gap_samples, stats.device_failures,
              MillisecondsFromCycles(returned - begun));
  return open ? 0 : 2;
}
