// Plays one tone sweep through a real sound device on the monotonic clock,
// waits until it has played out, prints what the device reported and exits:
// 0 when the device was open, 2 when there was none.
//
//   sweep_player        alsa-lib's "default" PCM (AlsaSound)
//   sweep_player sdl    SDL audio (SdlSound), as SDL_AUDIODRIVER picks it
//
// The end-to-end tests run it with the "default" PCM sent to a WAV file, and
// with SDL's disk driver writing a raw file.
#include <SDL.h>

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "console/text_console.h"
#include "letters/feedback.h"
#include "sound/alsa_sound.h"
#include "system/monotonic_clock.h"
#include "system/null_ports.h"
#include "window/sdl_sound.h"

namespace {

using namespace letrdril;

// A margin far beyond the program's own for tones handed over late: on a
// loaded machine the audio thread may wake well after a tone's start, and what
// is checked here is the sound made of the tones, not how quick the machine is.
constexpr int kLateToneMarginUs = 1000000;

double PlaySweepOn(SoundSink& sound, MonotonicClock& clock) {
  NoDisplay display;
  NoKeys keys(clock);
  NoOutput output;
  TextConsole console(ConsolePorts{display, keys, clock, sound, output});
  const Instant begun = clock.Now();
  PlaySweep(console);
  return MillisecondsFromCycles(clock.Now() - begun);
}

int PlayThroughAlsa() {
  MonotonicClock clock;
  AlsaSound::Settings settings;
  settings.margin_us = kLateToneMarginUs;
  AlsaSound sound(clock, settings);
  const bool open = sound.WaitForDevice();
  const double returned_ms = PlaySweepOn(sound, clock);
  sound.WaitUntilIdle();
  const AlsaSound::Stats stats = sound.stats();
  std::printf("device=%s rate=%d frames=%" PRId64 " streams=%d underruns=%d gap=%" PRId64
              " failures=%d sweep_returned_ms=%.1f\n",
              open ? "open" : "absent", stats.sample_rate, stats.frames_written,
              stats.streams_started, stats.underruns, stats.gap_samples, stats.device_failures,
              returned_ms);
  return open ? 0 : 2;
}

int PlayThroughSdl() {
  MonotonicClock clock;
  double returned_ms = 0;
  SdlSound::Stats stats;
  {
    SdlSound::Settings settings;
    settings.margin_us = kLateToneMarginUs;
    SdlSound sound(clock, settings);
    returned_ms = PlaySweepOn(sound, clock);
    sound.WaitUntilIdle();
    stats = sound.stats();
  }
  SDL_Quit();
  std::printf("device=%s rate=%d samples=%" PRId64 " opens=%d failed=%d gap=%" PRId64
              " sweep_returned_ms=%.1f\n",
              stats.opens > 0 ? "open" : "absent", stats.sample_rate, stats.samples_rendered,
              stats.opens, stats.failed_opens, stats.gap_samples, returned_ms);
  return stats.opens > 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "sdl") return PlayThroughSdl();
  return PlayThroughAlsa();
}
