// The real letrdril-server for a test: started on a free port with a state
// folder (and a small page folder) of its own, its port read from what it
// prints, its output (standard output and error) kept as long as it runs,
// killed or stopped at the end; and a teacher with a class in it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace letrdril::server::testing {

// A private folder under the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ServerProcess {
 public:
  // Starts the server with the state folder and extra options; waits until
  // it serves.
  ServerProcess(const std::string& state, std::vector<std::string> options = {});
  ~ServerProcess();  // SIGTERM, then waits
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string certificate() const { return state_ + "/certificate.pem"; }
  // All it has written so far, read on a thread of its own.
  std::string output() const;
  void Kill();  // SIGKILL, waits
  int Stop();   // SIGTERM, waits; the exit status as waitpid gives it
  bool Running();

 private:
  std::string state_;
  pid_t pid_ = -1;
  int port_ = 0;
  void Read();         // the reader thread's loop, until the output ends
  void StopReading();  // after the process is gone: the last bytes, then the thread
  int out_ = -1;       // the read end of the server's output
  mutable std::mutex mutex_;
  std::string output_;
  std::atomic<bool> gone_{false};
  std::thread reader_;
};

// Runs letrdril-server --add-teacher NAME with the password on standard
// input; its exit code.
int AddTeacher(const std::string& state, const std::string& name, const std::string& password);

// A page folder with an index.html that names a policy, like the built page.
std::string SmallPageFolder(const std::string& parent);

}  // namespace letrdril::server::testing
