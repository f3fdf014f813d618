// The window's sound path without a sound card: SDL's disk driver writes the
// stream as raw samples, and the sweep helper's sweep in it is checked as
// the ALSA device's is (27 tones, pitches, boundaries, no gap). With no
// device SDL can open, the sweep runs on in silence with the same timing and
// nothing is printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sweep_check.h"

extern char** environ;

namespace letrdril::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const std::string program = std::string(LETRDRIL_TEST_HELPERS_DIR) + "/sweep_player";
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (entry.rfind("SDL_", 0) != 0 && entry.rfind("ALSA_", 0) != 0) env_text.emplace_back(*e);
    }
    env_text.insert(env_text.end(), variables.begin(), variables.end());
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char sdl[] = "sdl";
    char* argv[] = {const_cast<char*>(program.c_str()), sdl, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    out_ = ReadAll(dir_ + "/out.txt");
    err_ = ReadAll(dir_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
