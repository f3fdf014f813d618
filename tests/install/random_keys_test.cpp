// The optimised program, as installed, over many seeds of a megabyte of
// random keys from a file: every run ends with its report (the input run
// out, or a break read from it), never a hang or a crash. The runs have no
// terminal (the screen is drawn nowhere, the report goes to standard
// output), so the keys' path is all there is to it, and many go at once:
// each run mostly sleeps through its banners' sweeps and pauses.
#include "random_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "alsa_config.h"

extern char** environ;

namespace {

constexpr int kSeeds = 200;
constexpr int kAtOnce = 32;
constexpr auto kRunLimit = std::chrono::seconds(120);

struct KeysCase {
  const char* name;
  bool stop_keys;  // Ctrl-C (a break when read) and CR (Enter) left in
  int line_ends;   // CRs put back at random places when they were taken out
};

void PrintTo(const KeysCase& c, std::ostream* out) {
  *out << c.name;
}

std::string TempPath(const std::string& what) {
  return ::testing::TempDir() + "letrdril_keys_" + std::to_string(getpid()) + "_" + what;
}

std::string RandomKeys(const KeysCase& c, unsigned seed) {
  return letrdril::testing::RandomKeyBytes(seed, c.stop_keys, c.line_ends);
}

struct KeysRun {
  unsigned seed = 0;
  pid_t pid = -1;
  std::string keys_path;
  std::string output_path;
  std::chrono::steady_clock::time_point started;
};

// Starts the program in a session of its own (no controlling terminal).
bool Start(KeysRun& run, const std::vector<std::string>& environment) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, run.keys_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, run.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv = {const_cast<char*>(LETRDRIL_INSTALLED_BINARY),
                             const_cast<char*>("--terminal"), nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int error = posix_spawn(&run.pid, argv[0], &files, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  run.started = std::chrono::steady_clock::now();
  return error == 0;
}

class RandomKeysFromAFile : public ::testing::TestWithParam<KeysCase> {};

TEST_P(RandomKeysFromAFile, EveryRunOfTwoHundredSeedsEndsWithItsReport) {
  const KeysCase& c = GetParam();
  const char* fixed = std::getenv("LETRDRIL_FAULT_SEED");
  const unsigned first =
      fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
  const int seeds = fixed ? 1 : kSeeds;
  std::printf("seeds %u to %u (LETRDRIL_FAULT_SEED=<n> runs one again)\n", first,
              first + static_cast<unsigned>(seeds) - 1);

  const letrdril::testing::AlsaConfigFile alsa_config;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("LETRDRIL_PRINTER=", 0) != 0 && text.rfind("ALSA_CONFIG_PATH=", 0) != 0)
      environment.push_back(text);
  }
  environment.push_back("LETRDRIL_PRINTER=");
  environment.push_back("ALSA_CONFIG_PATH=" + alsa_config.ConfigPath());

  std::vector<KeysRun> running;
  int next = 0;
  int failures = 0;
  const auto finish = [&](KeysRun& run, int status) {
    std::ifstream file(run.output_path, std::ios::binary);
    const std::string output(std::istreambuf_iterator<char>(file), {});
    const bool ran_out =
        output.find("Input past end of file in module LETRDRIL at address ") != std::string::npos;
    const bool broke = output.find("*Break*") != std::string::npos;
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool ended_by_input = ran_out && !broke && exit_code == 1;
    const bool ended_by_break = c.stop_keys && broke && !ran_out && exit_code == 0;
    if (!ended_by_input && !ended_by_break) {
      ++failures;
      ADD_FAILURE() << "seed " << run.seed << " (LETRDRIL_FAULT_SEED=" << run.seed
                    << "): " << (status == -1 ? "no end within the limit" : "")
                    << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "")
                    << " exit code " << exit_code << ", wrote: " << output;
    }
    std::remove(run.keys_path.c_str());
    std::remove(run.output_path.c_str());
  };

  while (next < seeds || !running.empty()) {
    while (next < seeds && running.size() < static_cast<std::size_t>(kAtOnce)) {
      KeysRun run;
      run.seed = first + static_cast<unsigned>(next);
      run.keys_path = TempPath(std::to_string(next) + ".keys");
      run.output_path = TempPath(std::to_string(next) + ".out");
      std::ofstream(run.keys_path, std::ios::binary) << RandomKeys(c, run.seed);
      ASSERT_TRUE(Start(run, environment)) << "cannot start " << LETRDRIL_INSTALLED_BINARY;
      running.push_back(run);
      ++next;
    }
    int status = 0;
    const pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended <= 0) {
      // Runs past the limit are ended and counted as hangs.
      for (KeysRun& run : running) {
        if (std::chrono::steady_clock::now() - run.started > kRunLimit) kill(run.pid, SIGKILL);
      }
      usleep(20'000);
      continue;
    }
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->pid != ended) continue;
      const bool hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL &&
                        std::chrono::steady_clock::now() - it->started > kRunLimit;
      finish(*it, hung ? -1 : status);
      running.erase(it);
      break;
    }
  }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(InstalledProgram, RandomKeysFromAFile,
                         ::testing::Values(KeysCase{"AnyBytes", true, 0},
                                           KeysCase{"WithoutCtrlCOrEnter", false, 4}),
                         [](const ::testing::TestParamInfo<KeysCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
