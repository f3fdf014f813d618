// The square-wave renderer without a device: clock instants to sample numbers
// (tones that meet on the clock meet on one sample, each its length), the
// frequency the PC's timer makes measured from zero crossings, silence, and
// the phase carried across tones and across calls.
#include "sound/square_wave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/tone_timing.h"

namespace letrdril {
namespace {

constexpr int kRate = 48000;
constexpr std::int16_t kAmplitude = 1000;

std::vector<std::int16_t> Render(const std::vector<SampleTone>& schedule, std::int64_t from,
                                 std::size_t count, std::size_t chunk = 0) {
  SquareWave wave(kRate, kAmplitude);
  std::vector<std::int16_t> out(count);
  if (chunk == 0) chunk = count;
  for (std::size_t done = 0; done < count; done += chunk) {
    const std::size_t n = std::min(chunk, count - done);
    wave.Render(schedule, from + static_cast<std::int64_t>(done),
                std::span<std::int16_t>(out).subspan(done, n));
  }
  return out;
}

TEST(SquareWaveTest, ToneInstantsMapToSamplesWithoutGapsAndAtTheirLength) {
  const Instant origin = 123'456'789;
  const int periods[] = {28, 30, 31, 33, 39, 39, 49, 1, 65535};
  for (int rate : {8000, 44100, 48000}) {
    Instant at = origin;
    std::int64_t previous_end = SampleAt(at, origin, rate);
    EXPECT_EQ(previous_end, 0);
    for (int p : periods) {
      const Instant end = at + ToneCycles(p);
      const std::int64_t begin_sample = SampleAt(at, origin, rate);
      const std::int64_t end_sample = SampleAt(end, origin, rate);
      EXPECT_EQ(begin_sample, previous_end);  // the next tone starts on the next sample
      const double exact = static_cast<double>(ToneCycles(p)) * rate / kTimerHz;
      EXPECT_LT(std::abs(static_cast<double>(end_sample - begin_sample) - exact), 1.0) << p;
      previous_end = end_sample;
      at = end;
    }
  }
  for (std::int64_t s : {-48001, -1, 0, 1, 47999, 48000, 1'000'000'007}) {
    EXPECT_EQ(SampleAt(InstantOfSample(s, origin, kRate), origin, kRate), s) << s;
    EXPECT_LT(SampleAt(InstantOfSample(s, origin, kRate) - 1, origin, kRate), s) << s;
  }
}

TEST(SquareWaveTest, FrequencyFromZeroCrossingsIsTheTimersDivision) {
  for (int frequency : {37, 440, 450, 740, 1000, 5000}) {
    SCOPED_TRACE(frequency);
    const std::vector<std::int16_t> out = Render({{frequency, 0, 2 * kRate}}, 0, 2 * kRate);
    std::vector<std::size_t> rising;
    for (std::size_t i = 1; i < out.size(); ++i) {
      ASSERT_EQ(std::abs(out[i]), kAmplitude);
      if (out[i - 1] < 0 && out[i] > 0) rising.push_back(i);
    }
    ASSERT_GE(rising.size(), 2u);
    const double measured = static_cast<double>(rising.size() - 1) * kRate /
                            static_cast<double>(rising.back() - rising.front());
    const double timer = static_cast<double>(kTimerHz) / static_cast<double>(kTimerHz / frequency);
    EXPECT_NEAR(measured, timer, timer * 2e-4);
  }
  EXPECT_NEAR(SoundedHz(440), 440.1254, 1e-3);  // 1193180 / 2711
}

TEST(SquareWaveTest, SilenceOutsideTonesAndForFrequencyZero) {
  const std::vector<std::int16_t> out =
      Render({{440, 100, 200}, {0, 200, 300}, {440, 400, 500}}, 0, 600);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool sounding = (i >= 100 && i < 200) || (i >= 400 && i < 500);
    EXPECT_EQ(out[i] != 0, sounding) << i;
  }
}

TEST(SquareWaveTest, PhaseCarriesAcrossTonesAndCallsSoTonesJoinWithoutGap) {
  // A tone cut in two sounds the same as the whole tone: no phase reset.
  EXPECT_EQ(Render({{440, 0, 1000}, {440, 1000, 3000}}, 0, 3000),
            Render({{440, 0, 3000}}, 0, 3000));
  // Rendering in odd pieces gives the same samples as in one go.
  const std::vector<SampleTone> sweep = {{440, 0, 2307}, {460, 2307, 4778}, {480, 4778, 7332}};
  const std::vector<std::int16_t> whole = Render(sweep, 0, 7332);
  EXPECT_EQ(Render(sweep, 0, 7332, 7), whole);
  EXPECT_EQ(Render(sweep, 0, 7332, 240), whole);
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NE(whole[i], 0) << i;
  // Where the frequency changes, the half cycle in progress runs on: no run
  // of equal samples is longer than the lower tone's half cycle.
  std::size_t run = 1;
  std::size_t longest = 1;
  for (std::size_t i = 1; i < whole.size(); ++i) {
    run = whole[i] == whole[i - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, static_cast<std::size_t>(kRate / (2 * SoundedHz(440))) + 1);
}

}  // namespace
}  // namespace letrdril
