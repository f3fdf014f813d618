// The pseudo-terminal of pty_harness.h: forkpty for the child, libvterm for
// the screen it draws, poll() for every wait, and the output shown one
// control sequence at a time while a wait looks for its screen.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace letrdril::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Rgb kPcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The terminal's own default colours, unlike any PC colour, so a cell the
// program never coloured is told apart from one it set.
constexpr Rgb kDefaultForeground{0xC8, 0xC9, 0xCA};
constexpr Rgb kDefaultBackground{0x20, 0x21, 0x22};

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Writes all of `bytes` to the non-blocking master, waiting for room by poll().
void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the other side is gone: nothing more to deliver
    }
  }
}

// The environment for the child: the test's own, then `overrides` on top.
std::vector<std::string> TerminalEnvironment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  merged["TERM"] = "xterm-256color";
  // A UTF-8 terminal in a UTF-8 locale, whatever the machine's locale: a
  // test of another asks for it.
  merged.erase("LC_ALL");
  merged.erase("LC_CTYPE");
  merged["LANG"] = "C.UTF-8";
  // The terminal front-end under test, never a window on the tester's desktop.
  merged.erase("DISPLAY");
  merged.erase("WAYLAND_DISPLAY");
  // No progress record in the tester's home: a test that wants one names its file.
  merged["LETRDRIL_PROGRESS"] = "";
  for (const auto& [name, value] : overrides) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

Rgb PcColour(int index) {
  return kPcPalette[index & 15];
}

struct PtyTerminal::Vt {
  VTerm* term = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  int master = -1;  // where the terminal's answers to queries go
  bool cursor_visible = true;
  VTermScreenCallbacks callbacks{};

  Vt(int rows, int columns) {
    term = vterm_new(rows, columns);
    vterm_set_utf8(term, 1);
    vterm_output_set_callback(term, &Vt::Answer, this);
    screen = vterm_obtain_screen(term);
    state = vterm_obtain_state(term);
    callbacks.settermprop = &Vt::SetProperty;
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    // A terminal numbers its 16 colours in ANSI order (1 red, 4 blue), the PC
    // the other way round (1 blue, 4 red): load the PC's colours in the
    // terminal's slots, so SGR 31 shows the PC's red as on a real terminal.
    constexpr int kPcIndexOfAnsiSlot[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    VTermColor colour;
    for (int slot = 0; slot < 16; ++slot) {
      const Rgb& rgb = kPcPalette[kPcIndexOfAnsiSlot[slot]];
      vterm_color_rgb(&colour, rgb.r, rgb.g, rgb.b);
      vterm_state_set_palette_color(state, slot, &colour);
    }
    VTermColor fg, bg;
    vterm_color_rgb(&fg, kDefaultForeground.r, kDefaultForeground.g, kDefaultForeground.b);
    vterm_color_rgb(&bg, kDefaultBackground.r, kDefaultBackground.g, kDefaultBackground.b);
    vterm_state_set_default_colors(state, &fg, &bg);
  }
  ~Vt() { vterm_free(term); }

  // libvterm's replies (cursor reports, device attributes) go back to the
  // program, as a real terminal's would.
  static void Answer(const char* bytes, std::size_t length, void* user) {
    auto* self = static_cast<Vt*>(user);
    if (self->master >= 0) WriteAll(self->master, bytes, length);
  }

  static int SetProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE)
      static_cast<Vt*>(user)->cursor_visible = value->boolean;
    return 1;
  }

  Rgb ToRgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
};

PtyTerminal::PtyTerminal(int rows, int columns)
    : vt_(std::make_unique<Vt>(rows, columns)), rows_(rows), columns_(columns) {}

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

void PtyTerminal::SetEightBit() {
  vterm_set_utf8(vt_->term, 0);
  vterm_screen_reset(vt_->screen, 1);  // the mode is taken up at a reset
  eight_bit_ = true;
}

