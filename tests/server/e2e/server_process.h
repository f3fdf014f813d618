// The real letrdril-server for a test: started on a free port with a state
// folder (and a small page folder) of its own, its port read from what it
// prints, killed or stopped at the end; and a teacher with a class in it.
#pragma once

#include <sys/types.h>

#include <string>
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

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string certificate() const { return state_ + "/certificate.pem"; }
  const std::string& output() const { return output_; }
  void Kill();  // SIGKILL, waits
  bool Running();

 private:
  std::string state_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string output_;
};

// Runs letrdril-server --add-teacher NAME with the password on standard
// input; its exit code.
int AddTeacher(const std::string& state, const std::string& name, const std::string& password);

// A page folder with an index.html that names a policy, like the built page.
std::string SmallPageFolder(const std::string& parent);

}  // namespace letrdril::server::testing
