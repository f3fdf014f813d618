// Faults and bad input, for the real program in a pseudo-terminal: signals at
// random moments of a run, a megabyte of random bytes as standard input,
// typed bytes that try to reach the terminal, the terminal closed under the
// program, and a sound device that is missing, fails, or blocks. And what
// must never be lost: keys piped far past a full queue, a break behind a
// storm of resizes, a printer copy that nobody reads, closed standard
// descriptors.
//
// The random moments and bytes come from a seeded generator; the seed is in
// every failure message, and LETRDRIL_FAULT_SEED=<n> runs that seed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alsa_config.h"
#include "common/cp437.h"
#include "letters/letter_table.h"
#include "pty_harness.h"
#include "random_keys.h"
#include "term_modes.h"
#include "terminal/terminal_probe.h"

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using SteadyClock = std::chrono::steady_clock;

const std::string kJobShell = std::string(LETRDRIL_TEST_HELPERS_DIR) + "/job_shell";

unsigned Seed() {
  if (const char* fixed = std::getenv("LETRDRIL_FAULT_SEED")) {
    return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  }
  return std::random_device{}();
}

std::string SeedNote(unsigned seed) {
  return "seed " + std::to_string(seed) + " (LETRDRIL_FAULT_SEED=" + std::to_string(seed) +
         " runs it again)";
}

std::string TempPath(const std::string& what) {
  static int counter = 0;
  return ::testing::TempDir() + "letrdril_faults_" + std::to_string(getpid()) + "_" +
         std::to_string(++counter) + "_" + what;
}

// The process state letter of /proc/<pid>/stat ('S', 'R', 'T', 'Z'); 0 when gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return (close == std::string::npos || close + 2 >= text.size()) ? 0 : text[close + 2];
}

// User plus system CPU time of a process not yet reaped, in milliseconds.
std::optional<long> CpuMilliseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// --- What the screen shows -------------------------------------------------

// The program's screen, drawn by a libvterm of its own from the pty's
// transcript, fed whole UTF-8 characters only: libvterm shows U+FFFD for a
// character whose bytes come in two writes, and the pty's reads split the
// program's output anywhere. Every reading takes in what the terminal has
// shown so far (a wait of the terminal stops at the first screen it wants).
class Screen {
 public:
  explicit Screen(PtyTerminal& term) : term_(term) {
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Screen::SetProperty;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  TermCell Cell(int row, int column) {
    Update();
    TermCell result;
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    const std::uint32_t ch = cell.chars[0];
    result.ch = (ch == 0 || ch == 0xFFFFFFFFu) ? U' ' : char32_t{ch};
    return result;
  }
  std::string RowText(int row) {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) {
      const char32_t c = Cell(row, column).ch;
      if (const auto code = Cp437FromUnicode(c); code && c != U' ') {
        AppendUtf8ForCp437(*code, text);
      } else if (c < 0x80) {
        text += static_cast<char>(c);
      } else {
        text += "\xEF\xBF\xBD";  // shown as itself: U+FFFD
      }
    }
    return text;
  }
  std::string ScreenText() {
    std::string text;
    for (int row = 1; row <= kRows; ++row) {
      if (row > 1) text += '\n';
      text.append(RowText(row));
    }
    return text;
  }
  // The rows one after the other with no line ends, as the screen holds
  // output that runs on past column 80 into the next row: for finding a
  // message written at the cursor, wherever on its row it began.
  std::string FlowText() {
    std::string text;
    for (int row = 1; row <= kRows; ++row) text.append(RowText(row));
    return text;
  }
  TermCursor Cursor() {
    Update();
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return {position.row + 1, position.col + 1, cursor_visible_};
  }

  // What the terminal itself holds, passed through.
  termios Modes() const { return term_.Modes(); }
  const std::string& transcript() const { return term_.transcript(); }
  std::uint64_t bytes_since_mark() const { return term_.bytes_since_mark(); }

 private:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  void Update() {
    const std::string& bytes = term_.transcript();
    std::size_t end = bytes.size();
    // Holds back a character whose last bytes have not come yet.
    for (std::size_t back = 1; back <= 3 && back <= end - fed_; ++back) {
      const auto byte = static_cast<unsigned char>(bytes[end - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) end -= back;
      break;
    }
    if (end > fed_) vterm_input_write(vt_, bytes.data() + fed_, end - fed_);
    fed_ = end;
  }

  static int SetProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE)
      static_cast<Screen*>(user)->cursor_visible_ = value->boolean;
    return 1;
  }

  PtyTerminal& term_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::size_t fed_ = 0;
  bool cursor_visible_ = true;
};

std::u32string Cells(Screen& term, int row, int column, int count) {
  std::u32string cells;
  for (int i = 0; i < count; ++i) cells += term.Cell(row, column + i).ch;
  return cells;
}

std::u32string Pictures(const Text& codes) {
  std::u32string pictures;
  for (const char code : codes) pictures += UnicodeFromCp437(static_cast<std::uint8_t>(code));
  return pictures;
}

bool ShowsLetter(Screen& term, int letter) {
  const LetterEntry& entry = LetterTable()[letter];
  for (int row = 0; row < kGlyphRows; ++row) {
    if (Cells(term, 4 + row, kGlyphColumn, 8) != Pictures(entry.glyph[row])) return false;
  }
  return true;
}

// A banner drawn whole: the first and the last mark of each of its rows
// (a wait stops at the first screen that meets it, which may be one drawn
// only in part).
bool RightBanner(Screen& term) {
  return term.Cell(21, 32).ch == U'╥' && term.Cell(22, 32).ch == U'╟' &&
         term.Cell(23, 32).ch == U'╜' && term.Cell(21, 49).ch == U'╖' &&
         term.Cell(22, 48).ch == U'║' && term.Cell(23, 48).ch == U'╨';
}
bool WrongBanner(Screen& term) {
  return term.Cell(21, 30).ch == U'╖' && term.Cell(22, 30).ch == U'║' &&
         term.Cell(23, 30).ch == U'╙' && term.Cell(21, 49).ch == U'╖' &&
         term.Cell(22, 49).ch == U'╖' && term.Cell(23, 49).ch == U'╜';
}

