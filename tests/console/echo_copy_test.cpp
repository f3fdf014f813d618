// The printer copy of the line input's echo: typed out on a terminal, the
// paper shows the line as the screen does, whatever the edits.
#include "console/echo_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace letrdril::testing {
namespace {

// The paper as a terminal shows it: backspaces move back, characters overwrite.
std::string TypedOut(const std::string& bytes) {
  std::string paper;
  std::size_t head = 0;
  for (char c : bytes) {
    if (c == '\b') {
      if (head > 0) --head;
      continue;
    }
    if (head == paper.size())
      paper += c;
    else
      paper[head] = c;
    ++head;
  }
  while (!paper.empty() && paper.back() == ' ') paper.pop_back();
  return paper;
}

struct EchoCase {
  std::size_t before;              // characters on the screen before the copy began
  std::vector<std::string> lines;  // the line after each key
  std::string bytes;               // what reaches the paper
  std::string shown;               // the paper typed out
};

TEST(EchoCopy, PaperShowsTheLineAsTheScreenDoes) {
  const EchoCase cases[] = {
      {0, {"a", "ab", "abc"}, "abc", "abc"},                 // typing: just the characters
      {0, {"a", "ab", "a", "ac"}, "ab\b \bc", "ac"},         // Backspace at the end
      {0, {"abc", "Xbc", "Xbcd"}, "abc\b\b\bXbcd", "Xbcd"},  // overwrite at the start, End
      {0, {"abc", "bc"}, "abc\b\b\bbc ", "bc"},              // Del at the start
      {0, {"abcd", ""}, "abcd\b\b\b\b    ", ""},             // Esc
      {0, {"ab", "a b"}, "ab\b b", "a b"},                   // insert in the middle
      {0, {"ab", "ab", "ab "}, "ab ", "ab"},                 // a move, then Right at the end
      {2, {"abc", "ab", "a", "ax"}, "c\b ", ""},             // begun mid-line
      {2, {"abc", "abcd", "Zbcd"}, "cd", "cd"},              // edits before it never printed
  };
  for (const EchoCase& c : cases) {
    EchoCopy copy;
    copy.Start(c.before);
    std::string bytes;
    for (const std::string& line : c.lines) bytes += copy.Follow(line);
    EXPECT_EQ(bytes, c.bytes) << c.lines.back();
    EXPECT_EQ(TypedOut(bytes), c.shown) << c.lines.back();
    const std::string last = c.lines.back();
    if (c.before == 0) {
      EXPECT_EQ(TypedOut(bytes), last.substr(0, last.find_last_not_of(' ') + 1));
    }
  }
}

TEST(EchoCopy, StoppedCopiesNothing) {
  EchoCopy copy;
  EXPECT_EQ(copy.Follow("abc"), "");
  copy.Start(0);
  copy.Stop();
  EXPECT_EQ(copy.Follow("abc"), "");
}

}  // namespace
}  // namespace letrdril::testing
