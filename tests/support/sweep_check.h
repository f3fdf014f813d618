// The check of a recorded tone sweep, for the sound tests of every device:
// one sound without a gap, as long as its 1036 timer periods, holding 27
// tones at the frequencies the PC's timer makes, each changing where its
// length says, the phase running on across every change.
#pragma once

#include <cstdint>
#include <vector>

namespace letrdril::testing {

// Checks (with gtest expectations) the samples of one channel at `rate`.
void ExpectSweep(const std::vector<std::int16_t>& samples, int rate);

}  // namespace letrdril::testing