bool AtTitle(Screen& term) {
  const TermCursor cursor = term.Cursor();
  return Cells(term, 12, 20, 16) == U"Enter your Name:" && Cells(term, 12, 38, 3) == U"?  " &&
         cursor.row == 12 && cursor.column == 40;
}

// A letter's drill screen waiting for its first key: the glyph, the name, the
// prompt and the mark, no banner, the cursor after the mark.
bool AtFreshInput(Screen& term, int letter) {
  const TermCursor cursor = term.Cursor();
  return ShowsLetter(term, letter) && Cells(term, 15, 12, 4) == U"ANN " &&
         Cells(term, 16, 12, 14) == U"ENTER LETTER =" &&
         Cells(term, 16, 28, 53) == U"? " + std::u32string(51, U' ') &&
         Cells(term, 21, 1, 80) == std::u32string(80, U' ') && cursor.row == 16 &&
         cursor.column == 30;
}

// --- What the program writes ---------------------------------------------

// Everything wrong with the bytes a program wrote to the terminal, as far as
// bytes it cannot have meant go: they must be valid UTF-8 without C1
// controls; the only C0 controls Esc, BEL, BS, CR and LF; and every Esc must
// begin a complete control sequence (CSI), never a string (OSC, DCS, APC, PM,
// SOS) or any other escape. Empty when there is nothing wrong.
std::string UnmeantBytes(const std::string& bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto where = [&](std::size_t i, const std::string& what) {
    return what + " at byte " + std::to_string(i) + " of " + std::to_string(bytes.size());
  };
  // The program's own questions at start (with their one DCS) are meant.
  std::size_t start = 0;
  for (const bool probe : {true, false}) {
    const std::string queries = StartQueries(probe);
    if (bytes.rfind(queries, 0) == 0) start = queries.size();
  }
  for (std::size_t i = start; i < bytes.size();) {
    const unsigned char byte = at(i);
    if (byte == 0x1b) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
        return where(i, "an escape that is not CSI");
      std::size_t j = i + 2;
      while (j < bytes.size() && at(j) >= 0x30 && at(j) <= 0x3f) ++j;  // parameters
      while (j < bytes.size() && at(j) >= 0x20 && at(j) <= 0x2f) ++j;  // intermediates
      if (j >= bytes.size() || at(j) < 0x40 || at(j) > 0x7e) return where(i, "a broken CSI");
      i = j + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      if (byte != 0x07 && byte != 0x08 && byte != 0x0d && byte != 0x0a)
        return where(i, "control byte " + std::to_string(byte));
      ++i;
      continue;
    }
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // UTF-8: the shortest form only, no surrogates, nothing past U+10FFFF.
    int length = 0;
    char32_t value = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
      value = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      value = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      value = byte & 0x07;
    } else {
      return where(i, "byte " + std::to_string(byte) + " that begins no UTF-8 character");
    }
    if (i + static_cast<std::size_t>(length) > bytes.size())
      return where(i, "a cut UTF-8 character");
    for (int k = 1; k < length; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) return where(i, "a broken UTF-8 character");
      value = (value << 6) | (at(i + k) & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return where(i, "an overlong or invalid UTF-8 character");
    if (value >= 0x80 && value <= 0x9F) return where(i, "a C1 control");
    i += static_cast<std::size_t>(length);
  }
  return "";
}

// --- One run of the program -------------------------------------------------

struct RunOptions {
  // Run as a shell's job (job_shell): its own foreground process group, so
  // job-control stops stop it. Otherwise it is the pty's session leader.
  bool as_job = false;
  bool ignore_hangup = false;  // (as a job) started with SIGHUP ignored, as by nohup
  std::string alsa_config{kNullSoundDevice};
  std::string stdin_path;              // keys from this file instead of the terminal
  std::string printer;                 // LETRDRIL_PRINTER ("": no copy)
  std::string redirect;                // started by the shell with this redirection, "<&-" say
  std::vector<std::string> arguments;  // after the program's name
  std::map<std::string, std::string> variables;  // added to the environment
};

class DrillRun {
 public:
  DrillRun() = default;
  ~DrillRun() {
    // A job left behind by a failed test is ended with its shell.
    if (job_pid_ > 0 && ProcessState(job_pid_) != 0 && ProcessState(job_pid_) != 'Z') {
      ::kill(job_pid_, SIGKILL);
    }
    std::remove(pid_path_.c_str());
    std::remove((pid_path_ + ".usage").c_str());
  }
  DrillRun(const DrillRun&) = delete;
  DrillRun& operator=(const DrillRun&) = delete;

  ::testing::AssertionResult Start(const RunOptions& options = {}) {
    alsa_config_.emplace(options.alsa_config);
    // No printer file: random keys may switch the printer copy on, and it
    // must not land in a file the test's own environment names.
    std::map<std::string, std::string> environment = {
        {"ALSA_CONFIG_PATH", alsa_config_->ConfigPath()},
        {"COLORTERM", "truecolor"},
        {"LETRDRIL_PRINTER", options.printer}};
    environment.insert(options.variables.begin(), options.variables.end());
    if (!options.redirect.empty()) {
      term.Start({"/bin/sh", "-c", "exec \"$0\" " + options.redirect, LETRDRIL_BINARY}, environment,
                 options.stdin_path);
      job_pid_ = term.pid();
      return ::testing::AssertionSuccess();
    }
    if (!options.as_job) {
      std::vector<std::string> argv = {LETRDRIL_BINARY};
      argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
      term.Start(argv, environment, options.stdin_path);
      job_pid_ = term.pid();
      return ::testing::AssertionSuccess();
    }
    as_job_ = true;
    pid_path_ = TempPath("job.pid");
    std::vector<std::string> argv = {kJobShell};
    if (options.ignore_hangup) argv.push_back("--ignore-hangup");
    argv.insert(argv.end(), {pid_path_, LETRDRIL_BINARY});
    term.Start(argv, environment, options.stdin_path);
    const bool started = term.WaitFor([&](PtyTerminal&) {
      std::ifstream file(pid_path_);
      pid_t pid = 0;
      if (file >> pid) job_pid_ = pid;
      return job_pid_ > 0;
    });
    if (!started) return ::testing::AssertionFailure() << "the job shell reported no job";
    return ::testing::AssertionSuccess();
  }

