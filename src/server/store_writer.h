// The one thread that writes the devices' runs: posts wait in a queue, and
// each turn takes all that are waiting into one transaction (a group
// commit), so that a disk's flush is paid once for many posts. Each post's
// answer is given only after its transaction has committed.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "server/server_store.h"

namespace letrdril::server {

class StoreWriter {
 public:
  // Called on the writer's thread: the counts, or nullopt when the store
  // could not take the post (the device tries again later).
  using Done = std::function<void(std::optional<StoredCounts>)>;

  // `max_waiting`: posts queued at most; more are turned away at once.
  StoreWriter(ServerStore& store, std::size_t max_waiting);
  ~StoreWriter();  // stores what is queued, then stops

  // False when the queue is full (the caller answers 503 at once).
  bool Submit(RunsBatch batch, Done done);

 private:
  void Loop();

  ServerStore& store_;
  const std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<RunsBatch, Done>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace letrdril::server
