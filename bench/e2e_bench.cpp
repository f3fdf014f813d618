// The real binary in a pseudo-terminal, read back through libvterm: start-up
// time, key echo latency and bytes, the bytes of a drill screen against the
// cells that changed, CPU used while idle, and the peak memory of a whole run.
// Each figure is printed on one line beside its goal; a figure that cannot be
// taken (the binary does not yet draw what is waited for) prints "n/a: why".
// And the CPU an endless pipe of answers costs, beside a person typing fast.
//
//   e2e_bench [--binary=PATH] [startup] [echo] [idle] [run] [pipe]
//
// With no figure named, all are taken; "run" (the drill screens and the
// memory) answers all 26 letters and lasts about 30 s.
//
// The benchmark programs link the terminal and sound libraries only, so this driver
// compiles the test harness in and loads libvterm when it starts.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "console/blink.h"
#include "terminal/renderer.h"
#include "vterm_harness.h"

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;
using Millis = std::chrono::duration<double, std::milli>;
using Snapshot = std::vector<TermCell>;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr auto kScreenDeadline = std::chrono::seconds(5);

// ---- what the drill shows ------------------------------------------------

bool TextAt(PtyTerminal& t, int row, int column, std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (t.Cell(row, column + static_cast<int>(i)).ch != text[i]) return false;
  }
  return true;
}

bool BlankAt(PtyTerminal& t, int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    if (t.Cell(row, column).ch != U' ') return false;
  }
  return true;
}

// The title screen with its frame, the prompt and the input mark.
bool TitleDrawn(PtyTerminal& t) {
  return t.Cell(5, 5).ch == U'╔' && t.Cell(5, 75).ch == U'╗' && t.Cell(20, 5).ch == U'╚' &&
         t.Cell(20, 75).ch == U'╝' && TextAt(t, 12, 20, U"Enter your Name:") &&
         TextAt(t, 12, 38, U"? ");
}

Snapshot Take(PtyTerminal& t) {
  Snapshot cells;
  cells.reserve(kRows * kColumns);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) cells.push_back(t.Cell(row, column));
  }
  return cells;
}

bool SameCell(const TermCell& a, const TermCell& b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

// A drill screen waiting for its answer, other than the one in `previous`:
// the prompt and an empty input on row 16, no banner, a different glyph.
bool FreshDrillScreen(PtyTerminal& t, const Snapshot& previous) {
  if (!TextAt(t, 16, 12, U"ENTER LETTER =") || !TextAt(t, 16, 28, U"? ") ||
      !BlankAt(t, 16, 30, 30) || !BlankAt(t, 21, 30, 50)) {
    return false;
  }
  for (int row = 4; row <= 11; ++row) {
    for (int column = 37; column <= 44; ++column) {
      if (!SameCell(t.Cell(row, column), previous[(row - 1) * kColumns + column - 1])) return true;
    }
  }
  return false;
}

std::size_t Utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// What a frame changed, and the floor of its bytes: what any renderer must
// send the terminal for it at the least. That is each changed cell's
// character in UTF-8, and a cursor move to the start of each run of changed
// cells on a row, of at least 3 bytes (ESC [ C). Colours are left out of the
// floor: the renderer's colour changes are part of its cost. (Blanks erased
// with ESC [ n X can cost less than their floor.)
struct Change {
  int cells = 0;
  std::size_t floor_bytes = 0;
  Change& operator+=(const Change& other) {
    cells += other.cells;
    floor_bytes += other.floor_bytes;
    return *this;
  }
};

Change Changed(const Snapshot& before, const Snapshot& after) {
  constexpr std::size_t kShortestMove = 3;
  Change change;
  for (int row = 0; row < kRows; ++row) {
    bool in_run = false;
    for (int column = 0; column < kColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * kColumns + column);
      if (SameCell(before[i], after[i])) {
        in_run = false;
        continue;
      }
      ++change.cells;
      if (!in_run) change.floor_bytes += kShortestMove;
      in_run = true;
      change.floor_bytes += Utf8Length(after[i].ch);
    }
  }
  return change;
}

// ---- the child process ----------------------------------------------------

struct Figures {
  std::string binary = LETRDRIL_BINARY;
  std::map<std::string, std::string> environment;
};

