// The tone queue of the page's audio worklet, rendered by the same
// square-wave code as the native sound device: a WebAssembly module with no
// JavaScript of its own, fed tones in sample numbers of the worklet's stream.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "sound/square_wave.h"

namespace {

constexpr std::int16_t kAmplitude = 8192;  // a quarter of full scale
constexpr int kBlockLimit = 1024;          // samples per call at most
constexpr std::size_t kToneLimit = 512;    // tones waiting at most

letrdril::SquareWave g_wave(48000, kAmplitude);
std::array<letrdril::SampleTone, kToneLimit> g_tones;
std::size_t g_count = 0;
std::array<std::int16_t, kBlockLimit> g_samples;
std::array<float, kBlockLimit> g_out;

}  // namespace

extern "C" {

__attribute__((export_name("tone_start"))) void ToneStart(int sample_rate) {
  g_wave = letrdril::SquareWave(sample_rate, kAmplitude);
  g_count = 0;
}

// Queues a tone over the samples [begin, end); 0 when the queue is full.
__attribute__((export_name("tone_add"))) int ToneAdd(int frequency, double begin, double end) {
  if (g_count == kToneLimit) return 0;
  g_tones[g_count++] = {frequency, static_cast<std::int64_t>(begin),
                        static_cast<std::int64_t>(end)};
  return 1;
}

__attribute__((export_name("tone_silence"))) void ToneSilence() {
  g_count = 0;
}

// Renders `count` samples from sample number `position` as floats in [-1, 1]
// and returns where they are; the tones that have ended are dropped.
__attribute__((export_name("tone_render"))) const float* ToneRender(double position, int count) {
  const auto at = static_cast<std::int64_t>(position);
  const auto n = static_cast<std::size_t>(std::clamp(count, 0, kBlockLimit));
  g_wave.Render(std::span(g_tones.data(), g_count), at, std::span(g_samples.data(), n));
  for (std::size_t i = 0; i < n; ++i) g_out[i] = static_cast<float>(g_samples[i]) / 32768.0f;
  const auto ended = std::find_if(
      g_tones.begin(), g_tones.begin() + g_count,
      [&](const letrdril::SampleTone& t) { return t.end > at + static_cast<std::int64_t>(n); });
  const auto dropped = static_cast<std::size_t>(ended - g_tones.begin());
  std::copy(g_tones.begin() + dropped, g_tones.begin() + g_count, g_tones.begin());
  g_count -= dropped;
  return g_out.data();
}

// Tones waiting or sounding.
__attribute__((export_name("tone_count"))) int ToneCount() {
  return static_cast<int>(g_count);
}

}  // extern "C"
