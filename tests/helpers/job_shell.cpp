// Runs a program the way an interactive shell runs a job: in a process group
// of its own that is made the terminal's foreground group, with this program
// waiting as its parent in the same session. The job's group is then not
// orphaned, so SIGTSTP really stops it (a session leader's own group is
// orphaned, and the kernel drops job-control stops sent to it).
//
//   job_shell [--ignore-hangup | --pass-hangup] <pid file> <program> [arguments...]
//
// Writes the job's pid to <pid file> (whole, by rename), and once the job has
// ended its CPU time as "<user microseconds> <system microseconds>" to
// <pid file>.usage; then ends the way the job ended (the same exit code, or
// the same signal). This program itself ignores SIGHUP, so it outlives a
// terminal closed under the job and still reports; with --ignore-hangup the
// job starts with SIGHUP ignored too, as under nohup. With --pass-hangup it
// does what an interactive shell does when its terminal is closed: the
// SIGHUP the kernel sends it (the session's leader) is passed on to the job
// at once, so the job meets the closed terminal first and the signal just
// after.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_job = 0;

void PassHangUp(int) {
  if (g_job > 0) kill(static_cast<pid_t>(g_job), SIGHUP);
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

[[noreturn]] void EndLike(int status) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(128 + number);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool ignore_hangup = false, pass_hangup = false;
  if (argc > 1 && std::strcmp(argv[1], "--ignore-hangup") == 0) {
    ignore_hangup = true;
    ++first;
  } else if (argc > 1 && std::strcmp(argv[1], "--pass-hangup") == 0) {
    pass_hangup = true;
    ++first;
  }
  if (argc - first < 2) {
    std::fprintf(stderr,
                 "usage: job_shell [--ignore-hangup | --pass-hangup] <pid file> <program> "
                 "[args...]\n");
    return 125;
  }
  const std::string pid_file = argv[first];
  char** job_argv = argv + first + 1;

  signal(SIGHUP, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) return 125;
  if (job == 0) {
    setpgid(0, 0);
    // Taking the foreground from a background group raises SIGTTOU unless it
    // is ignored while it is done.
    signal(SIGTTOU, SIG_IGN);
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty >= 0) {
      tcsetpgrp(tty, getpid());
      close(tty);
    }
    signal(SIGTTOU, SIG_DFL);
    signal(SIGHUP, ignore_hangup ? SIG_IGN : SIG_DFL);
    execv(job_argv[0], job_argv);
    _exit(127);
  }
  setpgid(job, job);  // also here, so the group exists whichever runs first
  if (pass_hangup) {
    g_job = job;
    struct sigaction pass {};
    pass.sa_handler = PassHangUp;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &pass, nullptr);
  }
  if (!WriteWhole(pid_file, std::to_string(job) + "\n")) {
    kill(job, SIGKILL);
    return 125;
  }

  int status = 0;
  rusage usage{};
  while (wait4(job, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 125;
  }
  const auto micros = [](const timeval& t) {
    return std::to_string(static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec);
  };
  WriteWhole(pid_file + ".usage", micros(usage.ru_utime) + " " + micros(usage.ru_stime) + "\n");
  EndLike(status);
}