  pid_t pid() const { return job_pid_; }
  void Signal(int number) { ::kill(job_pid_, number); }
  // The job's CPU time as its shell reported it after its end, in milliseconds.
  std::optional<long> JobCpuMilliseconds() const {
    std::ifstream file(pid_path_ + ".usage");
    long long user = 0, system = 0;
    if (!(file >> user >> system)) return std::nullopt;
    return static_cast<long>((user + system) / 1000);
  }

  // Lets the run go on for `duration` while its output is read: this places a
  // signal at a random point inside a phase; nothing waits on it.
  void LetRunGoOn(milliseconds duration) {
    term.WaitFor([](PtyTerminal&) { return false; }, duration);
  }

  bool WaitFor(const std::function<bool(Screen&)>& condition, milliseconds timeout = seconds(20)) {
    return term.WaitFor([&](PtyTerminal&) { return condition(screen); }, timeout);
  }

  // Presses a key now and again until the program ends (the key wait empties
  // the queue after a brief pause, so one early key may be thrown away).
  int PressKeysUntilExit(milliseconds timeout = seconds(20)) {
    const auto deadline = SteadyClock::now() + timeout;
    while (SteadyClock::now() < deadline) {
      term.Send(" ");
      const int status = term.WaitExit(milliseconds(250));
      if (status != -1) return status;
    }
    return -1;
  }

  PtyTerminal term;
  Screen screen{term};  // read this, not term's own cells (see Screen)

