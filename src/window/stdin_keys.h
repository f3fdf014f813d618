// Keys read from standard input (a file or a pipe) on a thread of their own,
// for the window: the screen goes to the window while the keys come from the
// file. Each batch of keys wakes the window's event wait through `wake`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "console/key.h"

namespace letrdril {

class StdinKeys {
 public:
  // `wake` is called (on the reader's thread) when keys arrive.
  explicit StdinKeys(std::function<void()> wake);
  ~StdinKeys();  // stops the reader, even one blocked on a pipe
  StdinKeys(const StdinKeys&) = delete;
  StdinKeys& operator=(const StdinKeys&) = delete;

  // The next key read, if one has arrived; KeyName::kEndOfInput once at the end.
  std::optional<KeyEvent> Take();

 private:
  void Run();

  std::function<void()> wake_;
  int stop_fds_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable room_;  // the reader waits for room in the queue
  std::deque<KeyEvent> keys_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace letrdril
