// The item parser: what one typed line stores, and which lines are refused.
#include "console/answer_parser.h"

#include <gtest/gtest.h>

namespace letrdril::testing {
namespace {

struct ParseCase {
  Text line;
  bool accepted;
  Text value;
};

TEST(AnswerParserTest, ParsesOneStringItem) {
  const ParseCase cases[] = {
      {"", true, ""},           {"    ", true, ""},
      {"A", true, "A"},         {"a", true, "a"},       // the case is kept
      {"  A  ", true, "A"},     {"\t\n A", true, "A"},  // tabs and line feeds skipped in front
      {"A\t", true, "A\t"},                             // only blanks are taken off the end
      {"A B ", true, "A B"},                            // inner blanks stay
      {"A\"B", true, "A\"B"},  // a quote inside a plain value is a character
      {"\"A\"", true, "A"},     {"  \"A\"   ", true, "A"},
      {"\" A\"", true, " A"},    // blanks inside quotes stay
      {"\"A,B\"", true, "A,B"},  // a comma inside quotes is a character
      {"\"AB", true, "AB"},      // no closing quote: to the end of the line
      {"\"\"", true, ""},       {"\"", true, ""},
      {"A,B", false, ""},       {"A,", false, ""},
      {",", false, ""},         {"  ,A", false, ""},
      {"\"A\"B", false, ""},                             // something after the closing quote
      {"\"A\" ,", false, ""},   {"\"A\"\t", false, ""},  // a tab is not a blank there
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseAnswer(c.line), (ParsedAnswer{c.accepted, c.value})) << '[' << c.line << ']';
  }
}

}  // namespace
}  // namespace letrdril::testing