// Why a wait failed, in a few words: the child ended, or what it shows.
std::string WhyNot(PtyTerminal& t, const std::string& waited_for) {
  const int status = t.WaitExit(milliseconds(0));
  if (status != -1) {
    std::ostringstream out;
    out << "the program ended ("
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)))
        << ") before " << waited_for;
    return out.str();
  }
  std::string shown;
  for (int row = 1; row <= kRows && shown.empty(); ++row) {
    std::string text = t.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    shown = text;
  }
  return waited_for + " not shown within " + std::to_string(kScreenDeadline.count()) + " s (" +
         (shown.empty() ? "the screen is blank" : "first line: \"" + shown.substr(0, 40) + "\"") +
         ")";
}

// Starts the binary and waits for its title screen; empty on success.
std::string StartAtTitle(PtyTerminal& t, const Figures& figures) {
  if (::access(figures.binary.c_str(), X_OK) != 0) return "no program at " + figures.binary;
  t.Start({figures.binary}, figures.environment);
  if (!t.WaitFor(TitleDrawn, kScreenDeadline)) return WhyNot(t, "the title screen");
  return "";
}

// CPU time of the whole process (all threads), from utime + stime.
double CpuMillis(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {  // field 3 is the state
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The same in nanoseconds on the CPU, summed over the threads' schedstat:
// finer than the clock ticks of utime and stime.
double ScheduledMillis(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  double total = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long on_cpu_ns = 0;
    if (schedstat >> on_cpu_ns) total += static_cast<double>(on_cpu_ns) / 1e6;
  }
  ::closedir(dir);
  return total;
}

// A line of /proc/<pid>/status in kB (VmHWM, VmRSS), -1 when missing.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

bool RunsUnderSanitizer(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libasan") != std::string::npos || line.find("libtsan") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// ---- reporting --------------------------------------------------------------

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Line(const std::string& figure, const std::string& value, const std::string& goal, bool met) {
  std::printf("%s: %s (goal %s)%s\n", figure.c_str(), value.c_str(), goal.c_str(),
              met ? "" : "  MISSED");
  std::fflush(stdout);
}

void NotAvailable(const std::string& figure, const std::string& reason) {
  std::printf("%s: n/a: %s\n", figure.c_str(), reason.c_str());
  std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// ---- the figures -------------------------------------------------------------

void StartUp(const Figures& figures) {
  constexpr int kRuns = 20;
  if (::access(figures.binary.c_str(), X_OK) != 0) {
    return NotAvailable("start-up", "no program at " + figures.binary);
  }
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    PtyTerminal t(kRows, kColumns);
    const auto start = std::chrono::steady_clock::now();
    t.Start({figures.binary}, figures.environment);
    if (!t.WaitFor(TitleDrawn, kScreenDeadline)) {
      return NotAvailable("start-up", WhyNot(t, "the title screen"));
    }
    times.push_back(Millis(std::chrono::steady_clock::now() - start).count());
    if (run == 0 && RunsUnderSanitizer(t.pid())) {
      std::printf(
          "note: the program runs under a sanitizer; times and memory are not "
          "representative of a release build\n");
    }
  }
  const double median = Median(times);
  Line("start-up",
       Fixed(median, 2) + " ms median, " + Fixed(*std::max_element(times.begin(), times.end()), 2) +
           " ms worst of " + std::to_string(kRuns),
       "median < 5 ms", median < 5.0);
}

// Voluntary context switches of all the program's threads: each is a wake-up
// after a wait.
long WakeUps(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
      }
    }
    closedir(dir);
  }
  return total;
}

void Idle(const Figures& figures) {
  PtyTerminal t(kRows, kColumns);
  if (const std::string why = StartAtTitle(t, figures); !why.empty()) {
    return NotAvailable("idle", why);
  }
  t.Settle();
  const double cpu_before = CpuMillis(t.pid());
  const double scheduled_before = ScheduledMillis(t.pid());
  const long wakeups_before = WakeUps(t.pid());
  t.Mark();
  t.WaitFor([](PtyTerminal&) { return false; }, std::chrono::seconds(5));
  const double cpu = CpuMillis(t.pid()) - cpu_before;
  const double scheduled = ScheduledMillis(t.pid()) - scheduled_before;
  const long wakeups = WakeUps(t.pid()) - wakeups_before;
  Line("idle",
       Fixed(cpu, 0) + " ms CPU in 5 s at the title screen (" + Fixed(scheduled, 3) +
           " ms on CPU by schedstat; " + std::to_string(wakeups) + " wake-ups; " +
           std::to_string(t.bytes_since_mark()) + " bytes written)",
       "0 ms", cpu == 0.0);
}

