// The printer copy of the line being edited. The screen redraws the line in
// place as it is edited; paper only goes forward, so the copy follows the
// line as a print head would: back with backspaces (code 8) to the first
// character that changed, then that character and the rest of the change,
// blanks where the line got shorter. Typing at the end of the line copies
// just the characters typed. Only what changes after the copy starts reaches
// the paper: characters before that point were never printed.
#pragma once

#include <cstddef>
#include <string>

#include "console/text.h"

namespace letrdril {

class EchoCopy {
 public:
  // The copy starts with the first `length` characters of the line already
  // on the screen and not on paper; the head stands after them.
  void Start(std::size_t length);
  void Stop() { started_ = false; }
  bool started() const { return started_; }

  // The bytes that bring the paper from what it holds to `line` as the
  // screen shows it; empty when nothing the paper holds changed.
  std::string Follow(const Text& line);

 private:
  bool started_ = false;
  std::size_t origin_ = 0;  // the line position of the first character on paper
  std::size_t head_ = 0;    // the line position the print head stands at
  Text paper_;              // what the paper shows, from origin_
};

}  // namespace letrdril
