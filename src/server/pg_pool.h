// A fixed number of PostgreSQL connections shared by the server's threads:
// each use borrows one and gives it back. A connection found broken (the
// database went away) is connected again on its next use, so the server
// recovers by itself once the database is back; so is every other one made
// before it broke, since a database that restarted dropped them all, and
// one still thought sound would fail its next use after the return.
#pragma once

#include <condition_variable>
#include <cstdint>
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
    try {
      return work(lease.connection());
    } catch (...) {
      if (!lease.connection().Ok()) Broke();
      throw;
    }
  }

 private:
  // A connection and the pool's count of breaks when it was made.
  struct Pooled {
    std::unique_ptr<PgConnection> connection;
    std::uint64_t breaks = 0;
  };
  class Lease {
   public:
    explicit Lease(PgPool& pool);
    ~Lease();
    PgConnection& connection() { return *pooled_.connection; }

   private:
    PgPool& pool_;
    Pooled pooled_;
  };
  Pooled Borrow();
  void GiveBack(Pooled pooled);
  void Broke();  // a connection broke: the ones made before are suspect

  const std::string conninfo_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<Pooled> idle_;
  std::uint64_t breaks_ = 0;
};

}  // namespace letrdril::server