void PtyTerminal::Start(const std::vector<std::string>& argv,
                        const std::map<std::string, std::string>& environment,
                        const std::string& stdin_path) {
  if (argv.empty()) throw std::invalid_argument("PtyTerminal::Start needs a program");
  if (pid_ > 0) throw std::logic_error("PtyTerminal::Start called twice");

  // Everything the child needs is built before the fork: after it, only
  // async-signal-safe calls.
  const std::vector<std::string> env_strings = TerminalEnvironment(environment);
  std::vector<char*> env_pointers;
  for (const auto& entry : env_strings) env_pointers.push_back(const_cast<char*>(entry.c_str()));
  env_pointers.push_back(nullptr);
  std::vector<char*> arg_pointers;
  for (const auto& arg : argv) arg_pointers.push_back(const_cast<char*>(arg.c_str()));
  arg_pointers.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) {
    if (!stdin_path.empty()) {
      const int fd = ::open(stdin_path.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(126);
      if (fd != 0) {
        ::dup2(fd, 0);
        ::close(fd);
      }
    }
    ::execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  pid_ = pid;
  master_ = master;
  vt_->master = master;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

void PtyTerminal::Send(const std::string& bytes) {
  if (master_ < 0) return;
  // Read while writing, so a program that echoes a long input cannot fill
  // both directions of the pty and stall.
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(master_, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT | POLLIN, 0};
      ::poll(&p, 1, 1000);
      Read();
    } else {
      return;
    }
  }
}

void PtyTerminal::Read() {
  if (master_ < 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      unseen_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: nothing more for now; EIO or 0: the slave side is closed.
    if (n == 0 || (n < 0 && errno != EAGAIN)) hung_up_ = true;
    return;
  }
}

void PtyTerminal::Show(std::size_t length) {
  length = std::min(length, unseen_.size() - shown_);
  if (length == 0) return;
  bytes_written_ += length;
  transcript_.append(unseen_, shown_, length);
  // libvterm shows a character cut across two writes as U+FFFD: hold back an
  // unfinished UTF-8 character until the rest of it comes.
  held_utf8_.append(unseen_, shown_, length);
  shown_ += length;
  std::size_t whole = held_utf8_.size();
  for (std::size_t back = 1; !eight_bit_ && back <= 3 && back <= held_utf8_.size(); ++back) {
    const auto byte = static_cast<unsigned char>(held_utf8_[held_utf8_.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length_of_last = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length_of_last > back) whole = held_utf8_.size() - back;
    break;
  }
  vterm_input_write(vt_->term, held_utf8_.data(), whole);
  held_utf8_.erase(0, whole);
  if (shown_ == unseen_.size() || shown_ > (1u << 16)) {
    unseen_.erase(0, shown_);
    shown_ = 0;
  }
}

void PtyTerminal::Pump() {
  Read();
  Show(unseen_.size());
}

bool PtyTerminal::StepUntil(const std::function<bool(PtyTerminal&)>& condition) {
  if (condition(*this)) return true;
  while (shown_ < unseen_.size()) {
    // A program draws a screen in one write, and every screen after the first
    // begins with a control sequence: stepping from Esc to Esc passes by
    // every screen drawn, whatever the reads took in at once.
    std::size_t next = unseen_.find('\x1b', shown_ + 1);
    // A string (DCS, OSC, ...) is shown whole with its terminator: libvterm
    // loses a string cut before its ST.
    if (next != std::string::npos && unseen_[shown_] == '\x1b' && shown_ + 1 < unseen_.size() &&
        std::string_view("P]_^X").find(unseen_[shown_ + 1]) != std::string_view::npos) {
      const std::size_t end = unseen_.find("\x1b\\", shown_ + 2);
      if (end != std::string::npos) next = end + 2 < unseen_.size() ? end + 2 : std::string::npos;
    }
    Show(next == std::string::npos ? unseen_.size() - shown_ : next - shown_);
    if (condition(*this)) return true;
  }
  return false;
}

bool PtyTerminal::WaitFor(const std::function<bool(PtyTerminal&)>& condition,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Read();
    if (StepUntil(condition)) return true;
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    if (master_ < 0 || hung_up_) {
      // Nothing more can arrive on the screen; only the child's end can
      // still change what a condition sees.
      if (pid_ > 0 && !reaped_) {
        // (The terminal is gone: no answer to a query can reach the program.)
        WaitExitReading(std::chrono::milliseconds(left), false);
        Read();
        return StepUntil(condition);
      }
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, left);
    if (p.revents & (POLLHUP | POLLERR)) {
      Read();
      hung_up_ = true;
    }
  }
}

