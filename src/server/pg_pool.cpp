// The connection pool.
#include "server/pg_pool.h"

namespace letrdril::server {

PgPool::PgPool(std::string conninfo, int size) : conninfo_(std::move(conninfo)) {
  for (int i = 0; i < size; ++i) idle_.push_back(std::make_unique<PgConnection>(conninfo_));
}

std::unique_ptr<PgConnection> PgPool::Borrow() {
  std::unique_ptr<PgConnection> connection;
  {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !idle_.empty(); });
    connection = std::move(idle_.back());
    idle_.pop_back();
  }
  if (connection->Ok() || connection->Reset()) return connection;
  GiveBack(std::move(connection));
  throw PgError("cannot reach PostgreSQL");
}

void PgPool::GiveBack(std::unique_ptr<PgConnection> connection) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  free_.notify_one();
}

PgPool::Lease::Lease(PgPool& pool) : pool_(pool), connection_(pool.Borrow()) {}
PgPool::Lease::~Lease() {
  pool_.GiveBack(std::move(connection_));
}

}  // namespace letrdril::server
