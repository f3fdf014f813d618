// The throw-away PostgreSQL: its folder, its user, its start and stop.
#include "postgres_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace letrdril::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOwner = "nobody";

// Binds to port 0 so that the kernel picks an unused port, then reads the number back with
// getsockname. The socket is closed before returning, which leaves the port for the server to
// bind. Returns 0 when either call fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// The newest PostgreSQL's programs Debian installed.
std::string FindBin() {
  std::string best;
  std::error_code error;
  // With the error_code overload a missing folder gives an empty loop instead of an exception, so
  // `best` stays empty and the constructor reports that the server is not installed.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && bin.string() > best) best = bin.string();
  }
  return best;
}

// Only lower-case letters and digits, 36 in all, so the password can stand unquoted in
// NewDatabase's shell command and unescaped in Url.
std::string RandomPassword() {
  std::random_device random;
  const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  for (int i = 0; i < 24; ++i) password += digits[random() % 36];
  return password;
}

}  // namespace

// Each failing step sets error_ and returns with started_ still false, so the destructor then only
// removes the folder, if one was made.
PostgresCluster::PostgresCluster(std::string settings) : settings_(std::move(settings)) {
  bin_ = FindBin();
  if (bin_.empty()) {
    error_ = "PostgreSQL's server is not installed (Debian package postgresql)";
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "letrdril-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary folder";
    return;
  }
  // Set only once mkdtemp has filled in the X's, since the destructor deletes whatever folder_
  // names.
  folder_ = pattern;
  // mkdtemp makes the folder with mode 0700, so kOwner could not enter it while root owns it.
  if (::geteuid() == 0) {
    const passwd* owner = ::getpwnam(kOwner);
    if (!owner || ::chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      error_ = std::string("cannot give the folder to the user ") + kOwner;
      return;
    }
  }
  password_ = RandomPassword();
  {
    // The inner block closes the stream, so the password is on file before initdb reads it.
    std::ofstream file(folder_ + "/password");
    file << password_ << "\n";
  }
  if (::geteuid() == 0) {
    const passwd* owner = ::getpwnam(kOwner);
    if (::chown((folder_ + "/password").c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      error_ = "cannot give the password file away";
      return;
    }
  }
  if (!RunAsOwner("initdb", "-D '" + folder_ + "/data' -U " + kUser +
                                " --auth=scram-sha-256 --pwfile='" + folder_ +
                                "/password' --no-sync -E UTF8 --locale=C")) {
    error_ = "initdb failed (see " + folder_ + "/log)";
    return;
  }
  // Chosen once and kept, so a Stop and Start leaves earlier Url results valid.
  port_ = FreePort();
  if (!Start()) error_ = "pg_ctl start failed (see " + folder_ + "/log)";
}

PostgresCluster::~PostgresCluster() {
  if (started_) Stop();
  if (!folder_.empty()) {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
}

// As root the command is nested in double quotes for a second shell: single quotes in `args`
// survive, but a double quote or $ would be taken by the outer shell.
bool PostgresCluster::RunAsOwner(const std::string& program, const std::string& args) {
  std::string command = "'" + bin_ + "/" + program + "' " + args + " >>'" + folder_ + "/log' 2>&1";
  if (::geteuid() == 0) {
    command = std::string("runuser -u ") + kOwner + " -- sh -c \"" + command + "\"";
  }
  return std::system(command.c_str()) == 0;
}

bool PostgresCluster::Start() {
  // fsync off: the tests' data need not outlive a crash of this machine.
  started_ =
      RunAsOwner("pg_ctl", "-D '" + folder_ + "/data' -w -t 60 -l '" + folder_ +
                               "/server.log' -o '-p " + std::to_string(port_) + " -k " + folder_ +
                               " -c listen_addresses=127.0.0.1 -c fsync=off"
                               " -c max_connections=200 " + settings_ + "' start");
  return started_;
}

bool PostgresCluster::Stop() {
  const bool stopped = RunAsOwner("pg_ctl", "-D '" + folder_ + "/data' -w -m fast stop");
  // A failed stop leaves started_ true, so the destructor tries again.
  if (stopped) started_ = false;
  return stopped;
}

std::string PostgresCluster::Url(const std::string& database) const {
  return std::string("postgresql://") + kUser + ":" + password_ +
         "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::NewDatabase() {
  // Names run test1, test2 and so on; a failed creation uses up its number and returns an empty
  // string.
  const std::string name = "test" + std::to_string(++databases_);
  const std::string command = "PGPASSWORD=" + password_ + " '" + bin_ +
                              "/psql' -q -h 127.0.0.1 -p " + std::to_string(port_) + " -U " +
                              kUser + " -d postgres -c 'CREATE DATABASE " + name + "' >>'" +
                              folder_ + "/log' 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return name;
}

PostgresCluster& SharedPostgres() {
  // Built on the first call and destroyed at program exit. A failed start is not retried: later
  // callers get the same object and its Error().
  static PostgresCluster cluster;
  return cluster;
}

}  // namespace letrdril::testing