bool PtyTerminal::WaitForText(const std::string& utf8, int row, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&](PtyTerminal& t) {
        if (row > 0) return t.RowText(row).find(utf8) != std::string::npos;
        return t.ScreenText().find(utf8) != std::string::npos;
      },
      timeout);
}

void PtyTerminal::Settle(std::chrono::milliseconds quiet) {
  // A program that never stops writing would keep this going for ever; a
  // minute is far beyond any screen of this program.
  const auto give_up = Clock::now() + std::chrono::minutes(1);
  for (;;) {
    Pump();
    if (master_ < 0 || hung_up_ || Clock::now() >= give_up) return;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(quiet.count()));
    if (ready == 0) return;
    if (p.revents & (POLLHUP | POLLERR)) {
      Pump();
      hung_up_ = true;
      return;
    }
  }
}

TermCell PtyTerminal::Cell(int row, int column) {
  TermCell result;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return result;
  VTermScreenCell cell;
  vterm_screen_get_cell(vt_->screen, VTermPos{row - 1, column - 1}, &cell);
  // 0 is an erased cell; (uint32_t)-1 the right half of a wide character.
  result.ch = (cell.chars[0] == 0 || cell.chars[0] == 0xFFFFFFFFu) ? U' ' : char32_t{cell.chars[0]};
  result.fg = vt_->ToRgb(cell.fg);
  result.bg = vt_->ToRgb(cell.bg);
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  result.reverse = cell.attrs.reverse != 0;
  return result;
}

std::string PtyTerminal::RowText(int row) {
  std::string text;
  for (int column = 1; column <= columns_; ++column) AppendUtf8(text, Cell(row, column).ch);
  return text;
}

std::string PtyTerminal::ScreenText() {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

TermCursor PtyTerminal::Cursor() {
  VTermPos position;
  vterm_state_get_cursorpos(vt_->state, &position);
  return {position.row + 1, position.col + 1, vt_->cursor_visible};
}

void PtyTerminal::Resize(int rows, int columns) {
  Pump();  // what was drawn for the old size lands on the old size
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_->term, rows, columns);
  if (master_ >= 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
}

void PtyTerminal::Signal(int signal_number) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal_number);
}

termios PtyTerminal::Modes() const {
  termios modes{};
  if (master_ >= 0) ::tcgetattr(master_, &modes);
  return modes;
}

void PtyTerminal::CloseMaster() {
  if (master_ < 0) return;
  Pump();
  ::close(master_);
  master_ = -1;
  vt_->master = -1;
}

int PtyTerminal::WaitExit(std::chrono::milliseconds timeout) {
  return WaitExitReading(timeout, true);
}

int PtyTerminal::WaitExitReading(std::chrono::milliseconds timeout, bool show) {
  // Shown as it comes, what the program writes gets the terminal's answers
  // to its queries; not shown, it waits for a wait that steps through it.
  const auto read = [&] { show ? Pump() : Read(); };
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  const auto deadline = Clock::now() + timeout;
  // A pidfd turns the child's end into something poll() can wait on, next to
  // the master whose output must keep being read so the child never blocks.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    read();
    const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      break;
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {(master_ >= 0 && !hung_up_) ? master_ : -1, POLLIN, 0}};
    // Without a pidfd (old kernels) the wait falls back to short poll steps.
    const int step = pidfd >= 0 ? left : std::min(left, 10);
    ::poll(fds, 2, step);
    if (fds[1].revents & (POLLHUP | POLLERR)) {
      read();
      hung_up_ = true;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  if (reaped_) read();
  return reaped_ ? status_ : -1;
}

}  // namespace letrdril::testing
