// The check of a recorded tone sweep, for the sound tests of every device:
// one sound without a gap, as long as its 1036 timer periods, holding 27
// tones at the frequencies the PC's timer makes, each changing where its
// length says, the phase running on across every change. And the run of the
// sweep helper that records it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace letrdril::testing {

// Checks (with gtest expectations) the samples of one channel at `rate`.
void ExpectSweep(const std::vector<std::int16_t>& samples, int rate);

// What a run of the sweep helper gave: its exit status (-1 when it did not
// exit), and what it wrote to standard output and standard error.
struct HelperRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, its output and errors in files of `dir`,
// in this process's environment less the variables whose names start with
// one of `dropped_prefixes`, plus `variables` ("NAME=value").
HelperRun RunHelper(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& dir, const std::vector<std::string>& dropped_prefixes,
                    const std::vector<std::string>& variables);

// The whole of a file, or "" when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace letrdril::testing
