// The item parser of the line input.
#include "console/answer_parser.h"

namespace letrdril {
namespace {

// Only the space counts, so a tab after the closing quote refuses the line.
bool OnlyBlanksFrom(const Text& line, std::size_t from) {
  return from >= line.size() || line.find_first_not_of(' ', from) == Text::npos;
}

}  // namespace

ParsedAnswer ParseAnswer(const Text& line) {
  const std::size_t start = line.find_first_not_of(" \t\n");
  // An empty or blank line is accepted, with an empty value.
  if (start == Text::npos) return {true, {}};

  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    // Without a closing quote the rest is kept whole, trailing blanks included.
    if (close == Text::npos) return {true, line.substr(start + 1)};
    if (!OnlyBlanksFrom(line, close + 1)) return {false, {}};
    return {true, line.substr(start + 1, close - start - 1)};
  }

  const std::size_t comma = line.find(',', start);
  // Even a comma with nothing after it refuses the line; quoted values have returned above and may
  // hold commas.
  if (comma != Text::npos) return {false, {}};
  const std::size_t last = line.find_last_not_of(' ');  // exists: line[start] is not a blank
  return {true, line.substr(start, last - start + 1)};
}

}  // namespace letrdril
