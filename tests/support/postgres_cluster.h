// A throw-away PostgreSQL for tests: initdb and pg_ctl in a private
// temporary folder, on a free port of 127.0.0.1, with a password login.
// Run as an unprivileged user (`nobody` through runuser when the tests run
// as root, since PostgreSQL refuses to run as root). Stopped and removed
// with the object.
#pragma once

#include <string>

namespace letrdril::testing {

class PostgresCluster {
 public:
  // Starts it; on failure `Error()` says why (the test skips with it).
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  static constexpr const char* kUser = "letrdril";
  const std::string& Password() const { return password_; }

  // A connection URL to `database` (made fresh by NewDatabase).
  std::string Url(const std::string& database) const;
  // A new empty database; its name.
  std::string NewDatabase();

  // Stops the server (fast shutdown) and starts it again on the same port.
  bool Stop();
  bool Start();

 private:
  bool RunAsOwner(const std::string& program, const std::string& args);

  std::string folder_;
  std::string bin_;
  std::string password_;
  std::string error_;
  int port_ = 0;
  int databases_ = 0;
  bool started_ = false;
};

// One cluster for the whole test program, started on first use.
PostgresCluster& SharedPostgres();

}  // namespace letrdril::testing
