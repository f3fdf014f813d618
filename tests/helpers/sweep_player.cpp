// Plays one tone sweep through the real sound device on the monotonic clock,
// waits until it has played out, prints what the device reported and exits:
// 0 when the device was open, 2 when there was none.
//
// The end-to-end test runs it with the "default" PCM sent to a WAV file.
#include <cinttypes>
#include <cstdio>

#include "console/text_console.h"
#include "letters/feedback.h"
#include "sound/alsa_sound.h"
#include "system/monotonic_clock.h"
#include "system/null_ports.h"

int main() {
  using namespace letrdril;
  MonotonicClock clock;
  // A margin far beyond the program's own for tones handed over late: on a
  // loaded machine this thread may wake well after a tone's start, and what is
  // checked here is the sound made of the tones, not how quick the machine is.
  AlsaSound::Settings settings;
  settings.margin_us = 1000000;
  AlsaSound sound(clock, settings);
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
