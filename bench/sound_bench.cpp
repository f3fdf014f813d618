// The speaker and the pause against the real clock and the real sound path
// (alsa-lib's file plugin over the null device, so no card is needed): how
// long the sweep lasts as rendered and how long the program is held by it,
// silent samples between its tones, and how long a one-second pause lasts.
// Each figure is printed beside its goal. Then the renderer's speed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "console/tone_timing.h"
#include "letters/feedback.h"
#include "sound/alsa_sound.h"
#include "sound/square_wave.h"
#include "system/monotonic_clock.h"
#include "system/null_ports.h"

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>
// Defined only when the library's header is found. It brings in both the renderer benchmark and
// the branch of main that runs it; without it the sweep and pause figures are still measured and
// printed.
#define LETRDRIL_HAVE_BENCHMARK 1
#endif

namespace letrdril {
namespace {

// The sweep's timer periods, as the PC plays it.
constexpr int kSweepPeriods[] = {28, 30, 31, 33, 34, 36, 37, 39, 39, 40, 42, 43, 45, 46,
                                 48, 49, 46, 45, 43, 42, 39, 37, 36, 34, 33, 31, 30};

// Takes the file as a 44-byte header followed by 16-bit little-endian samples. The data size in
// the header is not consulted: reading goes to the end of the file, since MeasureSweep calls this
// while its sink is still open. A missing or shorter file gives no samples and a rate of 0.
std::vector<std::int16_t> ReadWavSamples(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples;
  rate = 0;
  if (bytes.size() < 44) return samples;
  // The casts to unsigned keep a byte of 0x80 or more from spreading its sign over the higher
  // bits. For 48000 Hz the bytes are 80 BB 00, and 0x80 | 0xBB << 8 is 48000.
  rate = static_cast<int>(static_cast<std::uint8_t>(bytes[24]) |
                          static_cast<std::uint8_t>(bytes[25]) << 8 |
                          static_cast<std::uint8_t>(bytes[26]) << 16);
  // The test on i + 1 drops an odd last byte instead of reading past the end. Bytes FF FF make
  // 65535, which the cast turns into -1.
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  }
  return samples;
}

// The goal is only printed, never compared, so a missed goal does not change the exit status.
void Figure(const char* what, double value, const char* unit, const std::string& goal) {
  std::printf("  %-44s %10.2f %-7s goal %s\n", what, value, unit, goal.c_str());
}

// Works out the expected durations from the period table, then plays the sweep afresh in each run
// and keeps the worst distance from them. If the device does not open, it returns without printing
// any of the summary figures.
void MeasureSweep(const std::string& wav_path, int runs) {
  std::int64_t periods = 0;
  for (int p : kSweepPeriods) periods += p;
  const double played_ms = MillisecondsFromCycles(ToneCycles(static_cast<int>(periods)));
  std::int64_t held_periods = 0;  // the last Tone returns in the last period of tone 25
  // The first 25 of the 27 tones add up to 975 periods, so the program should be held for 974 of
  // the sweep's 1036 and return while the sound is still playing.
  for (int k = 0; k < 25; ++k) held_periods += kSweepPeriods[k];
  const double held_ms = MillisecondsFromCycles(ToneCycles(static_cast<int>(held_periods - 1)));

  std::printf("sweep through the real sound path (%d runs)\n", runs);
  double worst_length = 0, worst_held = 0;
  std::int64_t worst_gap = 0, worst_reported_gap = 0, underruns = 0;
  for (int run = 0; run < runs; ++run) {
    MonotonicClock clock;
    // A new sink in each run keeps its statistics to that run, which is why underruns are added up
    // below while gaps are compared.
    AlsaSound sound(clock);
    if (!sound.WaitForDevice()) {
      std::printf("  no device: the file plugin did not open\n");
      return;
    }
    // Only the clock and the sound are real here, so no drawing or key handling adds to the time
    // held.
    NoDisplay display;
    NoKeys keys(clock);
    NoOutput output;
    TextConsole console(ConsolePorts{display, keys, clock, sound, output});
    const Instant begun = clock.Now();
    PlaySweep(console);
    const double held = MillisecondsFromCycles(clock.Now() - begun);
    // The held time is taken before this wait, because PlaySweep is expected to return before the
    // sound ends. The file and the statistics are read after it, when the last tones have been
    // played.
    sound.WaitUntilIdle();
    const AlsaSound::Stats stats = sound.stats();
    int rate = 0;
    const std::vector<std::int16_t> samples = ReadWavSamples(wav_path, rate);
    // Silence before the first tone and after the last is left out. In 0 0 5 0 -5 0, first is at
    // index 2 and last, one past the final non-zero sample, at index 5: three samples long with
    // one silent sample inside. In an all-zero or empty recording first is not before last, which
    // gives a gap of -1 and a length of 0.
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    const auto last =
        std::find_if(samples.rbegin(), samples.rend(), [](auto s) { return s != 0; }).base();
    const std::int64_t gap = first < last ? std::count(first, last, 0) : -1;
    const double length = first < last ? (last - first) * 1000.0 / rate : 0;
    worst_length = std::max(worst_length, std::abs(length - played_ms));
    worst_held = std::max(worst_held, std::abs(held - held_ms));
    worst_gap = std::max(worst_gap, gap);
    worst_reported_gap = std::max(worst_reported_gap, stats.gap_samples);
    underruns += stats.underruns;
    std::printf("  run %d: sound %.2f ms, program held %.2f ms, %lld silent samples inside\n",
                run + 1, length, held, static_cast<long long>(gap));
  }
  char goal[64];
  std::snprintf(goal, sizeof goal, "0 (sound lasts %.2f ms, about 1.78 s)", played_ms);
  Figure("sweep length as rendered, worst distance", worst_length, "ms", goal);
  std::snprintf(goal, sizeof goal, "0 (PlaySweep returns after %.2f ms)", held_ms);
  Figure("program held by the sweep, worst distance", worst_held, "ms", goal);
  Figure("silent samples between tones (WAV), worst", static_cast<double>(worst_gap), "samples",
         "0");
  Figure("gap the sink reports, worst", static_cast<double>(worst_reported_gap), "samples", "0");
  Figure("underruns in all runs", static_cast<double>(underruns), "", "0");
}

void MeasurePause(int runs) {
  MonotonicClock clock;
  NoDisplay display;
  NoKeys keys(clock);
  NoOutput output;
  NoSound sound;
  TextConsole console(ConsolePorts{display, keys, clock, sound, output});
  std::printf("one-second pause on the monotonic clock (%d runs)\n", runs);
  double shortest = 1e9, longest = 0, worst_late = 0;
  for (int run = 0; run < runs; ++run) {
    const Instant begun = clock.Now();
    // Dividing first drops the part of the tick already gone, so the pause is expected to end on
    // the 18th tick boundary after the start of the current tick. Begun at tick 100.4, it ends at
    // 118 and lasts 17.6 ticks, about 967 ms; hence the goal's range of 17 to 18 ticks.
    const Instant boundary = (begun / kTickCycles + 18) * kTickCycles;
    console.PauseSeconds(1);
    const Instant ended = clock.Now();
    const double ms = MillisecondsFromCycles(ended - begun);
    shortest = std::min(shortest, ms);
    longest = std::max(longest, ms);
    worst_late = std::max(worst_late, MillisecondsFromCycles(ended - boundary));
    // Start the next run at another point of a tick.
    const Instant next = clock.Now() + (run + 1) * kTickCycles / (runs + 1);
    // A pause ends close to a boundary, so without this shift later runs would all start at nearly
    // the same point. With five runs the shifts grow by a sixth of a tick, and the second to fifth
    // pauses should last about 17.8, 17.7, 17.5 and 17.3 ticks.
    clock.SleepUntil(next);
  }
  Figure("shortest pause", shortest, "ms", "933.7 to 988.7 ms");
  Figure("longest pause", longest, "ms", "933.7 to 988.7 ms");
  Figure("end past its tick boundary, worst", worst_late, "ms", "0 (within 1 ms)");
}

#ifdef LETRDRIL_HAVE_BENCHMARK
void BM_RenderSweepSamples(benchmark::State& state) {
  std::vector<SampleTone> schedule;
  std::int64_t at = 0;
  const int frequencies[] = {440, 460, 480, 500, 520, 540, 560, 580, 600, 620, 640, 660, 680, 700,
                             720, 740, 700, 675, 650, 625, 600, 575, 550, 525, 500, 475, 450};
  for (std::size_t k = 0; k < std::size(frequencies); ++k) {
    // Each tone starts at the sample where the one before it ends, so the schedule has no holes,
    // and after the loop `at` is the length of the whole sweep in samples.
    const std::int64_t end = at + SampleAt(ToneCycles(kSweepPeriods[k]), 0, 48000);
    schedule.push_back({frequencies[k], at, end});
    at = end;
  }
  SquareWave wave(48000, 8000);
  std::vector<std::int16_t> chunk(240);
  std::int64_t position = 0;
  for (auto _ : state) {
    wave.Render(schedule, position, chunk);
    // Wrapping keeps the position inside the schedule however many iterations run. The remainder
    // is kept, so later passes may cut the tones at other points of a chunk.
    position = (position + 240) % at;
    benchmark::DoNotOptimize(chunk.data());
  }
  // An item is one sample, so the reported rate compares directly with the 48000 a second that
  // playback needs.
  state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(BM_RenderSweepSamples);
#endif

}  // namespace
}  // namespace letrdril

int main(int argc, char** argv) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/letrdril-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string wav = dir + "/sweep.wav";
  const std::string config = dir + "/asound.conf";
  // The temporary stream is closed at the end of this statement, so the configuration is complete
  // on disk before alsa-lib reads it.
  std::ofstream(config) << "pcm.!default { type file; slave.pcm \"null\"; file \"" << wav
                        << "\"; format \"wav\" }\n";
  // The system's file comes first and ours second, so that `!default` replaces the default device
  // defined there. This has to be set before MeasureSweep opens the first sink.
  setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config).c_str(), 1);

  letrdril::MeasureSweep(wav, 3);
  letrdril::MeasurePause(5);
  std::remove(wav.c_str());
  std::remove(config.c_str());
  // rmdir removes only an empty directory, so both files have to go first.
  rmdir(dir.c_str());
#ifdef LETRDRIL_HAVE_BENCHMARK
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
#else
  (void)argc;
  (void)argv;
#endif
  return 0;
}
