// The real clock's waits: a wait for ever blocks (it must not spin).
#include "system/monotonic_clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "system/null_ports.h"

namespace letrdril::testing {
namespace {

// The state letter of a process (R running, S sleeping, ...) from /proc.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

TEST(MonotonicClockTest, AKeyWaitForEverSleepsInsteadOfSpinning) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MonotonicClock clock;
    NoKeys keys(clock);
    keys.WaitKey(kForever);
    _exit(0);  // never reached while the wait blocks
  }
  // A spinning wait is always running or ready to run; a blocked one sleeps
  // in every look once it has begun.
  int sleeping = 0;
  for (int look = 0; look < 400 && sleeping < 20; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sleeping = ProcessState(child) == 'S' ? sleeping + 1 : 0;
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the wait for ever has returned";
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  EXPECT_EQ(sleeping, 20) << "the wait for ever does not sleep";
}

}  // namespace
}  // namespace letrdril::testing