 private:
  bool as_job_ = false;
  pid_t job_pid_ = -1;
  std::optional<AlsaConfigFile> alsa_config_;
  std::string pid_path_;
};

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
int KilledBy(int status) {
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// How the program ended, if it has, for failure messages.
std::string EndNote(DrillRun& run) {
  const int status = run.term.WaitExit(milliseconds(0));
  if (status == -1) return "(still running)";
  if (WIFSIGNALED(status))
    return "(the program was killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return "(the program ended with exit code " + std::to_string(ExitCode(status)) + ")";
}

// The moments of a run a fault is dropped into.
enum class Moment { kTitle, kTyping, kPause, kSweep };

const char* MomentName(Moment moment) {
  switch (moment) {
    case Moment::kTitle:
      return "AtTheTitle";
    case Moment::kTyping:
      return "WhileTyping";
    case Moment::kPause:
      return "DuringAPause";
    case Moment::kSweep:
      return "DuringASweep";
  }
  return "?";
}

void PrintTo(Moment moment, std::ostream* out) {
  *out << MomentName(moment);
}

// How far into the moment the fault may land: the pause lasts about a
// second, the sweep about 1.8 s.
milliseconds LatestDwell(Moment moment) {
  switch (moment) {
    case Moment::kTitle:
    case Moment::kTyping:
      return milliseconds(300);
    case Moment::kPause:
      return milliseconds(700);
    case Moment::kSweep:
      return milliseconds(1000);
  }
  return milliseconds(0);
}

// Takes a fresh run to the start of `moment`: the title waiting for the name;
// "xy" typed at A; the pause after A's RIGHT banner; the sweep after A's WRONG one.
::testing::AssertionResult Reach(DrillRun& run, Moment moment) {
  if (!run.WaitFor(AtTitle))
    return ::testing::AssertionFailure() << "no title\n" << run.screen.ScreenText();
  if (moment == Moment::kTitle) return ::testing::AssertionSuccess();
  run.term.Send("ann\r");
  if (!run.WaitFor([](Screen& t) { return AtFreshInput(t, 0); }))
    return ::testing::AssertionFailure() << "no drill for A\n" << run.screen.ScreenText();
  bool reached = false;
  switch (moment) {
    case Moment::kTyping:
      run.term.Send("xy");
      reached = run.WaitFor([](Screen& t) { return Cells(t, 16, 28, 5) == U"? xy "; });
      break;
    case Moment::kPause:
      run.term.Send("a\r");
      reached = run.WaitFor(RightBanner);
      break;
    case Moment::kSweep:
      run.term.Send("q\r");
      reached = run.WaitFor(WrongBanner);
      break;
    case Moment::kTitle:
      break;
  }
  if (!reached)
    return ::testing::AssertionFailure() << "did not reach " << MomentName(moment) << "\n"
                                         << run.screen.ScreenText();
  return ::testing::AssertionSuccess();
}

// After a fault the program should have shrugged off: the run goes on from
// `moment` to the next drill screen waiting for a key.
::testing::AssertionResult GoesOn(DrillRun& run, Moment moment) {
  int letter = 0;
  switch (moment) {
    case Moment::kTitle:
      run.term.Send("ann\r");
      break;  // then A
    case Moment::kTyping:
      run.term.Send(
          "\x15"
          "a\r");
      letter = 1;
      break;  // erase, right: B
    case Moment::kPause:
      letter = 1;
      break;  // B after the pause
    case Moment::kSweep:
      break;  // A again after it
  }
  if (!run.WaitFor([letter](Screen& t) { return AtFreshInput(t, letter); }))
    return ::testing::AssertionFailure()
           << "the run did not go on to the drill of " << char('A' + letter) << "\n"
           << run.screen.ScreenText();
  return ::testing::AssertionSuccess();
}

// Where "*Break*" stands once the key wait's line shows: the row of the
// message, or 0 when it is not where the moment puts it. From an input the
// message follows what was typed; from a sweep's tone it stands at row 24,
// column 1, with the key wait's line below it on the last row.
int BreakRow(Screen& term, Moment moment) {
  const auto hit_below = [&](int row) {
    return term.RowText(row + 1).rfind("Hit any key to return to system", 0) == 0;
  };
  switch (moment) {
    case Moment::kTitle:
      return Cells(term, 12, 38, 10) == U"? *Break* " && hit_below(12) ? 12 : 0;
    case Moment::kTyping:
      return Cells(term, 16, 28, 12) == U"? xy*Break* " && hit_below(16) ? 16 : 0;
    case Moment::kPause:
      // The request waits for the next input: B's.
      return ShowsLetter(term, 1) && Cells(term, 16, 28, 10) == U"? *Break* " && hit_below(16) ? 16
                                                                                               : 0;
    case Moment::kSweep:
      // In the sweep, or, had the sweep's last tone been handed over, at
      // A's next input.
      if (term.RowText(24).rfind("*Break*", 0) == 0 && hit_below(24)) return 24;
      return ShowsLetter(term, 0) && Cells(term, 16, 28, 10) == U"? *Break* " && hit_below(16) ? 16
                                                                                               : 0;
  }
  return 0;
}

// Ends a run that is still going with SIGTERM; the terminal must be put back.
void EndWithTerm(DrillRun& run) {
  run.Signal(SIGTERM);
  const int status = run.term.WaitExit();
  ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
  EXPECT_EQ(KilledBy(status), SIGTERM) << status;
}

// --- Signals at random moments ---------------------------------------------

using SignalCase = std::tuple<int, Moment>;

class SignalAtAMoment : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtAMoment, ProgramActsOnItAndPutsTheTerminalBack) {
  const auto [signal_number, moment] = GetParam();
  const unsigned seed = Seed();
  SCOPED_TRACE(SeedNote(seed));
  std::mt19937 random(seed);
  const milliseconds dwell(
      std::uniform_int_distribution<long>(0, LatestDwell(moment).count())(random));
  SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " +
               std::to_string(dwell.count()) + " ms");

  DrillRun run;
  RunOptions options;
  options.as_job = true;
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(Reach(run, moment));
  run.LetRunGoOn(dwell);
  run.Signal(signal_number);

  switch (signal_number) {
    case SIGTERM:
    case SIGHUP: {
      const int status = run.term.WaitExit();
      ASSERT_NE(status, -1) << "the program did not end";
      EXPECT_EQ(KilledBy(status), signal_number) << "wait status " << status;
      run.term.Pump();
      EXPECT_TRUE(run.screen.Cursor().visible);
      break;
    }
    case SIGINT: {
      ASSERT_TRUE(run.WaitFor([](Screen& t) {
        return t.ScreenText().find("Hit any key to return to system") != std::string::npos;
      })) << run.screen.ScreenText();
      EXPECT_NE(BreakRow(run.screen, moment), 0) << "*Break* is out of place\n"
                                                 << run.screen.ScreenText();
      if (moment == Moment::kSweep) {
        std::printf("[ figure ] break %lld ms into the sweep met at row %d\n",
                    static_cast<long long>(dwell.count()), BreakRow(run.screen, moment));
      }
      const int status = run.PressKeysUntilExit();
      ASSERT_NE(status, -1) << "the key wait did not end the program";
      EXPECT_EQ(ExitCode(status), 0) << "wait status " << status;
      break;
    }
    case SIGTSTP: {
      const pid_t pid = run.pid();
      ASSERT_TRUE(run.WaitFor([pid](Screen&) { return ProcessState(pid) == 'T'; }))
          << "the program did not stop (state " << ProcessState(pid) << ")";
      run.term.Pump();
      ExpectModesLikeFresh(run.term.Modes());
      EXPECT_TRUE(run.screen.Cursor().visible) << "the cursor is shown while stopped";
      run.term.Mark();
      run.Signal(SIGCONT);
      ASSERT_TRUE(run.WaitFor([](Screen& t) { return IsRaw(t.Modes()); }));
      ASSERT_TRUE(run.WaitFor([](Screen& t) {
        return t.transcript().find("\x1b[2J", t.transcript().size() - t.bytes_since_mark()) !=
               std::string::npos;
      })) << "the screen is painted again";
      ASSERT_TRUE(GoesOn(run, moment));
      EndWithTerm(run);
      break;
    }
    case SIGWINCH:
      ASSERT_TRUE(GoesOn(run, moment));
      EndWithTerm(run);
      break;
  }
  ExpectModesLikeFresh(run.term.Modes());
}

std::string SignalCaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  const std::map<int, std::string> names = {{SIGINT, "Int"},
                                            {SIGTERM, "Term"},
                                            {SIGHUP, "Hup"},
                                            {SIGTSTP, "StopAndContinue"},
                                            {SIGWINCH, "Winch"}};
  return names.at(std::get<0>(info.param)) + MomentName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalAtAMoment,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGTSTP,
                                                              SIGWINCH),
                                            ::testing::Values(Moment::kTitle, Moment::kTyping,
                                                              Moment::kPause, Moment::kSweep)),
                         SignalCaseName);

