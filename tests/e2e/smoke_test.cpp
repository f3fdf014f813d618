// The real binary starts and ends: the smallest end-to-end check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(BinarySmoke, HelpAnswersWithoutTouchingTheScreen) {
  const std::string command = std::string(LETRDRIL_BINARY) + " --help > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
