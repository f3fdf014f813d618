// ErrorText: the C library's words for an errno value, each thread its own.
#include "common/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace letrdril::testing {
namespace {

TEST(ErrorTextTest, EachThreadGetsTheWordsOfItsOwnNumber) {
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  // Unknown numbers are written out with the number: where threads shared
  // one buffer for them, they would read each other's.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &seen] {
      for (int round = 0; round < 2000; ++round) {
        const std::string text = ErrorText(100000 + t);
        if (text != "Unknown error " + std::to_string(100000 + t)) {
          seen[static_cast<std::size_t>(t)] = text;
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& text : seen) EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace letrdril::testing
