// The window's sound path without a sound card: SDL's disk driver writes the
// stream as raw samples, and the sweep helper's sweep in it is checked as
// the ALSA device's is (27 tones, pitches, boundaries, no gap). With no
// device SDL can open, the sweep runs on in silence with the same timing and
// nothing is printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sweep_check.h"

namespace letrdril::testing {
namespace {

class SdlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/letrdril-sdl-audio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/sound.raw", "/asound.conf", "/out.txt", "/err.txt"}) {
      std::remove((dir_ + name).c_str());
    }
    rmdir(dir_.c_str());
  }

  // Runs `sweep_player sdl` with the given variables added; its exit status.
  int RunSweepPlayer(const std::vector<std::string>& variables) {
    const HelperRun run = RunHelper(std::string(LETRDRIL_TEST_HELPERS_DIR) + "/sweep_player",
                                    {"sdl"}, dir_, {"SDL_", "ALSA_"}, variables);
    out_ = run.out;
    err_ = run.err;
    return run.status;
  }

  // A number the helper printed as "name=value".
  double Printed(const std::string& name) const {
    const std::size_t at = out_.find(name + "=");
    return at == std::string::npos ? -1 : std::atof(out_.c_str() + at + name.size() + 1);
  }

  std::string dir_, out_, err_;
};

TEST_F(SdlAudioTest, SweepThroughTheDiskDriverIsOneGaplessSoundOfTwentySevenTones) {
  const std::string raw = dir_ + "/sound.raw";
  // The disk driver paces itself by whole milliseconds: 10 for a buffer of
  // 10.7 ms would run ahead of real time, as no device clocked by its
  // hardware does; 11 keeps it a little behind.
  ASSERT_EQ(
      RunSweepPlayer({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw, "SDL_DISKAUDIODELAY=11"}),
      0)
      << out_ << err_;
  EXPECT_EQ(Printed("gap"), 0) << out_;
  const std::string bytes = ReadAll(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  }
  const int rate = static_cast<int>(Printed("rate"));
  ASSERT_GT(rate, 0) << out_;
  ExpectSweep(samples, rate);
}

TEST_F(SdlAudioTest, WithNoDeviceTheSweepKeepsItsTimingInSilence) {
  std::ofstream(dir_ + "/asound.conf") << "pcm.!default { type hw; card 97 }\n";
  ASSERT_EQ(RunSweepPlayer({"SDL_AUDIODRIVER=alsa",
                            "ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + dir_ + "/asound.conf"}),
            2)
      << out_ << err_;
  EXPECT_EQ(err_, "");
  // PlaySweep returns while its last tone would sound: 1036 timer periods
  // less the last tone's 30 and up to one more.
  EXPECT_GT(Printed("sweep_returned_ms"), 1650) << out_;
  EXPECT_LT(Printed("sweep_returned_ms"), 1800) << out_;
}

}  // namespace
}  // namespace letrdril::testing