void KeyEcho(const Figures& figures) {
  PtyTerminal t(kRows, kColumns);
  if (const std::string why = StartAtTitle(t, figures); !why.empty()) {
    NotAvailable("key echo", why);
    return NotAvailable("key echo bytes", why);
  }
  t.Settle();
  constexpr int kKeys = 200;
  constexpr int kGroup = 25;  // keys typed before the line is erased again
  constexpr int kFirstColumn = 40;
  std::vector<double> times;
  std::uint64_t bytes = 0;
  // One key typed and erased first, so the figures are those of the steady state.
  for (int typed = -1; typed < kKeys;) {
    t.Mark();
    const int count = typed < 0 ? 1 : std::min(kGroup, kKeys - typed);
    for (int i = 0; i < count; ++i) {
      const char key = static_cast<char>('A' + (typed + 1 + i) % 26);
      const int column = kFirstColumn + i;
      const auto start = std::chrono::steady_clock::now();
      t.Send(std::string(1, key));
      if (!t.WaitFor([&](PtyTerminal& p) { return p.Cell(12, column).ch == char32_t(key); },
                     kScreenDeadline)) {
        const std::string why = WhyNot(t, "the echo of a typed key at row 12");
        NotAvailable("key echo", why);
        return NotAvailable("key echo bytes", why);
      }
      if (typed >= 0) times.push_back(Millis(std::chrono::steady_clock::now() - start).count());
    }
    t.Settle(milliseconds(100));
    if (typed >= 0) bytes += t.bytes_since_mark();
    t.Send("\x15");  // Ctrl-U erases the line
    if (!t.WaitFor(
            [&](PtyTerminal& p) { return BlankAt(p, 12, kFirstColumn, kFirstColumn + count); },
            kScreenDeadline)) {
      const std::string why = WhyNot(t, "the line erased by Ctrl-U");
      NotAvailable("key echo", why);
      return NotAvailable("key echo bytes", why);
    }
    t.Settle(milliseconds(50));
    typed = typed < 0 ? 0 : typed + count;
  }
  const double median = Median(times);
  Line("key echo",
       Fixed(median, 3) + " ms median, " + Fixed(*std::max_element(times.begin(), times.end()), 3) +
           " ms worst of " + std::to_string(kKeys),
       "median < 0.2 ms", median < 0.2);
  const double per_key = static_cast<double>(bytes) / kKeys;
  Line("key echo bytes", Fixed(per_key, 1) + " bytes per echoed key", "<= 12 bytes",
       per_key <= 12.0);
}

// The bytes of one change of screen against the cells that changed.
struct Transition {
  char to;  // the letter of the new drill screen
  std::uint64_t bytes;
  Change change;
  double ratio() const {
    return change.floor_bytes ? static_cast<double>(bytes) / change.floor_bytes : 0;
  }
};

void ReportTransitions(const std::string& figure, const std::string& what,
                       std::vector<Transition> transitions) {
  if (transitions.empty()) return NotAvailable(figure, "no " + what + " seen");
  std::sort(transitions.begin(), transitions.end(),
            [](const Transition& a, const Transition& b) { return a.ratio() < b.ratio(); });
  auto describe = [](const Transition& x) {
    return std::to_string(x.bytes) + " bytes for " + std::to_string(x.change.cells) +
           " changed cells, floor " + std::to_string(x.change.floor_bytes) +
           " bytes = " + Fixed(x.ratio(), 2) + "x (screen " + std::string(1, x.to) + ")";
  };
  const Transition& median = transitions[transitions.size() / 2];
  const Transition& worst = transitions.back();
  Line(figure, "median " + describe(median), "<= 1.5x", median.ratio() <= 1.5);
  Line(figure + ", worst", describe(worst), "<= 1.5x", worst.ratio() <= 1.5);
}

