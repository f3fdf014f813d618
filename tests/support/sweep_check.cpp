// The sweep check shared by the sound tests of every device.
#include "sweep_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"

namespace letrdril::testing {
namespace {

struct Crossing {
  std::int64_t index;     // counted over the whole sound
  std::int64_t position;  // first sample of the new sign, from the sound's first sample
};

double SoundedHz(int frequency) {
  return 1193180.0 / (1193180 / frequency);
}

}  // namespace

void ExpectSweep(const std::vector<std::int16_t>& samples, int rate) {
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
  while (first < samples.size() && samples[first] == 0) ++first;
  std::size_t last = samples.size();
  while (last > first && samples[last - 1] == 0) --last;
  ASSERT_LT(first, last) << "the WAV holds no sound";
  std::int64_t silent = 0;
  for (std::size_t i = first; i < last; ++i) silent += samples[i] == 0;
  EXPECT_EQ(silent, 0) << "gaps inside the sweep";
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
      sum += samples[at];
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HelperRun RunHelper(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& dir, const std::vector<std::string>& dropped_prefixes,
                    const std::vector<std::string>& variables) {
  ChildEnvironment env(dropped_prefixes);
  for (const std::string& variable : variables) env.Set(variable);
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  HelperRun run;
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.out = ReadAll(dir + "/out.txt");
  run.err = ReadAll(dir + "/err.txt");
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace letrdril::testing
