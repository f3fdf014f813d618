// The store writer's queue and its thread.
#include "server/store_writer.h"

#include <exception>

namespace letrdril::server {
namespace {
// Posts in one transaction at most: a turn stays short (a few milliseconds)
// even when many wait, so that those behind it are answered soon; a flush
// per 256 posts still keeps up with many times the devices' rate.
constexpr std::size_t kMaxPerTurn = 256;
}  // namespace

StoreWriter::StoreWriter(ServerStore& store, std::size_t max_waiting)
    : store_(store), max_waiting_(max_waiting), thread_([this] { Loop(); }) {}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool StoreWriter::Submit(RunsBatch batch, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= max_waiting_ || stopping_) return false;
    queue_.emplace_back(std::move(batch), std::move(done));
  }
  wake_.notify_one();
  return true;
}

void StoreWriter::Loop() {
  for (;;) {
    std::vector<RunsBatch> batches;
    std::vector<Done> dones;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      while (!queue_.empty() && batches.size() < kMaxPerTurn) {
        batches.push_back(std::move(queue_.front().first));
        dones.push_back(std::move(queue_.front().second));
        queue_.pop_front();
      }
    }
    std::vector<StoredCounts> results;
    try {
      results = store_.StoreBatches(batches);
    } catch (const std::exception&) {
      // Every post of the turn gets a 503 and its device sends it again
      // (the log is the store's watcher's to keep).
    }
    for (std::size_t i = 0; i < dones.size(); ++i) {
      dones[i](results.empty() ? std::nullopt : std::optional<StoredCounts>(results[i]));
    }
  }
}

}  // namespace letrdril::server
