// Starting and stopping the real server.
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace letrdril::server::testing {
namespace {
// Runs the server binary as a child process whose standard output and error come back through one
// pipe. The constructor reads that pipe itself until the serving line gives the port, then hands
// it to a reader thread that appends to the shared output under a mutex. Kill and Stop wait for
// the child and clear its pid, so the destructor signals only a child not yet waited for. The
// reader is joined last, after the process has gone.
constexpr auto kStartDeadline = std::chrono::seconds(60);
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "letrdril-server-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer, and the
  // path is copied only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload does not throw on a failed removal; an exception leaving a destructor
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string SmallPageFolder(const std::string& parent) {
  const std::string folder = parent + "/page";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before a server can read it.
  std::ofstream(folder + "/index.html")
      << "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
         "'none'; script-src 'self'\"><title>letrdril</title><p>The drill\n";
  std::ofstream(folder + "/page.js") << "// the page\n";
  return folder;
}

ServerProcess::ServerProcess(const std::string& state, std::vector<std::string> options)
    : state_(state) {
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of executed programs. The copies dup2 makes
  // lack the flag, so the server keeps its two output streams.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> arguments = {LETRDRIL_SERVER_BINARY,
                                        "--state",
                                        state,
                                        "--port",
                                        "0",
                                        "--address",
                                        "127.0.0.1",
                                        "--threads",
                                        "2"};
  bool has_page = false;
  for (const std::string& option : options) has_page |= option == "--page";
  if (!has_page) {
    // A page folder named by the environment wins if it is not empty. Otherwise a state of /tmp/s
    // gets the small page in /tmp/s-page/page.
    const char* built = std::getenv("LETRDRIL_PAGE_DIR");
    arguments.push_back("--page");
    arguments.push_back(built && *built ? built : SmallPageFolder(state + "-page"));
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    // execv wants a null-terminated array of writable pointers; these point into the argument
    // strings. It returns only on failure, and _exit then leaves without running the parent's exit
    // handlers in the child.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  static const std::regex kServing("serving https://[^ ]*:([0-9]+)/");
  std::smatch match;
  while (!std::regex_search(output_, match, kServing)) {
    if (std::chrono::steady_clock::now() > deadline) break;
    pollfd wait{out[0], POLLIN, 0};
    // Wakes at least once a second, so a silent server still meets the deadline.
    if (::poll(&wait, 1, 1000) <= 0) continue;
    char bytes[4096];
    const ssize_t got = ::read(out[0], bytes, sizeof bytes);
    // The parent has closed its write end, so a server that dies early ends the pipe and the wait
    // stops here.
    if (got <= 0) break;
    output_.append(bytes, static_cast<std::size_t>(got));
  }
  out_ = out[0];
  if (match.empty()) {
    // The destructor does not run when a constructor throws, so the child and the pipe are cleaned
    // up here.
    Kill();
    ::close(out_);
    throw std::runtime_error("letrdril-server did not start: " + output_);
  }
  // The match points into output_, so the port must be read before the reader thread starts
  // appending to it.
  port_ = std::stoi(match[1]);
  // The rest of its output is kept too: tests read what it says later.
  reader_ = std::thread([this] { Read(); });
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  StopReading();
}

void ServerProcess::Read() {
  for (;;) {
    pollfd wait{out_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, 100);
    // Once the process is gone, whatever is left was already written: a
    // quiet pipe then means its end (a child forked elsewhere in the test
    // may still hold the write end for a moment).
    if (ready <= 0) {
      if (gone_) return;
      continue;
    }
    char bytes[4096];
    const ssize_t got = ::read(out_, bytes, sizeof bytes);
    if (got <= 0) return;
    std::lock_guard lock(mutex_);
    output_.append(bytes, static_cast<std::size_t>(got));
  }
}

void ServerProcess::StopReading() {
  // Set only after the process was waited for. The thread sees it within about 100 ms of quiet,
  // and is joined before the descriptor it polls is closed.
  gone_ = true;
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

std::string ServerProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Once waited for, the pid may be reused by the system; clearing it keeps later calls from
  // signalling a stranger.
  pid_ = -1;
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

bool ServerProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

int AddTeacher(const std::string& state, const std::string& name, const std::string& password) {
  const std::string command = std::string(LETRDRIL_SERVER_BINARY) + " --state '" + state +
                              "' --add-teacher '" + name + "' >/dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (!pipe) return -1;
  std::fputs((password + "\n").c_str(), pipe);
  // pclose waits for the command to end, so the account has been dealt with before a server starts
  // on the same folder. A death by signal gives -1.
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace letrdril::server::testing
