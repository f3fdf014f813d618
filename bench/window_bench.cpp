// The window front-end under an Xvfb server of the benchmark's own, against
// a minimal SDL program (bench/sdl_minimal) measured in the same run. Each
// figure is printed on one line beside its goal.
//
//   window_bench [startup] [keys] [idle] [memory] [wayland]
//
// Idle: wake-ups per cursor blink, CPU per second, reads of the X connection
// that found nothing (strace) and private dirty memory (smaps_rollup),
// beside the minimal program drawn once and waiting (sdl_minimal --wait).
//
// Wayland: the same idle figures with both programs as clients of a weston
// nested in the Xvfb server, and the drill through SDL's own present there.
//
// The program's own trace (LETRDRIL_WINDOW_TRACE) gives the instants of its
// presented frames, key arrivals and wake-ups, on the monotonic clock.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/wayland_session.h"
#include "../tests/support/x_session.h"

extern char** environ;

namespace {

using letrdril::testing::Eventually;
using letrdril::testing::RunInDisplay;
using letrdril::testing::WestonServer;
using letrdril::testing::XvfbServer;

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Line(const std::string& figure, const std::string& value, const std::string& goal, bool met) {
  std::printf("%s: %s (goal %s)%s\n", figure.c_str(), value.c_str(), goal.c_str(),
              met ? "" : "  MISSED");
  std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct TraceLine {
  std::string what;
  long long at = 0;
  long long value = 0;
};

std::vector<TraceLine> ReadTrace(const std::string& path) {
  std::vector<TraceLine> lines;
  std::istringstream in(ReadAll(path));
  TraceLine line;
  while (in >> line.what >> line.at >> line.value) lines.push_back(line);
  return lines;
}

// What an idle process costs over a span: CPU, context switches, its own
// wake-ups (from the trace, for the drill) and private dirty memory.
struct IdleCost {
  double seconds = 0;
  double cpu_ms = 0;
  long long switches = 0;
  int wakes = 0, frames = 0, full_frames = 0;
  long long private_dirty_kb = -1;
};

// Reads of the X connection that found nothing, from `strace -f` over a
// span: all of them, and those outside a drawing's round trip (a round trip
// starts with the request written, writev, and ends at the next wait, ppoll).
struct EmptyReads {
  bool measured = false;
  int all = 0, while_waiting = 0, presents = 0;
};

class Bench {
 public:
  bool Start() {
    std::string error;
    if (!server_.Start(&error)) {
      std::printf("all figures: n/a: %s\n", error.c_str());
      return false;
    }
    char pattern[] = "/tmp/letrdril-window-bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir_ = pattern;
    trace_ = dir_ + "/trace.txt";
    return true;
  }
  ~Bench() {
    std::remove(trace_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }

  // Spawns `program` in the display, with standard output to `out` (or nowhere).
  pid_t Spawn(const std::vector<std::string>& argv_text, const std::string& out = "/dev/null") {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("LETRDRIL_", 0) != 0 &&
          entry.rfind("SDL_", 0) != 0 && entry.rfind("WAYLAND_", 0) != 0 &&
          entry.rfind("XDG_RUNTIME_DIR=", 0) != 0) {
        env_text.emplace_back(*e);
      }
    }
    // A client of the X server, or of weston (then no DISPLAY).
    if (client_env_.empty()) env_text.push_back("DISPLAY=" + server_.display());
    for (const std::string& entry : client_env_) env_text.push_back(entry);
    env_text.push_back("SDL_AUDIODRIVER=dummy");
    env_text.push_back("LETRDRIL_WINDOW_TRACE=" + trace_);
    // The runs it drills are not a player's: no record is kept of them.
    env_text.push_back("LETRDRIL_PROGRESS=");
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv_text;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }

  // The first present of the trace, once there is one (ns), or -1.
  long long FirstPresent(double seconds = 30) {
    long long at = -1;
    Eventually(
        [&] {
          for (const TraceLine& line : ReadTrace(trace_)) {
            if (line.what == "present") {
              at = line.at;
              return true;
            }
          }
          return false;
        },
        seconds);
    return at;
  }

  std::string WindowOf() {
    std::string window;
    Eventually([&] {
      std::istringstream found(X("xdotool search --name '^letrdril$' 2>/dev/null"));
      return static_cast<bool>(found >> window);
    });
    X("xdotool windowfocus --sync " + window);
    return window;
  }

  std::string X(const std::string& command) { return RunInDisplay(server_.display(), command); }

  void Reap(pid_t pid, rusage* usage = nullptr) {
    kill(pid, SIGKILL);
    int status = 0;
    rusage ignored{};
    wait4(pid, &status, 0, usage ? usage : &ignored);
  }

  void StartUp();
  void Keys();
  void Idle();
  void Memory();
  void Wayland();
  IdleCost MeasureIdle(pid_t pid, double seconds);
  EmptyReads TraceReads(pid_t pid, double seconds);

  std::string binary = LETRDRIL_BINARY;
  std::string minimal = LETRDRIL_SDL_MINIMAL;

 private:
  XvfbServer server_;
  std::vector<std::string> client_env_;  // NAME=value of a Wayland client
  std::string dir_;
  std::string trace_;
};

void Bench::StartUp() {
  constexpr int kRuns = 10;
  std::vector<double> drill, bare;
  for (int run = 0; run < kRuns; ++run) {
    std::remove(trace_.c_str());
    long long begun = NowNs();
    pid_t pid = Spawn({binary, "--window"});
    const long long present = FirstPresent();
    if (present > 0) drill.push_back((present - begun) / 1e6);
    Reap(pid);

    const std::string out = dir_ + "/minimal.txt";
    begun = NowNs();
    pid = Spawn({minimal}, out);
    int status = 0;
    waitpid(pid, &status, 0);
    long long bare_present = 0;
    if (std::sscanf(ReadAll(out).c_str(), "present %lld", &bare_present) == 1) {
      bare.push_back((bare_present - begun) / 1e6);
    }
    std::remove(out.c_str());
  }
  if (drill.empty() || bare.empty()) {
    std::printf("start-up: n/a: no frame was presented\n");
    return;
  }
  const double ratio = Median(drill) / Median(bare);
  Line("start-up to the title's first frame",
       Fixed(Median(drill), 1) + " ms against " + Fixed(Median(bare), 1) +
           " ms for a minimal SDL program (medians of " + std::to_string(kRuns) +
           "): " + Fixed(ratio, 2) + " times",
       "at most 1.3 times", ratio <= 1.3);
}

void Bench::Keys() {
  constexpr int kKeys = 200;
  std::remove(trace_.c_str());
  const pid_t pid = Spawn({binary, "--window"});
  FirstPresent();
  const std::string window = WindowOf();
  // Letters typed at the name input, each echoed by one frame.
  std::string text;
  for (int i = 0; i < kKeys; ++i) text += static_cast<char>('a' + i % 26);
  X("xdotool type --delay 15 " + text);
  std::vector<double> latencies;
  Eventually(
      [&] {
        const std::vector<TraceLine> trace = ReadTrace(trace_);
        latencies.clear();
        for (std::size_t i = 0; i < trace.size(); ++i) {
          if (trace[i].what != "key" || trace[i].value < 'a' || trace[i].value > 'z') continue;
          for (std::size_t j = i + 1; j < trace.size(); ++j) {
            // The echo's frame: the character's cell, and the cursor's when
            // it is in its shown phase (in the hidden one the echo is one
            // cell, like a blink's frame, which is drawn with it if due).
            if (trace[j].what == "present" && trace[j].value >= 1) {
              latencies.push_back((trace[j].at - trace[i].at) / 1e6);
              break;
            }
          }
        }
        return latencies.size() >= static_cast<std::size_t>(kKeys);
      },
      60);
  Reap(pid);
  if (latencies.empty()) {
    std::printf("key to screen: n/a: no key reached the program\n");
    return;
  }
  const double median = Median(latencies);
  Line("key to screen",
       "median " + Fixed(median, 3) + " ms, worst " +
           Fixed(*std::max_element(latencies.begin(), latencies.end()), 3) + " ms of " +
           std::to_string(latencies.size()),
       "median under 2 ms", median < 2.0);
}

// CPU time (ns) and voluntary context switches (its own wake-ups) of every
// thread of a process: the switches the machine's other load forces on it
// are not its cost at rest.
void ProcessCost(pid_t pid, long long* cpu_ns, long long* switches) {
  *cpu_ns = 0;
  *switches = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    long long run = 0;
    if (std::sscanf(ReadAll(task + "/schedstat").c_str(), "%lld", &run) == 1) *cpu_ns += run;
    std::istringstream status(ReadAll(task + "/status"));
    std::string key;
    long long value = 0;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:") {
        if (status >> value) *switches += value;
      }
    }
  }
  closedir(dir);
}

