// The terminal's one owner: raw mode, and the way back on every way out.
//
// The state the signal handlers read lives here at file scope, written before
// the handlers are installed and read through lock-free atomics, so each
// handler does only write(), tcsetattr(), sigaction() and raise().
//
// The signals the program acts on each set a flag of their own and add one
// to an eventfd, the key wait's one wake-up. An eventfd rather than a pipe:
// its counter cannot fill (a pipe can, under a storm of signals while the
// program is busy, and then a note is dropped), and one descriptor serves.
// The flags say what came; the wait reads the eventfd (spending the wake-up)
// before it clears the flags and acts, so a signal that comes in between
// wakes it again, and one that comes before a flag is cleared is covered by
// the action that follows the clearing. Many signals of one kind count as one.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "console/errors.h"
#include "system/write_all.h"
#include "terminal/keys/key_decoder.h"
#include "terminal/terminal_probe.h"

namespace letrdril {
namespace {

// Plain colours, the cursor shown, autowrap on. The cursor's style and the
// Alt mode are given back apart, as far as the program changed them.
constexpr char kRestoreBytes[] = "\x1b[0m\x1b[?25h\x1b[?7h";
// The ASCII set again, where frames drew lines from the DEC graphics set (a
// frame cut short by a signal may have left it on).
constexpr char kAsciiSetBytes[] = "\x1b(B";

struct OwnerState {
  std::atomic<int> tty_fd{-1};
  std::atomic<int> wake_fd{-1};
  std::atomic<bool> taken{false};  // raw mode in force: a restore is due
  std::atomic<bool> kitty_pushed{false};
  std::atomic<bool> alt_prefix_taken{false};  // CSI ? 1036 h to be given back
  std::atomic<bool> outer_alt_taken{false};   // the same asked past tmux, to be put back
  std::atomic<bool> line_graphics{false};     // frames use the DEC graphics set
  std::atomic<int> cursor_style{-1};          // the DECSCUSR number to give back, -1 none
  std::atomic<int> bottom_row{kScreenRows};   // where a fault leaves the cursor
  // A SIGHUP is taken up by the program's thread, in its key wait, so that
  // the run unwinds and its record is kept: from Open until the program
  // gives the terminal back on its way out.
  std::atomic<bool> hang_up_on_thread{false};
  termios saved{};
  termios raw{};
  bool have_modes = false;
  bool open = false;
  std::terminate_handler previous_terminate = nullptr;
  bool exit_hook_registered = false;
};
OwnerState g_owner;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Signals whose default action ends the process: restore, then let that
// action happen so the wait status still names the signal.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV,
                                  SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGSYS,  SIGTRAP};
// Signals the program acts on itself: a flag each, and the wake-up.
volatile std::sig_atomic_t g_interrupt_seen = 0;
volatile std::sig_atomic_t g_resize_seen = 0;
volatile std::sig_atomic_t g_resume_seen = 0;
// SIGHUP, taken up by the program's thread (see OwnerState::hang_up_on_thread).
volatile std::sig_atomic_t g_hang_up_seen = 0;
struct NotedSignal {
  int number;
  volatile std::sig_atomic_t* flag;
};
const NotedSignal kNotedSignals[] = {
    {SIGINT, &g_interrupt_seen},
    {SIGWINCH, &g_resize_seen},
    {SIGCONT, &g_resume_seen},
};

// Async-signal-safe: wakes the key wait. The counter never fills in practice
// (it would take 2^64 - 1 signals unread), so nothing is dropped.
void Wake() {
  const int fd = g_owner.wake_fd.load();
  if (fd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

constexpr int kHandledSignalCount =
    sizeof(kEndingSignals) / sizeof(int) + sizeof(kNotedSignals) / sizeof(NotedSignal) + 1;
struct SavedAction {
  int number = 0;
  struct sigaction action {};
};
SavedAction g_saved_actions[kHandledSignalCount];
int g_saved_action_count = 0;

// The signal stack, so that a stack overflow still reaches the restore.
alignas(16) char g_signal_stack[64 * 1024];
stack_t g_previous_stack{};

// Async-signal-safe: puts the terminal back; `to_bottom` first moves the
// cursor below the drawn screen, so the shell's prompt does not land inside it.
void RestoreTerminal(bool to_bottom) {
  if (!g_owner.taken.exchange(false)) return;
  const int fd = g_owner.tty_fd.load();
  if (fd < 0) return;
  if (to_bottom) {
    // "\x1b[<row>;1H" formatted by hand: no stdio in a signal handler.
    char move[16] = "\x1b[";
    int length = 2;
    char digits[8];
    int count = 0;
    for (int row = g_owner.bottom_row.load(); row > 0 && count < 8; row /= 10) {
      digits[count++] = static_cast<char>('0' + row % 10);
    }
    while (count > 0) move[length++] = digits[--count];
    move[length++] = ';';
    move[length++] = '1';
    move[length++] = 'H';
    WriteAll(fd, {move, static_cast<std::size_t>(length)});
  }
  // Pops the kitty keyboard flags pushed at start (the main screen's stack).
  if (g_owner.kitty_pushed.exchange(false)) WriteAll(fd, kKittyDisable);
  if (g_owner.alt_prefix_taken.load()) WriteAll(fd, kAltPrefixOff);
  if (g_owner.outer_alt_taken.load()) WriteAll(fd, kOuterAltPrefixBack);
  if (const int style = g_owner.cursor_style.load(); style >= 0 && style <= 9) {
    const char shape[] = {'\x1b', '[', static_cast<char>('0' + style), ' ', 'q'};
    WriteAll(fd, {shape, sizeof shape});
  }
  if (g_owner.line_graphics.load()) WriteAll(fd, {kAsciiSetBytes, sizeof kAsciiSetBytes - 1});
  WriteAll(fd, {kRestoreBytes, sizeof kRestoreBytes - 1});
  if (g_owner.have_modes) tcsetattr(fd, TCSAFLUSH, &g_owner.saved);
}

void LetDefaultActionHappen(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  raise(number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// How long a SIGHUP taken up on the program's thread may take before the
// process ends anyway (SIGALRM is an ending signal too).
constexpr unsigned kHangUpGraceSeconds = 10;

void OnEndingSignal(int number) {
  const int saved_errno = errno;
  // While the run goes on, the program's thread ends it from its key wait,
  // through the program's own end. A second SIGHUP, or one not taken up in
  // time, ends it here.
  if (number == SIGHUP && g_owner.hang_up_on_thread.load() && !g_hang_up_seen &&
      g_owner.wake_fd.load() >= 0) {
    g_hang_up_seen = 1;
    alarm(kHangUpGraceSeconds);
    Wake();
    errno = saved_errno;
    return;
  }
  RestoreTerminal(true);
  LetDefaultActionHappen(number);
  errno = saved_errno;  // reached only when the signal was a fault that returns to re-fault
}

void InstallHandler(int number, void (*handler)(int), int flags);

void OnStopSignal(int number) {
  const int saved_errno = errno;
  RestoreTerminal(true);
  LetDefaultActionHappen(number);  // the process stops here until SIGCONT
  InstallHandler(number, OnStopSignal, SA_RESTART);
  // Here once continued, or at once when the stop was not carried out (a
  // process group with no shell to come back to): either way the terminal
  // must be taken again, so note a continue; a real SIGCONT notes one too,
  // and the two count as one.
  g_resume_seen = 1;
  Wake();
  errno = saved_errno;
}

void OnNotedSignal(int number) {
  const int saved_errno = errno;
  for (const NotedSignal& noted : kNotedSignals) {
    if (noted.number == number) *noted.flag = 1;
  }
  Wake();
  errno = saved_errno;
}

// Clears a flag and says whether it was set. A signal that sets it between
// the look and the clearing is covered by the action the caller takes next.
bool TakeFlag(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

void InstallHandler(int number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags | SA_ONSTACK;
  sigaction(number, &action, nullptr);
}

void SaveAndInstall(int number, void (*handler)(int), int flags) {
  SavedAction& saved = g_saved_actions[g_saved_action_count++];
  saved.number = number;
  sigaction(number, nullptr, &saved.action);
  // A signal ignored by whoever started us (nohup, a background job) stays ignored.
  if (saved.action.sa_handler == SIG_IGN) return;
  InstallHandler(number, handler, flags);
}

void OnTerminate() {
  RestoreTerminal(true);
  if (g_owner.previous_terminate != nullptr) g_owner.previous_terminate();
  std::abort();
}

void OnExit() {
  RestoreTerminal(false);
}

// The mode the program needs. Keys read from the terminal: fully raw, so
// Ctrl-C, Ctrl-Z and Ctrl-\ arrive as bytes. Keys read from elsewhere: no
// echo and no line editing, but the terminal's signal keys still work.
termios RawModes(const termios& found, bool keys_from_terminal) {
  termios raw = found;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (keys_from_terminal) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool SameDevice(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The terminal the screen goes to: the controlling terminal, or standard
// input's terminal when that is another one; -1 when there is none.
int FindScreen(bool* input_is_terminal) {
  const bool stdin_tty = isatty(0) != 0;
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (stdin_tty && (fd < 0 || !SameDevice(fd, 0))) {
    if (fd >= 0) close(fd);
    fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  }
  *input_is_terminal = stdin_tty && fd >= 0;
  return fd;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  if (g_owner.open) {
    if (error) *error = "the terminal is already open";
    return nullptr;
  }
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    if (error) *error = std::string("cannot create the signal wake-up: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Terminal> terminal(new Terminal());
  terminal->wake_fd_ = wake_fd;
  for (const NotedSignal& noted : kNotedSignals) *noted.flag = 0;
  g_owner.wake_fd.store(wake_fd);
  terminal->screen_fd_ = FindScreen(&terminal->input_is_terminal_);
  if (terminal->input_is_terminal_) {
    // Keys are read through a description of the terminal of its own that
    // does not block: a read after poll() must never wait, even when the
    // input was emptied in between (the stop handler flushes it), and
    // standard input's flags, shared with the shell, stay as they are.
    const int fd = open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) terminal->input_fd_ = fd;
  }
  g_owner.tty_fd.store(terminal->screen_fd_);
  g_owner.kitty_pushed.store(false);
  g_owner.alt_prefix_taken.store(false);
  g_owner.outer_alt_taken.store(false);
  g_owner.line_graphics.store(false);
  g_owner.cursor_style.store(-1);
  g_owner.have_modes = false;
  g_owner.hang_up_on_thread.store(true);
  g_hang_up_seen = 0;
  g_owner.open = true;
  if (terminal->screen_fd_ >= 0 && tcgetattr(terminal->screen_fd_, &g_owner.saved) == 0) {
    g_owner.have_modes = true;
    g_owner.raw = RawModes(g_owner.saved, terminal->input_is_terminal_);
  }

  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  sigaltstack(&stack, &g_previous_stack);
  g_saved_action_count = 0;
  for (int number : kEndingSignals) SaveAndInstall(number, OnEndingSignal, 0);
  for (const NotedSignal& noted : kNotedSignals)
    SaveAndInstall(noted.number, OnNotedSignal, SA_RESTART);
  SaveAndInstall(SIGTSTP, OnStopSignal, SA_RESTART);
  g_owner.previous_terminate = std::set_terminate(OnTerminate);
  if (!g_owner.exit_hook_registered) {
    g_owner.exit_hook_registered = std::atexit(OnExit) == 0;
  }
  terminal->Retake();
  return terminal;
}

Terminal::~Terminal() {
  Close();
}

SignalsSeen Terminal::TakeSignals() {
  std::uint64_t count = 0;
  while (wake_fd_ >= 0 && read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  SignalsSeen seen;
  seen.interrupt = TakeFlag(g_interrupt_seen);
  seen.resize = TakeFlag(g_resize_seen);
  seen.resume = TakeFlag(g_resume_seen);
  seen.hang_up = g_hang_up_seen != 0;  // left set: a second SIGHUP ends the process at once
  return seen;
}

TerminalSize Terminal::Size() {
  TerminalSize size;
  winsize ws{};
  if (screen_fd_ >= 0 && ioctl(screen_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    size.rows = ws.ws_row;
    size.columns = ws.ws_col;
  }
  // After a fault, the prompt goes just below the screen, or on the last row.
  g_owner.bottom_row.store(size.rows > kScreenRows ? kScreenRows + 1 : size.rows);
  return size;
}

bool Terminal::Write(std::string_view bytes) {
  return screen_fd_ >= 0 && WriteAll(screen_fd_, bytes);
}

void Terminal::Retake() {
  if (screen_fd_ < 0 || closed_) return;
  if (g_owner.have_modes) tcsetattr(screen_fd_, TCSANOW, &g_owner.raw);
  // Back from a stop: Alt as an Esc prefix again, where it was given back.
  if (g_owner.alt_prefix_taken.load()) WriteAll(screen_fd_, kAltPrefixOn);
  if (g_owner.outer_alt_taken.load()) WriteAll(screen_fd_, kOuterAltPrefixOn);
  g_owner.taken.store(true);
}

void Terminal::NoteLineGraphics() {
  g_owner.line_graphics.store(true);
}

void Terminal::TakeOuterAltPrefix() {
  if (screen_fd_ < 0 || g_owner.outer_alt_taken.load()) return;
  g_owner.outer_alt_taken.store(true);
  WriteAll(screen_fd_, kOuterAltPrefixOn);
}

void Terminal::NoteKittyPushed() {
  g_owner.kitty_pushed.store(true);
}

void Terminal::NoteAltPrefixTaken(bool taken) {
  g_owner.alt_prefix_taken.store(taken);
}

void Terminal::NoteCursorStyle(int style) {
  g_owner.cursor_style.store(style);
}

void Terminal::Restore() {
  // On the way out: from here a SIGHUP ends the process at once.
  g_owner.hang_up_on_thread.store(false);
  RestoreTerminal(false);
}

void Terminal::Close() {
  if (closed_) return;
  Restore();
  closed_ = true;
  std::set_terminate(g_owner.previous_terminate);
  for (int i = g_saved_action_count - 1; i >= 0; --i) {
    sigaction(g_saved_actions[i].number, &g_saved_actions[i].action, nullptr);
  }
  g_saved_action_count = 0;
  sigaltstack(&g_previous_stack, nullptr);
  g_owner.wake_fd.store(-1);
  g_owner.tty_fd.store(-1);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (screen_fd_ >= 0) close(screen_fd_);
  if (input_fd_ > 0) close(input_fd_);
  wake_fd_ = screen_fd_ = -1;
  input_fd_ = 0;
  g_owner.open = false;
}

void Terminal::HangUp(bool to_bottom) {
  // A closed terminal window is met here first; the shell it ran in passes
  // its own SIGHUP on a moment later. That signal must not cut the
  // program's end short (the record written out), so SIGHUP is ignored from
  // here, in every thread, with the alarm as the bound on how long the end
  // may take; EndAsHangUp then lets it happen.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGHUP, &ignore, nullptr);
  alarm(kHangUpGraceSeconds);
  RestoreTerminal(to_bottom);
  throw HangUpStop{};
}

}  // namespace letrdril
