// The real sound path without a sound card: alsa-lib's "default" PCM sent to
// a WAV file through its file plugin over the null device. The sweep helper
// plays a whole sweep there, and the WAV is taken apart here: the sound has
// no gap, lasts as long as its 1036 timer periods, and holds 27 tones at the
// frequencies the PC's timer makes, each changing where its length says.
// With no device, or one that fails mid-run, the sweep runs on and nothing is
// printed. In process: Silence and the end of the sink stop a long tone at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/alsa_sound.h"
#include "sweep_check.h"
#include "system/monotonic_clock.h"

namespace letrdril {
namespace {

struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // the first channel
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// A RIFF WAVE of 16-bit PCM; a data size the writer left open runs to the end of the file.
bool ParseWav(const std::string& bytes, Wav& wav) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return false;
  }
  int bits = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = Le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      wav.channels = static_cast<int>(Le(bytes, body + 2, 2));
      wav.rate = static_cast<int>(Le(bytes, body + 4, 4));
      bits = static_cast<int>(Le(bytes, body + 14, 2));
    } else if (id == "data") {
      if (bits != 16 || wav.channels < 1) return false;
      if (size == 0 || body + size > bytes.size()) size = bytes.size() - body;
      const std::size_t frame = 2 * static_cast<std::size_t>(wav.channels);
      for (std::size_t i = body; i + frame <= body + size; i += frame) {
        wav.samples.push_back(static_cast<std::int16_t>(Le(bytes, i, 2)));
      }
      return wav.rate > 0;
    }
    at = body + size + (size & 1);
  }
  return false;
}

class AlsaWavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/letrdril-wav-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    wav_path_ = dir_ + "/sound.wav";
    UseConfig("pcm.!default { type file; slave.pcm \"null\"; file \"" + wav_path_ +
              "\"; format \"wav\" }\n");
  }
  void TearDown() override {
    for (const char* name : {"/sound.wav", "/asound.conf", "/out.txt", "/err.txt"}) {
      std::remove((dir_ + name).c_str());
    }
    rmdir(dir_.c_str());
  }

  void UseConfig(const std::string& text) {
    std::ofstream(dir_ + "/asound.conf") << text;
    config_path_ = "/usr/share/alsa/alsa.conf:" + dir_ + "/asound.conf";
  }

  // Runs the sweep helper with the config; its exit status, what it printed.
  int RunSweepPlayer(std::string& out, std::string& err) {
    const testing::HelperRun run =
        testing::RunHelper(std::string(LETRDRIL_TEST_HELPERS_DIR) + "/sweep_player", {}, dir_,
                           {"ALSA_CONFIG_PATH="}, {"ALSA_CONFIG_PATH=" + config_path_});
    out = run.out;
    err = run.err;
    return run.status;
  }

  std::string dir_;
  std::string wav_path_;
  std::string config_path_;
};

TEST_F(AlsaWavTest, SweepIsOneGaplessSoundOfTwentySevenTonesAtTheirPitchesAndLengths) {
  std::string out, err;
  ASSERT_EQ(RunSweepPlayer(out, err), 0) << out << err;
  EXPECT_EQ(err, "");
  Wav wav;
  ASSERT_TRUE(ParseWav(testing::ReadAll(wav_path_), wav)) << out;
  testing::ExpectSweep(wav.samples, wav.rate);
}

TEST_F(AlsaWavTest, WithNoDeviceTheSweepRunsSilentlyAndNothingIsPrinted) {
  UseConfig("pcm.!default { type hw; card 97 }\n");
  std::string out, err;
  EXPECT_EQ(RunSweepPlayer(out, err), 2);
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("device=absent"), std::string::npos) << out;
}

TEST_F(AlsaWavTest, ADeviceFailingMidRunLeavesTheSweepToRunOnInSilence) {
  // Writes to /dev/full fail once the first samples reach the file.
  UseConfig("pcm.!default { type file; slave.pcm \"null\"; file \"/dev/full\"; format \"raw\" }\n");
  std::string out, err;
  EXPECT_EQ(RunSweepPlayer(out, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_NE(out.find("failures=1"), std::string::npos) << out;
}

// Polls `done` until it holds or a generous deadline passes.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST_F(AlsaWavTest, SilenceAndTheEndOfTheSinkStopALongToneAtOnce) {
  setenv("ALSA_CONFIG_PATH", config_path_.c_str(), 1);
  MonotonicClock clock;
  for (const bool by_silence : {true, false}) {
    SCOPED_TRACE(by_silence ? "Silence" : "destructor");
    std::int64_t written = 0;
    int rate = 0;
    {
      AlsaSound sound(clock);
      ASSERT_TRUE(sound.WaitForDevice());
      const Instant now = clock.Now();
      sound.Play({440, now, now + 60 * kTimerHz});  // a minute
      ASSERT_TRUE(Eventually([&] { return sound.stats().frames_written > 0; }));
      if (by_silence) {
        sound.Silence();
        sound.WaitUntilIdle();
        written = sound.stats().frames_written;
        rate = sound.stats().sample_rate;
        // Silent from here on: nothing more is written.
        EXPECT_EQ(sound.stats().frames_written, written);
      }
    }
    Wav wav;
    ASSERT_TRUE(ParseWav(testing::ReadAll(wav_path_), wav));
    if (!by_silence) rate = wav.rate;
    // Far less than the minute: the tone stopped when told, not at its end.
    EXPECT_LT(static_cast<std::int64_t>(wav.samples.size()), 10 * std::int64_t{rate});
    if (by_silence) {
      EXPECT_EQ(static_cast<std::int64_t>(wav.samples.size()), written);
    }
  }
  unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
}  // namespace letrdril
