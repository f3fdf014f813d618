// Terminal modes in end-to-end tests.
#include "term_modes.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace letrdril::testing {

// Reads the system's default modes from a newly opened pseudo-terminal on each call and compares a
// program's modes with them, so no expected flag values are written here. When openpty fails, the
// modes returned are all zero.
termios FreshModes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(master);
    close(slave);
  }
  return modes;
}

void ExpectModesLikeFresh(const termios& modes) {
  const termios fresh = FreshModes();
  EXPECT_EQ(modes.c_iflag, fresh.c_iflag);
  EXPECT_EQ(modes.c_oflag, fresh.c_oflag);
  EXPECT_EQ(modes.c_cflag, fresh.c_cflag);
  EXPECT_EQ(modes.c_lflag, fresh.c_lflag);
  EXPECT_EQ(modes.c_cc[VMIN], fresh.c_cc[VMIN]);
  EXPECT_EQ(modes.c_cc[VTIME], fresh.c_cc[VTIME]);
}

bool IsRaw(const termios& modes) {
  // One flag still set is enough for false.
  return (modes.c_lflag & (ECHO | ICANON)) == 0;
}

}  // namespace letrdril::testing
