// The connection pool.
#include "server/pg_pool.h"

namespace letrdril::server {

// Lends connections out under one mutex and takes them back when a Lease ends. Each carries the
// break count it was last connected at; a count behind the pool's makes Borrow reconnect it first.
PgPool::PgPool(std::string conninfo, int size) : conninfo_(std::move(conninfo)) {
  for (int i = 0; i < size; ++i) idle_.push_back({std::make_unique<PgConnection>(conninfo_), 0});
}

PgPool::Pooled PgPool::Borrow() {
  Pooled pooled;
  std::uint64_t breaks = 0;
  {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !idle_.empty(); });
    pooled = std::move(idle_.back());
    idle_.pop_back();
    // Read before the reset, so a break counted while reconnecting leaves this stamp behind and
    // forces another reset on the next use.
    breaks = breaks_;
  }
  const bool suspect = pooled.breaks != breaks;
  if (!suspect && pooled.connection->Ok()) return pooled;
  if (pooled.connection->Reset()) {
    pooled.breaks = breaks;
    return pooled;
  }
  // Returned even when unreachable, or the pool would shrink with each failure.
  GiveBack(std::move(pooled));
  throw PgError("cannot reach PostgreSQL");
}

void PgPool::GiveBack(Pooled pooled) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(pooled));
  }
  free_.notify_one();
}

void PgPool::Broke() {
  std::lock_guard lock(mutex_);
  ++breaks_;
}

PgPool::Lease::Lease(PgPool& pool) : pool_(pool), pooled_(pool.Borrow()) {}
PgPool::Lease::~Lease() {
  pool_.GiveBack(std::move(pooled_));
}

}  // namespace letrdril::server