// A line of /proc/<pid>/smaps_rollup in kB (Private_Dirty, Pss), -1 when missing.
long RollupKb(pid_t pid, const std::string& key) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The memory floor: `stty raw -echo; exec cat` in the same pseudo-terminal,
// a few keys typed and echoed. Its peak resident set and private memory.
struct Memory {
  long peak_kb = -1;
  long private_kb = -1;
};

Memory FloorMemory() {
  PtyTerminal t(kRows, kColumns);
  t.Start({"/bin/sh", "-c", "stty raw -echo; exec cat"});
  t.Settle(milliseconds(100));
  t.Send("BENCH");
  if (!t.WaitFor([](PtyTerminal& p) { return TextAt(p, 1, 1, U"BENCH"); }, kScreenDeadline)) {
    return {};
  }
  return {StatusKb(t.pid(), "VmHWM"), RollupKb(t.pid(), "Private_Dirty")};
}

std::string Megabytes(long kb) {
  return Fixed(static_cast<double>(kb) / 1024.0, 2) + " MB";
}

// A whole run: a name, then every letter answered right, with the record of
// the run kept (in a file of this benchmark's own), as a player's run is.
// Gives the bytes of each new drill screen against their floor, and the memory.
//
// "drill screen" counts the bytes from the answer's Enter to the next drill
// screen: the RIGHT banner drawn, the blink frames of the pause, the banner
// cleared and the new screen. Its floor is the sum of each frame's floor
// (see Change), each frame as the screen stood at each read on the way.
// "drill screen redraw" counts the bytes of the new screen alone: from the
// screen as it stood just before the read that brought the new drill screen,
// against that one frame's floor. That is the renderer's own cost of a frame.
void WholeRun(Figures figures) {
  char folder[] = "/tmp/e2e_bench_record_XXXXXX";
  if (::mkdtemp(folder) == nullptr) return NotAvailable("drill screen", "cannot make a folder");
  const std::filesystem::path record_folder = folder;
  struct RemoveFolder {
    std::filesystem::path path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } remove_folder{record_folder};
  figures.environment["LETRDRIL_PROGRESS"] = (record_folder / "progress.sqlite").string();
  // A freshly built program's pages, not yet written back, would count as
  // its private memory: written back first.
  ::sync();
  PtyTerminal t(kRows, kColumns);
  auto give_up = [](const std::string& why) {
    NotAvailable("drill screen", why);
    NotAvailable("drill screen redraw", why);
    NotAvailable("memory", why);
  };
  if (const std::string why = StartAtTitle(t, figures); !why.empty()) return give_up(why);
  const auto started = std::chrono::steady_clock::now();
  long peak_kb = -1;
  long private_kb = -1;
  const auto sample_memory = [&] {
    peak_kb = std::max(peak_kb, StatusKb(t.pid(), "VmHWM"));
    private_kb = std::max(private_kb, RollupKb(t.pid(), "Private_Dirty"));
  };
  std::vector<Transition> redraws;
  std::vector<Transition> frame_by_frame;
  // Every frame seen since the answer's Enter, as the sum of the cells each changed.
  Snapshot seen;
  std::uint64_t seen_at = 0;
  Change frames_changed;
  auto track = [&](PtyTerminal& p) {
    if (p.bytes_written() == seen_at) return;
    Snapshot now = Take(p);
    frames_changed += Changed(seen, now);
    seen = std::move(now);
    seen_at = p.bytes_written();
  };

  t.Send("BENCH");
  t.WaitFor([](PtyTerminal& p) { return TextAt(p, 12, 40, U"BENCH"); }, kScreenDeadline);
  t.Settle(milliseconds(30));
  Snapshot before = Take(t);
  std::uint64_t enter_at = t.bytes_written();
  seen = before;
  seen_at = enter_at;
  frames_changed = {};
  t.Send("\r");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // The last screen seen before the new drill screen, and the bytes by then.
    Snapshot last = Take(t);
    std::uint64_t last_at = t.bytes_written();
    const bool drawn_in_time = t.WaitFor(
        [&](PtyTerminal& p) {
          track(p);
          if (FreshDrillScreen(p, before)) return true;
          if (p.bytes_written() != last_at) {
            last = Take(p);
            last_at = p.bytes_written();
          }
          return false;
        },
        kScreenDeadline);
    if (!drawn_in_time) return give_up(WhyNot(t, std::string("the drill screen of ") + letter));
    t.Settle(milliseconds(60));
    track(t);
    const Snapshot drawn = Take(t);
    if (letter != 'A') {
      frame_by_frame.push_back({letter, t.bytes_written() - enter_at, frames_changed});
      redraws.push_back({letter, t.bytes_written() - last_at, Changed(last, drawn)});
    }
    sample_memory();
    if (letter == 'M') {
      // M blinks: waiting at its input, the program wakes only to blink.
      const long wakeups_before = WakeUps(t.pid());
      const double cpu_before = CpuMillis(t.pid());
      t.WaitFor([](PtyTerminal&) { return false; }, std::chrono::seconds(3));
      const long wakeups = WakeUps(t.pid()) - wakeups_before;
      const double blink_changes = 3.0 * kFramesPerSecond / kBlinkFramesPerPhase;
      Line("idle while M blinks",
           std::to_string(wakeups) + " wake-ups and " + Fixed(CpuMillis(t.pid()) - cpu_before, 0) +
               " ms CPU in 3 s (" + Fixed(blink_changes, 1) + " blink changes)",
           "only the blink's wake-ups", wakeups <= static_cast<long>(blink_changes) + 2);
    }

    t.Send(std::string(1, letter));
    t.WaitFor([&](PtyTerminal& p) { return p.Cell(16, 30).ch == char32_t(letter); },
              kScreenDeadline);
    t.Settle(milliseconds(30));
    before = Take(t);
    enter_at = t.bytes_written();
    seen = before;
    seen_at = enter_at;
    frames_changed = {};
    t.Send("\r");
    // The RIGHT banner stands for the pause of about a second; after Z's
    // comes the end, so this is the program's last moment.
    if (t.WaitFor(
            [&](PtyTerminal& p) {
              track(p);
              return !BlankAt(p, 21, 32, 50);
            },
            kScreenDeadline)) {
      sample_memory();
    }
  }
  const int status = t.WaitExit(kScreenDeadline);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  ReportTransitions("drill screen", "change of drill screen", frame_by_frame);
  ReportTransitions("drill screen redraw", "change of drill screen", redraws);
  const Memory floor = FloorMemory();
  if (peak_kb < 0 || private_kb < 0) {
    NotAvailable("memory", "no VmHWM or smaps_rollup in /proc/<pid>");
  } else if (floor.peak_kb < 0 || floor.private_kb < 0) {
    NotAvailable("memory", "the floor (stty raw -echo; exec cat) did not echo");
  } else {
    Line("memory",
         Megabytes(private_kb) + " private (Private_Dirty) over a whole run, " +
             Megabytes(peak_kb) + " peak resident (VmHWM); the floor (cat in the same pty): " +
             Megabytes(floor.private_kb) + " private, " + Megabytes(floor.peak_kb) + " resident",
         "private < floor + 1 MB, resident < floor + 4 MB",
         private_kb < floor.private_kb + 1024 && peak_kb < floor.peak_kb + 4096);
  }
  const std::string ending = status == -1        ? "still running after the last answer"
                             : WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status));
  Line("whole run", Fixed(seconds, 1) + " s, " + ending, "exit 0", status == 0);
}