// A field of /proc/PID/smaps_rollup, in kB (-1 when it cannot be read).
long long RollupKb(pid_t pid, const std::string& field) {
  std::istringstream rollup(ReadAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  std::string key;
  long long value = -1;
  while (rollup >> key) {
    if (key == field + ":") {
      rollup >> value;
      return value;
    }
  }
  return -1;
}

IdleCost Bench::MeasureIdle(pid_t pid, double seconds) {
  IdleCost cost;
  long long cpu_before = 0, switches_before = 0, cpu_after = 0, switches_after = 0;
  const long long from = NowNs();
  ProcessCost(pid, &cpu_before, &switches_before);
  Eventually([] { return false; }, seconds);
  ProcessCost(pid, &cpu_after, &switches_after);
  const long long to = NowNs();
  cost.seconds = (to - from) / 1e9;
  cost.cpu_ms = (cpu_after - cpu_before) / 1e6;
  cost.switches = switches_after - switches_before;
  // The binaries' own pages are clean once written back (a fresh build's are
  // still dirty in the page cache, and would count as private).
  sync();
  cost.private_dirty_kb = RollupKb(pid, "Private_Dirty");
  for (const TraceLine& line : ReadTrace(trace_)) {
    if (line.at < from || line.at > to) continue;
    if (line.what == "present") {
      ++cost.frames;
      if (line.value > 1) ++cost.full_frames;
    }
    if (line.what == "wake") ++cost.wakes;
  }
  return cost;
}

EmptyReads Bench::TraceReads(pid_t pid, double seconds) {
  EmptyReads reads;
  const std::string out = dir_ + "/strace.txt";
  const pid_t tracer = Spawn({"/usr/bin/strace", "-f", "-qq", "-e", "trace=recvmsg,writev,ppoll",
                              "-o", out, "-p", std::to_string(pid)});
  if (tracer <= 0) return reads;
  Eventually([] { return false; }, seconds);
  kill(tracer, SIGINT);
  int status = 0;
  waitpid(tracer, &status, 0);
  std::istringstream lines(ReadAll(out));
  std::remove(out.c_str());
  std::string line;
  bool in_round_trip = false;
  while (std::getline(lines, line)) {
    reads.measured = true;
    if (line.find("writev(") != std::string::npos) {
      in_round_trip = true;
      ++reads.presents;
    } else if (line.find("ppoll(") != std::string::npos) {
      in_round_trip = false;
    } else if (line.find("recvmsg(") != std::string::npos &&
               line.find("EAGAIN") != std::string::npos) {
      ++reads.all;
      if (!in_round_trip) ++reads.while_waiting;
    }
  }
  return reads;
}

void Bench::Idle() {
  constexpr double kSeconds = 10;
  std::remove(trace_.c_str());
  const pid_t pid = Spawn({binary, "--window"});
  FirstPresent();
  WindowOf();
  // Settled at the name input: the cursor blinks, nothing else changes.
  Eventually([] { return false; }, 1);
  const IdleCost drill = MeasureIdle(pid, kSeconds);
  const EmptyReads reads = TraceReads(pid, kSeconds / 2);
  Reap(pid);

  // The floor: the minimal program drawn once and waiting for events.
  const std::string out = dir_ + "/minimal.txt";
  const pid_t bare_pid = Spawn({minimal, "--wait"}, out);
  Eventually([&] { return ReadAll(out).find("present") != std::string::npos; }, 30);
  Eventually([] { return false; }, 1);
  const IdleCost bare = MeasureIdle(bare_pid, kSeconds);
  const EmptyReads bare_reads = TraceReads(bare_pid, kSeconds / 2);
  Reap(bare_pid);
  std::remove(out.c_str());

  // The cursor changes phase every 8 frames of 70 a second.
  const double blinks = drill.seconds * 70.0 / 8.0;
  Line("idle at the title, " + Fixed(kSeconds, 0) + " s: wake-ups",
       Fixed(drill.wakes / blinks, 2) + " a cursor blink (" + std::to_string(drill.wakes) +
           " wake-ups, " + std::to_string(drill.switches) + " context switches, " +
           std::to_string(drill.frames) + " frames, " + std::to_string(drill.full_frames) +
           " of more than the cursor's cell, for " + Fixed(blinks, 1) +
           " blinks); the minimal program: " + std::to_string(bare.switches) + " context switches",
       "one a blink, only the cursor's cell drawn",
       drill.full_frames == 0 && drill.wakes <= blinks + 2 && drill.switches <= 2 * (blinks + 2));
  Line("idle at the title: CPU",
       Fixed(drill.cpu_ms / drill.seconds, 3) + " ms a second against " +
           Fixed(bare.cpu_ms / bare.seconds, 3) + " ms for the minimal program",
       "none set: the floor draws nothing, the drill a cursor cell a blink", true);
  if (!reads.measured) {
    std::printf("idle at the title: empty reads: n/a: strace could not attach\n");
  } else {
    Line("idle at the title: empty reads of the X connection",
         std::to_string(reads.while_waiting) + " while waiting, " + std::to_string(reads.all) +
             " in all in " + std::to_string(reads.presents) +
             " presents; the minimal program: " + std::to_string(bare_reads.all),
         "none", reads.all == 0);
  }
  const double ratio = static_cast<double>(drill.private_dirty_kb) /
                       static_cast<double>(std::max(1LL, bare.private_dirty_kb));
  Line("private dirty memory at the idle title",
       std::to_string(drill.private_dirty_kb) + " kB against " +
           std::to_string(bare.private_dirty_kb) +
           " kB for the minimal program: " + Fixed(ratio, 2) + " times",
       "at most 1.3 times", drill.private_dirty_kb > 0 && ratio <= 1.3);
}

void Bench::Wayland() {
  constexpr double kSeconds = 10;
  WestonServer weston;
  std::string error;
  if (!weston.Start(server_.display(), &error)) {
    std::printf("wayland: n/a: %s\n", error.c_str());
    return;
  }
  client_env_ = weston.client_env();
  // The drill at the name input, through the Wayland presenter and through
  // SDL's own present; the minimal program drawn once and waiting.
  const auto drill_idle = [&](const std::vector<std::string>& extra) {
    std::remove(trace_.c_str());
    for (const std::string& entry : extra) client_env_.push_back(entry);
    const pid_t pid = Spawn({binary, "--window"});
    client_env_ = weston.client_env();
    const bool shown = FirstPresent() >= 0;
    Eventually([] { return false; }, 1);
    IdleCost cost = MeasureIdle(pid, kSeconds);
    Reap(pid);
    if (!shown) cost.seconds = 0;
    return cost;
  };
  const IdleCost drill = drill_idle({});
  const IdleCost sdl = drill_idle({"LETRDRIL_WINDOW_SDL_PRESENT=1"});
  const std::string out = dir_ + "/minimal.txt";
  const pid_t bare_pid = Spawn({minimal, "--wait"}, out);
  const bool bare_shown =
      Eventually([&] { return ReadAll(out).find("present") != std::string::npos; }, 30);
  Eventually([] { return false; }, 1);
  const IdleCost bare = MeasureIdle(bare_pid, kSeconds);
  Reap(bare_pid);
  std::remove(out.c_str());
  client_env_.clear();
  if (drill.seconds == 0 || !bare_shown) {
    std::printf("wayland: n/a: %s did not draw on weston\n",
                drill.seconds == 0 ? "the drill" : "the minimal program");
    return;
  }

  // The cursor changes phase every 8 frames of 70 a second. Each change is
  // two wake-ups on weston: the timer's, and the compositor's release of the
  // buffer shown before (sent at once).
  const auto per_blink = [](const IdleCost& cost, long long count) {
    return count / (cost.seconds * 70.0 / 8.0);
  };
  Line("wayland idle at the title, " + Fixed(kSeconds, 0) + " s: wake-ups",
       Fixed(per_blink(drill, drill.wakes), 2) + " a cursor blink (" + std::to_string(drill.wakes) +
           " wake-ups, " + std::to_string(drill.switches) + " context switches, " +
           std::to_string(drill.frames) + " frames, " + std::to_string(drill.full_frames) +
           " of more than the cursor's cell); through SDL's " + "present " +
           Fixed(per_blink(sdl, sdl.switches), 2) +
           " context switches a blink; the minimal program: " + std::to_string(bare.switches) +
           " context switches",
       "at most 2 wake-ups and 2.5 context switches a blink, only the cursor's cell drawn",
       drill.full_frames == 0 && per_blink(drill, drill.wakes) <= 2.1 &&
           per_blink(drill, drill.switches) <= 2.5);
  Line("wayland idle at the title: CPU",
       Fixed(drill.cpu_ms / drill.seconds, 3) + " ms a second; through SDL's present " +
           Fixed(sdl.cpu_ms / sdl.seconds, 3) + " ms; the minimal program " +
           Fixed(bare.cpu_ms / bare.seconds, 3) + " ms",
       "none set: the floor draws nothing, the drill a cursor cell a blink", true);
  const double ratio = static_cast<double>(drill.private_dirty_kb) /
                       static_cast<double>(std::max(1LL, bare.private_dirty_kb));
  Line("wayland: private dirty memory at the idle title",
       std::to_string(drill.private_dirty_kb) + " kB against " +
           std::to_string(bare.private_dirty_kb) +
           " kB for the minimal program: " + Fixed(ratio, 2) + " times (through SDL's present " +
           std::to_string(sdl.private_dirty_kb) + " kB)",
       "at most 1.3 times", drill.private_dirty_kb > 0 && ratio <= 1.3);
}

void Bench::Memory() {
  std::remove(trace_.c_str());
  const pid_t pid = Spawn({binary, "--window"});
  FirstPresent();
  WindowOf();
  // The name and every letter, typed ahead; then keys until the window,
  // lingering on the last screen, lets the program end.
  std::string typed = "ann ";
  for (char c = 'a'; c <= 'z'; ++c) typed += std::string(1, c) + " ";
  for (const char c : typed)
    X(std::string("xdotool key ") + (c == ' ' ? "Return" : std::string(1, c)));
  int status = 0;
  rusage usage{};
  const bool ended = Eventually(
      [&] {
        X("xdotool key space");
        return wait4(pid, &status, WNOHANG, &usage) == pid;
      },
      90);
  if (!ended) Reap(pid, &usage);

  rusage bare_usage{};
  const pid_t bare = Spawn({minimal});
  int bare_status = 0;
  wait4(bare, &bare_status, 0, &bare_usage);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("peak memory: n/a: the run did not end after Z\n");
    return;
  }
  const double ratio =
      static_cast<double>(usage.ru_maxrss) / static_cast<double>(bare_usage.ru_maxrss);
  Line("peak memory of a whole run",
       std::to_string(usage.ru_maxrss / 1024) + " MB against " +
           std::to_string(bare_usage.ru_maxrss / 1024) +
           " MB for a minimal SDL program: " + Fixed(ratio, 2) + " times",
       "at most 1.5 times", ratio <= 1.5);
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> names;
  for (int i = 1; i < argc; ++i) names.insert(argv[i]);
  const auto wanted = [&](const char* name) { return names.empty() || names.count(name) > 0; };
  Bench bench;
  if (!bench.Start()) return 1;
  if (wanted("startup")) bench.StartUp();
  if (wanted("keys")) bench.Keys();
  if (wanted("idle")) bench.Idle();
  if (wanted("memory")) bench.Memory();
  if (wanted("wayland")) bench.Wayland();
  return 0;
}
