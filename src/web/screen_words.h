// The drill's screen in a few words, for the page's live region (what a
// screen reader says): the title's question, the letter to type, RIGHT or
// WRONG, and the stop messages. Read from the cells, so it says what the
// screen shows and nothing else. Pure C++.
#pragma once

#include <string>

#include "pixels/text_pixels.h"

namespace letrdril {

// The words for the screen, parts joined by ". "; empty when it shows none
// of them.
std::string ScreenWords(const ScreenCells& cells);

}  // namespace letrdril