// CPU used over `span` by a program at the drill that gets answers without
// end: from a pipe that is never empty (`yes $'q\r' | letrdril`), and, the
// floor, typed at the terminal as a fast typist does (q and Enter ten times a
// second). The pipe must cost no more than the typist.
void EndlessPipe(const Figures& figures) {
  constexpr auto kWarmUp = std::chrono::seconds(3);
  constexpr auto kSpan = std::chrono::seconds(10);
  const auto measure = [&](bool piped) -> double {
    PtyTerminal t(kRows, kColumns);
    std::string fifo;
    int keys = -1;
    if (piped) {
      fifo = "/tmp/e2e_bench_keys_" + std::to_string(::getpid());
      if (::mkfifo(fifo.c_str(), 0600) != 0) return -1;
      keys = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    std::atomic<bool> stop{false};
    std::thread writer;
    if (piped) {
      writer = std::thread([&] {
        // The name, then answers for ever.
        std::string chunk = "ann\r";
        std::size_t at = 0;
        while (!stop) {
          pollfd out{keys, POLLOUT, 0};
          if (::poll(&out, 1, 50) <= 0) continue;
          const ssize_t n = ::write(keys, chunk.data() + at, chunk.size() - at);
          if (n > 0) at += static_cast<std::size_t>(n);
          if (at == chunk.size()) {
            chunk.clear();
            for (int i = 0; i < 32768; ++i) chunk += "q\r";
            at = 0;
          }
        }
      });
    }
    t.Start({figures.binary}, figures.environment, fifo);
    const auto typist = [&](std::chrono::milliseconds span) {
      const auto until = std::chrono::steady_clock::now() + span;
      while (std::chrono::steady_clock::now() < until) {
        if (!piped) t.Send("q\r");
        t.WaitFor([](PtyTerminal&) { return false; }, std::chrono::milliseconds(100));
      }
    };
    if (!piped) {
      t.WaitFor(TitleDrawn, kScreenDeadline);
      t.Send("ann\r");
    }
    typist(kWarmUp);
    const double before = ScheduledMillis(t.pid());
    typist(kSpan);
    const double cpu = ScheduledMillis(t.pid()) - before;
    stop = true;
    if (writer.joinable()) writer.join();
    if (keys >= 0) ::close(keys);
    if (!fifo.empty()) std::remove(fifo.c_str());
    return cpu;
  };
  const double piped = measure(true);
  const double typed = measure(false);
  if (piped < 0 || typed < 0) return NotAvailable("endless pipe", "cannot make a FIFO");
  Line("endless pipe",
       Fixed(piped, 1) + " ms CPU in 10 s with answers piped without end; typed ten a second: " +
           Fixed(typed, 1) + " ms",
       "<= typed", piped <= typed);
}

// An ALSA configuration whose default device is the null sink, so the runs
// make no sound and need no sound card.
class SilentAlsa {
 public:
  SilentAlsa() {
    char name[] = "/tmp/e2e_bench_alsa_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return;
    const std::string text = "pcm.!default { type null }\n";
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (written) path_ = name;
  }
  ~SilentAlsa() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int Main(int argc, char** argv) {
  Figures figures;
  std::set<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--binary=", 0) == 0) {
      figures.binary = arg.substr(9);
    } else if (arg == "startup" || arg == "echo" || arg == "idle" || arg == "run" ||
               arg == "pipe") {
      chosen.insert(arg);
    } else {
      std::fprintf(stderr, "usage: %s [--binary=PATH] [startup] [echo] [idle] [run] [pipe]\n",
                   argv[0]);
      return 2;
    }
  }
  if (chosen.empty()) chosen = {"startup", "echo", "idle", "run", "pipe"};
  if (VtermLibrary() == nullptr) {
    std::printf("all figures: n/a: libvterm.so.0 cannot be loaded (%s)\n", ::dlerror());
    return 0;
  }

  const SilentAlsa alsa;
  // No record is kept of the runs it drills (LETRDRIL_PROGRESS set empty), but
  // for the whole run, whose record goes in a folder of its own (see WholeRun).
  figures.environment = {
      {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"LETRDRIL_PROGRESS", ""}};
  if (!alsa.path().empty()) {
    figures.environment["ALSA_CONFIG_PATH"] = "/usr/share/alsa/alsa.conf:" + alsa.path();
  }
  std::printf(
      "e2e_bench: %s in a %dx%d pseudo-terminal (TERM=xterm-256color, COLORTERM=truecolor)\n",
      figures.binary.c_str(), kColumns, kRows);
  if (chosen.count("startup")) StartUp(figures);
  if (chosen.count("echo")) KeyEcho(figures);
  if (chosen.count("idle")) Idle(figures);
  if (chosen.count("run")) WholeRun(figures);
  if (chosen.count("pipe")) EndlessPipe(figures);
  return 0;
}

}  // namespace
}  // namespace letrdril::testing

int main(int argc, char** argv) {
  return letrdril::testing::Main(argc, argv);
}
