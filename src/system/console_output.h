// The console output of the stop messages: standard output.
#pragma once

#include "console/ports.h"

namespace letrdril {

class StandardOutput : public ConsoleOutput {
 public:
  // Writes all of `text` to file descriptor 1, retrying partial writes.
  void Write(std::string_view text) override;
  // Standard input and standard output are both terminals.
  bool Interactive() override;
  // Standard output is the terminal the screen is drawn on: standard
  // input's terminal when it is one, else the controlling terminal.
  bool ShowsOnScreen() override;
};

}  // namespace letrdril
