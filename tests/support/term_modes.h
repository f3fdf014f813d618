// Terminal modes in end-to-end tests: what a fresh pseudo-terminal has, the
// check that every way out leaves exactly that, and raw mode told apart.
#pragma once

#include <termios.h>

namespace letrdril::testing {

// The modes of a pseudo-terminal nobody has touched.
termios FreshModes();
// Expects `modes` to be those of a fresh pseudo-terminal (gtest failures otherwise).
void ExpectModesLikeFresh(const termios& modes);
// No echo and no line editing: the program holds the terminal.
bool IsRaw(const termios& modes);

}  // namespace letrdril::testing
