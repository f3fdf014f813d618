// A fixed number of PostgreSQL connections shared by the server's threads:
// each use borrows one and gives it back. A connection found broken (the
// database went away) is connected again on its next use, so the server
// recovers by itself once the database is back.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/pg_connection.h"

namespace letrdril::server {

class PgPool {
 public:
  // Opens `size` connections at once; throws PgError when the first fails.
  PgPool(std::string conninfo, int size);

  // Runs `work` on a borrowed connection, waiting while all are in use.
  // Throws PgError when the database cannot be reached.
  template <typename Work>
  auto With(Work&& work) {
    Lease lease(*this);
    return work(lease.connection());
  }

 private:
  class Lease {
   public:
    explicit Lease(PgPool& pool);
    ~Lease();
    PgConnection& connection() { return *connection_; }

   private:
    PgPool& pool_;
    std::unique_ptr<PgConnection> connection_;
  };
  std::unique_ptr<PgConnection> Borrow();
  void GiveBack(std::unique_ptr<PgConnection> connection);

  const std::string conninfo_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
};

}  // namespace letrdril::server
