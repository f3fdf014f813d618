// The item parser of the line input: one string item from a typed line.
#pragma once

#include "console/text.h"

namespace letrdril {

struct ParsedAnswer {
  bool accepted = false;  // false: "Redo from start"
  Text value;
  bool operator==(const ParsedAnswer&) const = default;
};

// Leading blanks, tabs and line feeds are skipped. A value in double quotes
// runs to the next double quote or the end of the line, and only blanks may
// follow it; any other value runs to the first comma or the end of the line,
// less its trailing blanks. The line is refused when anything but blanks
// follows the value (a comma, or characters after the closing quote).
ParsedAnswer ParseAnswer(const Text& line);

}  // namespace letrdril
