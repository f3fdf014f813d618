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
  // `settings` are more of postgres's own options ("-c name=value ..."),
  // after the tests' (a benchmark's cluster turns fsync back on).
  explicit PostgresCluster(std::string settings = "");
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  const std::string& Error() const { return error_; }
  int Port() const { return port_; }
  static constexpr const char* kUser = "letrdril";
  const std::string& Password() const { return password_; }

  // The path of one of PostgreSQL's programs (pgbench, psql).
  std::string Program(const std::string& name) const { return bin_ + "/" + name; }
  // The server's log (where auto_explain writes its plans).
  std::string LogPath() const { return folder_ + "/server.log"; }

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
  std::string settings_;
  int port_ = 0;
  int databases_ = 0;
  bool started_ = false;
};

// One cluster for the whole test program, started on first use.
PostgresCluster& SharedPostgres();

}  // namespace letrdril::testing