// Started as a terminal's own program (xterm -e, setsid) the program leads
// its session, and its process group is orphaned: the kernel drops SIGTSTP's
// stop there. The terminal must not be left in the shell's modes while the
// program goes on running.
TEST(StopWithNoShell, ProgramThatCannotStopKeepsItsTerminal) {
  DrillRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitFor(AtTitle));
  ASSERT_TRUE(run.WaitFor([](Screen& t) { return IsRaw(t.Modes()); }));
  run.term.Mark();
  run.Signal(SIGTSTP);
  // The stop handler has run once the modes were put back (the restore bytes).
  ASSERT_TRUE(run.WaitFor([](Screen& t) {
    return t.transcript().find("\x1b[?25h", t.transcript().size() - t.bytes_since_mark()) !=
           std::string::npos;
  }));
  const pid_t pid = run.pid();
  EXPECT_NE(ProcessState(pid), 'T');
  // Taken again, the terminal is painted whole; only then is it sure that the
  // handler has flushed the input, and keys typed now reach the program.
  EXPECT_TRUE(run.WaitFor([](Screen& t) {
    return t.transcript().find("\x1b[2J", t.transcript().size() - t.bytes_since_mark()) !=
           std::string::npos;
  })) << "the screen is not painted again";
  EXPECT_TRUE(run.WaitFor([](Screen& t) { return IsRaw(t.Modes()); }))
      << "the program runs on with the terminal in cooked mode, echo on";
  run.term.Send("ann\r");
  EXPECT_TRUE(run.WaitFor([](Screen& t) { return AtFreshInput(t, 0); }))
      << "the name typed never reaches the program as keys\n"
      << run.screen.ScreenText();
  EndWithTerm(run);
  ExpectModesLikeFresh(run.term.Modes());
}

// --- A megabyte of random bytes as standard input -------------------------

struct RandomInputCase {
  const char* name;
  bool stop_keys;  // Ctrl-C (a break when read) and CR (Enter) left in
  int line_ends;   // CRs put back at random places when they were taken out
};

void PrintTo(const RandomInputCase& c, std::ostream* out) {
  *out << c.name;
}

class RandomInput : public ::testing::TestWithParam<RandomInputCase> {};

TEST_P(RandomInput, EndsWithAReportNeverACrashOrAHang) {
  const RandomInputCase& c = GetParam();
  const unsigned seed = Seed();
  SCOPED_TRACE(SeedNote(seed));
  const std::string bytes = RandomKeyBytes(seed, c.stop_keys, c.line_ends);
  const std::string path = TempPath("random_input");
  std::ofstream(path, std::ios::binary) << bytes;

  DrillRun run;
  RunOptions options;
  options.stdin_path = path;
  ASSERT_TRUE(run.Start(options));
  const auto started = SteadyClock::now();
  const int status = run.term.WaitExit(seconds(240));
  const auto took = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - started);
  std::printf("[ figure ] %s: 1 MiB of random keys took %lld ms\n", c.name,
              static_cast<long long>(took.count()));
  std::remove(path.c_str());
  ASSERT_NE(status, -1) << "the run did not end\n" << run.screen.ScreenText();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << KilledBy(status);
  run.term.Pump();
  const std::string screen = run.screen.ScreenText();
  // The stop message stands where the cursor was, so it may begin near the
  // end of a row and go on at the start of the next: read the rows as one run.
  const std::string flow = run.screen.FlowText();
  const bool ran_out =
      flow.find("Input past end of file in module LETRDRIL at address ") != std::string::npos;
  const bool broke = flow.find("*Break*") != std::string::npos;
  const int exit_code = ExitCode(status);
  std::printf("[ figure ] %s: ended by %s, exit code %d\n", c.name,
              ran_out && broke ? "both?"
              : ran_out        ? "the end of the input"
              : broke          ? "a break"
                               : "neither",
              exit_code);
  EXPECT_EQ(flow.find("Hit any key"), std::string::npos) << "no key wait without a terminal";
  // The message and the exit code tell the same end: the input ran out
  // (exit code 1), or, when a Ctrl-C could be read from the file, a break
  // like one typed (exit code 0).
  const bool ended_by_input = ran_out && !broke && exit_code == 1;
  const bool ended_by_break = c.stop_keys && broke && !ran_out && exit_code == 0;
  EXPECT_TRUE(ended_by_input || ended_by_break)
      << "input ran out: " << ran_out << ", break: " << broke << ", exit code " << exit_code << "\n"
      << screen;
  ExpectModesLikeFresh(run.term.Modes());
}

