// The real binary starts and ends: the smallest end-to-end check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the built binary through the shell and judges it by its exit status and, for refusals, by
// the text it prints. The refusal tests read that text through a pipe to its end before they
// collect the status.
TEST(BinarySmoke, HelpAnswersWithoutTouchingTheScreen) {
  const std::string command = std::string(LETRDRIL_BINARY) + " --help > /dev/null";
  // The raw wait status is 0 only for a normal exit with code 0, so it needs no WEXITSTATUS.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(BinarySmoke, AnArgumentNotTakenIsNamedWithTheUsageAndExitCode2) {
  const struct {
    const char* arguments;
    const char* first_line;
  } cases[] = {
      {"--help extra", "letrdril: unexpected argument 'extra'\n"},
      {"--version x", "letrdril: unexpected argument 'x'\n"},
      {"extra", "letrdril: unexpected argument 'extra'\n"},
      // The usage's `--terminal | --window`: one or the other, never both.
      {"--terminal --window", "letrdril: --terminal and --window exclude each other\n"},
      {"--window --progress --terminal", "letrdril: --terminal and --window exclude each other\n"},
      {"--square-pixels", "letrdril: --square-pixels needs --window\n"},
      {"--terminal --square-pixels", "letrdril: --square-pixels needs --window\n"},
  };
  for (const auto& c : cases) {
    // popen captures standard output only, so 2>&1 brings error text into the same pipe.
    const std::string command = std::string(LETRDRIL_BINARY) + " " + c.arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) said += buffer;
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.arguments;
    // rfind from position 0 matches only at the very start, so nothing may come before the
    // message.
    EXPECT_EQ(said.rfind(c.first_line, 0), 0u) << said;
    EXPECT_NE(said.find("Usage: letrdril"), std::string::npos) << said;
  }
}

}  // namespace

namespace {

TEST(BinarySmoke, ASoundSettingOtherThanOnOrOffIsRefusedWithExitCode2) {
  // The assignment prefix sets the variable for this one command, leaving the test process's
  // environment alone.
  const std::string command = "LETRDRIL_SOUND=loud " + std::string(LETRDRIL_BINARY) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) said += buffer;
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 2);
  // Compared whole: here a usage text after the message would fail.
  EXPECT_EQ(said, "letrdril: LETRDRIL_SOUND is 'loud': on or off\n");
}

}  // namespace
