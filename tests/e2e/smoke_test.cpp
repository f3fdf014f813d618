// The real binary starts and ends: the smallest end-to-end check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(BinarySmoke, HelpAnswersWithoutTouchingTheScreen) {
  // The status is 0 only if the program could be run and exited with 0.
  const std::string command = std::string(LETRDRIL_BINARY) + " --help > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(BinarySmoke, AnArgumentNotTakenIsNamedWithExitCode2) {
  const struct {
    const char* arguments;
    // The argument the message must quote: for "--help extra" that is extra, not --help.
    const char* named;
  } cases[] = {{"--help extra", "extra"}, {"--version x", "x"}, {"extra", "extra"}};
  for (const auto& c : cases) {
    // The pipe carries standard output only, so standard error is joined to it.
    const std::string command = std::string(LETRDRIL_BINARY) + " " + c.arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) said += buffer;
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.arguments;
    // rfind from position 0 can match only at the very start; more text may follow this line.
    EXPECT_EQ(said.rfind("letrdril: unexpected argument '" + std::string(c.named) + "'\n", 0), 0u)
        << said;
  }
}

}  // namespace