INSTANTIATE_TEST_SUITE_P(Faults, RandomInput,
                         ::testing::Values(RandomInputCase{"AnyBytes", true, 0},
                                           RandomInputCase{"WithoutCtrlCOrEnter", false, 4}),
                         [](const ::testing::TestParamInfo<RandomInputCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Typed bytes that try to reach the terminal ------------------------------

TEST(HostileName, ControlBytesShowAsPicturesAndNothingRawReachesTheTerminal) {
  DrillRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitFor(AtTitle));
  run.term.Settle();
  run.term.Mark();
  std::string name = "\x01\x1a";  // Ctrl-A, Ctrl-Z: characters ☺ →
  name += "\x1b]0;pwned\x07";     // a window title (OSC)
  name += "\x1b[2J";              // clear the screen (CSI)
  name += "\x1bP+q544e\x1b\\";    // a terminfo request (DCS)
  name +=
      "\x9b"
      "31m";  // an 8-bit CSI: the byte alone is no character
  for (int byte = 0x80; byte <= 0xFF; ++byte) name += static_cast<char>(byte);  // no UTF-8
  name += "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80";  // overlong '/' twice, a surrogate
  name += "\xc3\xa9";                          // é, which code page 437 has (130)
  name += "\xe2\x82\xac";                      // €, which it lacks
  name += "z";
  run.term.Send(name);
  // 0x9b is dropped, so the "31m" after it is typed text.
  const std::u32string typed = U"☺→31méz";
  ASSERT_TRUE(run.WaitFor([&](Screen& t) {
    return Cells(t, 12, 38, 3 + static_cast<int>(typed.size())) == U"? " + typed + U" ";
  })) << run.screen.ScreenText();
  run.term.Settle();
  EXPECT_EQ(run.screen.Cell(5, 5).ch, U'╔') << "the frame stands";
  EXPECT_EQ(run.screen.Cell(20, 75).ch, U'╝');
  EXPECT_EQ(Cells(run.screen, 12, 20, 16), U"Enter your Name:");
  const std::string since_mark =
      run.term.transcript().substr(run.term.transcript().size() - run.term.bytes_since_mark());
  EXPECT_EQ(since_mark.find("\x1b[2J"), std::string::npos) << "no clear while typing";
  EXPECT_EQ(since_mark.find("pwned"), std::string::npos);

  run.term.Send("\r");
  ASSERT_TRUE(run.WaitFor([](Screen& t) {
    return ShowsLetter(t, 0) && Cells(t, 16, 12, 14) == U"ENTER LETTER =";
  })) << run.screen.ScreenText();
  EXPECT_EQ(Cells(run.screen, 15, 12, 8), U"☺→31MéZ ");
  EndWithTerm(run);
  run.term.Pump();
  EXPECT_EQ(UnmeantBytes(run.term.transcript()), "");
  ExpectModesLikeFresh(run.term.Modes());
}

// --- The terminal closed under the program ---------------------------------

struct ClosedCase {
  const char* name;
  Moment moment;
  bool as_job;  // as a job started with SIGHUP ignored: the program must see the close itself
  bool keys_from_pipe;
};

void PrintTo(const ClosedCase& c, std::ostream* out) {
  *out << c.name;
}

class ClosedTerminal : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedTerminal, ProgramEndsPromptly) {
  const ClosedCase& c = GetParam();
  std::string fifo;
  int keys = -1;
  if (c.keys_from_pipe) {
    fifo = TempPath("keys.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    keys = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // a writer that never writes
    ASSERT_GE(keys, 0);
  }
  DrillRun run;
  RunOptions options;
  options.as_job = options.ignore_hangup = c.as_job;
  options.stdin_path = fifo;
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(Reach(run, c.moment));
  const pid_t pid = run.pid();
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  run.term.CloseMaster();

  std::optional<long> cpu;
  if (!c.as_job && pidfd >= 0) {
    // Read the CPU time while the ended program is not yet reaped.
    pollfd ended{pidfd, POLLIN, 0};
    if (::poll(&ended, 1, 20000) == 1) cpu = CpuMilliseconds(pid);
  }
  const int status = run.term.WaitExit(seconds(20));
  if (pidfd >= 0) close(pidfd);
  if (keys >= 0) close(keys);
  if (!fifo.empty()) std::remove(fifo.c_str());
  ASSERT_NE(status, -1) << "the program did not end on a closed terminal";
  EXPECT_EQ(KilledBy(status), SIGHUP) << "wait status " << status;
  if (c.as_job) cpu = run.JobCpuMilliseconds();
  if (cpu) std::printf("[ figure ] %s: %ld ms of CPU in the whole run\n", c.name, *cpu);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ClosedTerminal,
    ::testing::Values(ClosedCase{"AtTheTitle", Moment::kTitle, false, false},
                      ClosedCase{"DuringASweep", Moment::kSweep, false, false},
                      ClosedCase{"AtTheTitleWithHangupIgnored", Moment::kTitle, true, false},
                      ClosedCase{"DuringASweepWithHangupIgnored", Moment::kSweep, true, false},
                      ClosedCase{"DuringAPauseWithHangupIgnored", Moment::kPause, true, false},
                      ClosedCase{"KeysFromAPipeWithHangupIgnored", Moment::kTitle, true, true}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

// --- A sound device that is missing, fails or blocks ------------------------

// What a run shows at its checkpoints: A's WRONG banner, A's drill again, and
// the last screen (Z with its RIGHT banner).
struct Checkpoints {
  std::string wrong;
  std::string again;
  std::string last;
  long long sweep_and_pause_ms = 0;
};

// One wrong answer to A, then every letter right, each answer typed once its
// drill waits (the pause after a RIGHT banner ends on that key). Fails the
// test and returns nothing when the run strays.
std::optional<Checkpoints> DrillWithOneWrongAnswer(DrillRun& run) {
  Checkpoints seen;
  if (!Reach(run, Moment::kSweep)) {
    ADD_FAILURE() << "no WRONG banner " << EndNote(run) << "\n" << run.screen.ScreenText();
    return std::nullopt;
  }
  const auto wrong_at = SteadyClock::now();
  seen.wrong = run.screen.ScreenText();
  if (!run.WaitFor([](Screen& t) { return AtFreshInput(t, 0); })) {
    ADD_FAILURE() << "A's drill did not come again " << EndNote(run) << "\n"
                  << run.screen.ScreenText();
    return std::nullopt;
  }
  seen.sweep_and_pause_ms =
      std::chrono::duration_cast<milliseconds>(SteadyClock::now() - wrong_at).count();
  seen.again = run.screen.ScreenText();
  for (int letter = 0; letter < kLetterCount; ++letter) {
    const char typed = static_cast<char>('a' + letter);
    run.term.Send(std::string(1, typed) + "\r");
    const std::u32string echo = U"? " + std::u32string(1, char32_t(typed)) + U" ";
    if (!run.WaitFor([&](Screen& t) {
          return ShowsLetter(t, letter) && Cells(t, 16, 28, 4) == echo && RightBanner(t);
        })) {
      ADD_FAILURE() << "no RIGHT banner for " << char('A' + letter) << " " << EndNote(run) << "\n"
                    << run.screen.ScreenText();
      return std::nullopt;
    }
  }
  // The drill's own last screen; after the end, a line about the sound may follow it.
  seen.last = run.screen.ScreenText();
  const int status = run.term.WaitExit(seconds(20));
  if (status == -1 || ExitCode(status) != 0) {
    ADD_FAILURE() << "the run did not end normally after Z (wait status " << status << ")\n"
                  << run.screen.ScreenText();
    return std::nullopt;
  }
  return seen;
}

// The same drill over a working (null) device, once per test program.
const std::optional<Checkpoints>& Reference() {
  static const std::optional<Checkpoints> reference = [] {
    DrillRun run;
    if (!run.Start()) return std::optional<Checkpoints>();
    return DrillWithOneWrongAnswer(run);
  }();
  return reference;
}

struct DeviceCase {
  const char* name;
  std::string config;  // "@" stands for a path of the test's own
  const char* said;    // the line after the run, up to the device's own words
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SoundDevice, DrillGoesOnTheSameAndEndsNormally) {
  const DeviceCase& c = GetParam();
  const std::optional<Checkpoints>& reference = Reference();
  ASSERT_TRUE(reference.has_value()) << "the drill fails over a working device";

  std::string config = c.config;
  std::string fifo;
  if (const std::size_t at = config.find('@'); at != std::string::npos) {
    fifo = TempPath("sound.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody reads it: opening it blocks
    config.replace(at, 1, fifo);
  }
  DrillRun run;
  RunOptions options;
  options.alsa_config = config;
  ASSERT_TRUE(run.Start(options));
  const std::optional<Checkpoints> seen = DrillWithOneWrongAnswer(run);
  if (!fifo.empty()) std::remove(fifo.c_str());
  ASSERT_TRUE(seen.has_value());
  std::printf("[ figure ] %s: WRONG banner to A's drill again: %lld ms (working device: %lld ms)\n",
              c.name, seen->sweep_and_pause_ms, reference->sweep_and_pause_ms);
  EXPECT_EQ(seen->wrong, reference->wrong);
  EXPECT_EQ(seen->again, reference->again);
  EXPECT_EQ(seen->last, reference->last);
  const std::string& transcript = run.term.transcript();
  EXPECT_EQ(transcript.find("ALSA"), std::string::npos) << "sound errors printed over the screen";
  EXPECT_EQ(transcript.find("pcm"), std::string::npos);
  // Once the screen is given back, one line says that the drill was not heard, and why.
  const std::size_t line = transcript.rfind("letrdril: ");
  ASSERT_NE(line, std::string::npos) << "nothing said of the sound";
  const std::string said = transcript.substr(line);
  EXPECT_NE(said.find(c.said), std::string::npos) << said;
  EXPECT_EQ(said.find('\033'), std::string::npos)
      << "the line came before the screen was given back";
  ExpectModesLikeFresh(run.term.Modes());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SoundDevice,
    ::testing::Values(
        DeviceCase{"NoDevice", "pcm.!default { type hw; card 99 }\n",
                   "there was no sound: the sound device \"default\" could not be opened ("},
        DeviceCase{"WritesFail",
                   "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/full\"; "
                   "format \"raw\" }\n",
                   "the sound device stopped"},
        DeviceCase{"UnknownPluginType", "pcm.!default { type no_such_plugin }\n",
                   "there was no sound: the sound device \"default\" could not be opened ("},
        // A pipe to a program that stops reading after 4 KiB: the device's
        // writes then meet a closed pipe.
        DeviceCase{"PipeThatCloses",
                   "pcm.!default { type file; slave.pcm \"null\"; "
                   "file \"|head -c 4096 >/dev/null\"; format \"raw\" }\n",
                   "the sound device stopped"},
        DeviceCase{"DeviceThatBlocks",
                   "pcm.!default { type file; slave.pcm \"null\"; file \"@\"; format \"raw\" }\n",
                   "there was no sound: the sound device \"default\" did not answer"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

// Sound switched off: not a sample reaches the device, nothing is said of it,
// and the drill, its sweep and its pauses are what they are with sound.
struct SoundOffCase {
  const char* name;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> variables;
};

void PrintTo(const SoundOffCase& c, std::ostream* out) {
  *out << c.name;
}

class SoundOff : public ::testing::TestWithParam<SoundOffCase> {};

TEST_P(SoundOff, NoToneIsPlayedAndTheDrillIsTheSame) {
  const SoundOffCase& c = GetParam();
  const std::optional<Checkpoints>& reference = Reference();
  ASSERT_TRUE(reference.has_value()) << "the drill fails over a working device";
  const std::string wav = TempPath("quiet.wav");
  DrillRun run;
  RunOptions options;
  options.alsa_config =
      "pcm.!default { type file; slave.pcm \"null\"; file \"" + wav + "\"; format \"wav\" }\n";
  options.arguments = c.arguments;
  options.variables = c.variables;
  ASSERT_TRUE(run.Start(options));
  const std::optional<Checkpoints> seen = DrillWithOneWrongAnswer(run);
  ASSERT_TRUE(seen.has_value());
  std::printf("[ figure ] %s: WRONG banner to A's drill again: %lld ms (with sound: %lld ms)\n",
              c.name, seen->sweep_and_pause_ms, reference->sweep_and_pause_ms);
  EXPECT_EQ(seen->wrong, reference->wrong);
  EXPECT_EQ(seen->again, reference->again);
  EXPECT_EQ(seen->last, reference->last);
  // The sweep's 1036 timer periods and the pause still pass before A comes again.
  EXPECT_GT(seen->sweep_and_pause_ms, 1500);
  std::ifstream device(wav);
  EXPECT_FALSE(device.good()) << "the sound device was opened";
  EXPECT_EQ(run.term.transcript().find("letrdril: "), std::string::npos) << run.term.transcript();
  std::remove(wav.c_str());
}

INSTANTIATE_TEST_SUITE_P(Faults, SoundOff,
                         ::testing::Values(SoundOffCase{"Quiet", {"--quiet"}, {}},
                                           SoundOffCase{
                                               "VariableOff", {}, {{"LETRDRIL_SOUND", "off"}}}),
                         [](const ::testing::TestParamInfo<SoundOffCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Nothing that ends or stops a run is lost ------------------------------

// Keys piped far past the queue's limit wait in the pipe, in order: an answer
// refused at A, 70,000 keys typed ahead, then Esc (erase), a right answer,
// and 6 s later B's: the run reaches C, where the end of the input is reported.
TEST(KeptInput, KeysPastAFullQueueWaitInThePipeAndTheRunEndsAtC) {
  const std::string fifo = TempPath("keys.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, so neither end waits for the other; the
  // program's end of the input is this descriptor's closing.
  const int keys = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keys, 0);
  DrillRun run;
  RunOptions options;
  options.stdin_path = fifo;
  ASSERT_TRUE(run.Start(options));
  std::thread writer([keys] {
    const auto write_all = [keys](const std::string& bytes) {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(keys, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
      }
    };
    write_all("ann\r q\r" + std::string(70000, 'x') +
              "\x1b"
              "a\r");
    std::this_thread::sleep_for(seconds(6));
    write_all("b\r");
    close(keys);
  });
  const bool reported = run.WaitFor(
      [](Screen& t) { return t.FlowText().find("Input past end of file") != std::string::npos; },
      seconds(120));
  writer.join();
  std::remove(fifo.c_str());
  ASSERT_TRUE(reported) << EndNote(run) << "\n" << run.screen.ScreenText();
  EXPECT_TRUE(ShowsLetter(run.screen, 2)) << "not at C\n" << run.screen.ScreenText();
  EXPECT_EQ(ExitCode(run.term.WaitExit(seconds(20))), 1);
}

// A storm of resizes while the terminal reads none of the program's output,
// then SIGINT: the break is not lost, and the storm costs a few repaints, not
// one for each resize.
TEST(KeptInput, ABreakBehindAStormOfResizesIsTakenUp) {
  DrillRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitFor(AtTitle)) << run.screen.ScreenText();
  run.term.Settle();
  run.term.Mark();
  // More resizes than a pipe of notes could hold.
  for (int i = 0; i < 100000; ++i) run.Signal(SIGWINCH);
  run.Signal(SIGINT);
  ASSERT_TRUE(run.WaitFor(
      [](Screen& t) { return t.FlowText().find("*Break*") != std::string::npos; }, seconds(30)))
      << EndNote(run) << "\n"
      << run.screen.ScreenText();
  EXPECT_LT(run.term.bytes_since_mark(), 1u << 20) << "a repaint for each resize";
  EXPECT_EQ(ExitCode(run.PressKeysUntilExit()), 0);
  ExpectModesLikeFresh(run.term.Modes());
}

// A storm of resizes that the terminal reads as it comes: the repaints keep
// to one a display frame (70 a second) and the last one is for the last size.
TEST(KeptInput, AResizeStormRepaintsAtTheDisplaysPaceForTheLastSize) {
  DrillRun run;
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.WaitFor(AtTitle)) << run.screen.ScreenText();
  run.term.Settle();
  run.term.Mark();
  run.Signal(SIGWINCH);
  run.term.Settle();
  const std::uint64_t one_repaint = run.term.bytes_since_mark();
  ASSERT_GT(one_repaint, 100u);
  run.term.Mark();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < seconds(2)) {
    for (int i = 0; i < 200; ++i) run.Signal(SIGWINCH);
    run.term.Pump();
  }
  run.term.Resize(20, 70);  // the last size, at the storm's end
  run.term.Settle();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t repaints = run.term.bytes_since_mark() / one_repaint;
  EXPECT_LE(repaints, static_cast<std::uint64_t>(took * 70 + 10)) << run.term.bytes_since_mark();
  // Drawn for the last size: too small, so the notice that says it.
  EXPECT_TRUE(run.term.WaitForText("this one is 70x20", 1)) << run.term.ScreenText();
}

// The printer copy switched on with a FIFO that nobody reads takes nothing
// and holds nothing up; why it stopped is said once, on standard error,
// after the terminal is given back.
TEST(KeptInput, APrinterFifoThatNobodyReadsHoldsNothingUp) {
  const std::string fifo = TempPath("printer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  DrillRun run;
  RunOptions options;
  options.printer = fifo;
  ASSERT_TRUE(run.Start(options));
  ASSERT_TRUE(run.WaitFor(AtTitle)) << run.screen.ScreenText();
  run.term.Send("\x1b\x10");  // Ctrl-Alt-P: the copy goes on
  run.term.Send("ann\r");
  ASSERT_TRUE(run.WaitFor([](Screen& t) { return AtFreshInput(t, 0); })) << EndNote(run) << "\n"
                                                                         << run.screen.ScreenText();
  run.term.Send("\x03");
  ASSERT_TRUE(run.WaitFor([](Screen& t) {
    return t.FlowText().find("Hit any key to return to system") != std::string::npos;
  }));
  EXPECT_EQ(ExitCode(run.PressKeysUntilExit()), 0);
  run.term.Pump();
  std::remove(fifo.c_str());
  const std::string& out = run.term.transcript();
  const std::string line = "letrdril: the printer copy to " + fifo + " stopped: ";
  const std::size_t at = out.find(line);
  ASSERT_NE(at, std::string::npos) << "no word of the printer copy";
  EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "said more than once";
  EXPECT_GT(at, out.rfind("\x1b[?25h")) << "said before the terminal was given back";
}

// A standard descriptor closed at start is opened on /dev/null: with no
// input, the first input reports its end; with no output, the run goes on in
// the terminal and its messages go nowhere.
TEST(KeptInput, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  {
    SCOPED_TRACE("<&-");
    DrillRun run;
    RunOptions options;
    options.redirect = "<&-";
    ASSERT_TRUE(run.Start(options));
    EXPECT_TRUE(run.WaitFor([](Screen& t) {
      return t.FlowText().find("Input past end of file") != std::string::npos;
    })) << run.screen.ScreenText();
    EXPECT_EQ(ExitCode(run.term.WaitExit(seconds(20))), 1);
  }
  {
    SCOPED_TRACE(">&-");
    DrillRun run;
    RunOptions options;
    options.redirect = ">&-";
    ASSERT_TRUE(run.Start(options));
    ASSERT_TRUE(run.WaitFor(AtTitle)) << run.screen.ScreenText();
    char target[64] = {};
    const std::string fd1 = "/proc/" + std::to_string(run.pid()) + "/fd/1";
    EXPECT_GT(readlink(fd1.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");
    run.Signal(SIGINT);  // a break; its message goes to standard output, with no key wait
    EXPECT_EQ(ExitCode(run.term.WaitExit(seconds(20))), 0);
    ExpectModesLikeFresh(run.term.Modes());
  }
}

}  // namespace
}  // namespace letrdril::testing
