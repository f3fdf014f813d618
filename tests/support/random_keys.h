// A megabyte of seeded random key bytes, for the tests that feed the program
// random input from a file.
#pragma once

#include <string>

namespace letrdril::testing {

// Every byte value at random; without `stop_keys`, no Ctrl-C or Enter among
// them. Then `line_ends` Enters at random places.
std::string RandomKeyBytes(unsigned seed, bool stop_keys, int line_ends);

}  // namespace letrdril::testing
