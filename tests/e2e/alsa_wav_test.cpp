// The real sound path without a sound card: alsa-lib's "default" PCM sent to
// a WAV file through its file plugin over the null device. The sweep helper
// plays a whole sweep there, and the WAV is taken apart here: the sound has
// no gap, lasts as long as its 1036 timer periods, and holds 27 tones at the
// frequencies the PC's timer makes, each changing where its length says.
// With no device, or one that fails mid-run, the sweep runs on and nothing is
// printed. In process: Silence and the end of the sink stop a long tone at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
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
#include "system/monotonic_clock.h"

extern char** environ;

namespace letrdril {
namespace {

struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // the first channel
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const std::string program = std::string(LETRDRIL_TEST_HELPERS_DIR) + "/sweep_player";
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      if (std::string_view(*e).rfind("ALSA_CONFIG_PATH=", 0) != 0) env_text.emplace_back(*e);
    }
    env_text.push_back("ALSA_CONFIG_PATH=" + config_path_);
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    out = ReadAll(dir_ + "/out.txt");
    err = ReadAll(dir_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string wav_path_;
  std::string config_path_;
};

struct Crossing {
  std::int64_t index;     // counted over the whole sound
  std::int64_t position;  // first sample of the new sign, from the sound's first sample
};

double SoundedHz(int frequency) {
  return 1193180.0 / (1193180 / frequency);
}

TEST_F(AlsaWavTest, SweepIsOneGaplessSoundOfTwentySevenTonesAtTheirPitchesAndLengths) {
  std::string out, err;
  ASSERT_EQ(RunSweepPlayer(out, err), 0) << out << err;
  EXPECT_EQ(err, "");
  Wav wav;
  ASSERT_TRUE(ParseWav(ReadAll(wav_path_), wav)) << out;
  const int rate = wav.rate;

  // The sweep as the PC plays it: frequency and timer periods of 2048 cycles.
  const std::pair<int, int> sweep[] = {
      {440, 28}, {460, 30}, {480, 31}, {500, 33}, {520, 34}, {540, 36}, {560, 37},
      {580, 39}, {600, 39}, {620, 40}, {640, 42}, {660, 43}, {680, 45}, {700, 46},
      {720, 48}, {740, 49}, {700, 46}, {675, 45}, {650, 43}, {625, 42}, {600, 39},
      {575, 37}, {550, 36}, {525, 34}, {500, 33}, {475, 31}, {450, 30}};
  constexpr std::size_t kTones = std::size(sweep);
  std::vector<std::int64_t> bounds{0};  // where each tone starts, in samples from the first
  std::int64_t cycles = 0;
  for (const auto& [frequency, periods] : sweep) {
    cycles += std::int64_t{periods} * 2048;
    bounds.push_back(cycles * rate / 1193180);
  }

  // One sound without a silent sample: a square wave is never 0 while it sounds.
  std::size_t first = 0;
  while (first < wav.samples.size() && wav.samples[first] == 0) ++first;
  std::size_t last = wav.samples.size();
  while (last > first && wav.samples[last - 1] == 0) --last;
  ASSERT_LT(first, last) << "the WAV holds no sound";
  std::int64_t silent = 0;
  for (std::size_t i = first; i < last; ++i) silent += wav.samples[i] == 0;
  EXPECT_EQ(silent, 0) << "gaps inside the sweep; the player reported " << out;
  EXPECT_NEAR(static_cast<double>(last - first), static_cast<double>(bounds.back()), 1.0)
      << "the sweep lasts " << (last - first) * 1000.0 / rate << " ms";

  // Zero crossings of the low-passed sound (a 5-sample moving average: an odd
  // sum of +-A is never 0, so every crossing falls between two samples).
  std::vector<Crossing> crossings;
  std::vector<double> smooth(last - first);
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    double sum = 0;
    for (int d = -2; d <= 2; ++d) {
      const std::size_t at = std::clamp<std::size_t>(first + i + d, first, last - 1);
      sum += wav.samples[at];
    }
    smooth[i] = sum / 5;
  }
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    if ((smooth[i - 1] < 0) != (smooth[i] < 0)) {
      crossings.push_back(
          {static_cast<std::int64_t>(crossings.size()), static_cast<std::int64_t>(i)});
    }
  }

  // Each tone's pitch, from the crossings well inside it; and the intercept
  // of its crossings on the line of its known half period.
  std::vector<double> half(kTones), intercept(kTones);
  for (std::size_t k = 0; k < kTones; ++k) {
    SCOPED_TRACE("tone " + std::to_string(k + 1) + " of " + std::to_string(sweep[k].first) + " Hz");
    half[k] = rate / (2 * SoundedHz(sweep[k].first));
    const double margin = 3 * half[k];
    std::vector<Crossing> inside;
    for (const Crossing& c : crossings) {
      if (c.position > bounds[k] + margin && c.position < bounds[k + 1] - margin)
        inside.push_back(c);
    }
    ASSERT_GE(inside.size(), 10u);
    const double measured = (inside.back().index - inside.front().index) / 2.0 * rate /
                            static_cast<double>(inside.back().position - inside.front().position);
    EXPECT_NEAR(measured, SoundedHz(sweep[k].first), SoundedHz(sweep[k].first) * 0.003);
    double sum = 0;
    for (const Crossing& c : inside) sum += c.position - half[k] * c.index;
    intercept[k] = sum / inside.size();
  }
  // Where two tones meet: the phase runs on without a jump, so the crossing
  // lines of the two tones meet where the one ends and the next begins.
  for (std::size_t k = 1; k < kTones; ++k) {
    SCOPED_TRACE("between tones " + std::to_string(k) + " and " + std::to_string(k + 1));
    const double meet =
        (intercept[k - 1] * half[k] - intercept[k] * half[k - 1]) / (half[k] - half[k - 1]);
    EXPECT_NEAR(meet, static_cast<double>(bounds[k]), 12.0);
  }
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
    ASSERT_TRUE(ParseWav(ReadAll(wav_path_), wav));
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
