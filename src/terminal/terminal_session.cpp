// TerminalSession: the Display and KeyInput of the console on a terminal.
#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/file_keys.h"
#include "console/blink.h"
#include "terminal/terminal_probe.h"

namespace letrdril {
namespace {

constexpr Instant kEscapeTimeoutCycles = kEscapeTimeoutMs * kTimerHz / 1000;

// The shorter of two timeouts, where -1 means none.
std::int64_t ShorterTimeout(std::int64_t a, std::int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// How long the start waits for the charset probe's answer (only where the
// locale does not say UTF-8); a terminal answers within milliseconds.
constexpr Instant kCharsetAnswerCycles = kTimerHz / 2;

const char* Environment(const char* name) {
  return std::getenv(name);
}

}  // namespace

bool HasTerminal() {
  if (isatty(0) || isatty(1)) return true;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string* error) {
  const char* term = std::getenv("TERM");
  if (!TerminalAddressesCursor(term) && HasTerminal()) {
    if (error) {
      *error = std::string("this terminal (TERM=") + (term ? term : "") +
               ") cannot move its cursor; letrdril needs a full-screen terminal such as "
               "xterm, or a window (--window)";
    }
    return nullptr;
  }
  auto terminal = Terminal::Open(error);
  if (!terminal) return nullptr;
  const ColourMode mode = ColourModeFor(term, std::getenv("COLORTERM"),
                                        IsMultiplexerTerm(term) ? TerminfoColours(term) : -1);
  std::unique_ptr<TerminalSession> session(new TerminalSession(std::move(terminal), mode));
  TerminalSession& self = *session;
  const Charset locale = CharsetOfCodeset(LocaleCodeset());
  // Asked only when the answers come back on the keys we read; only the
  // charset probe is waited for, and only where the locale is not UTF-8.
  if (self.terminal_->input_is_terminal()) {
    self.Write(StartQueries(locale != Charset::kUtf8));
    self.terminal_->NoteAltPrefixTaken(true);  // until the answer says otherwise
    self.inside_tmux_ = InsideTmux(Environment);
    if (self.inside_tmux_) self.terminal_->TakeOuterAltPrefix();
    if (locale != Charset::kUtf8) {
      self.AwaitCharsetAnswer(self.terminal_->input_fd(), self.decoder_, true);
    }
  } else {
    // No answers can be read: the locale decides, and the cursor style is
    // changed only where DECSCUSR 0 gives the user's own back.
    TerminalAnswers none;
    none.attributes = true;
    const CursorStyleChoice cursor = ChooseCursorStyle(none, Environment);
    self.renderer_.set_cursor_shapes(cursor.may_change);
    self.terminal_->NoteCursorStyle(cursor.restore);
    self.cursor_decided_ = self.alt_decided_ = true;
  }
  TerminalAnswers charset_answers = self.decoder_.answers();
  if (!self.terminal_->input_is_terminal() && locale != Charset::kUtf8 && self.has_screen()) {
    // The keys come from a file: the screen's terminal is asked and read once.
    KeyDecoder screen_answers;
    self.Write(CharsetQuery());
    self.AwaitCharsetAnswer(self.terminal_->screen_fd(), screen_answers, false);
    charset_answers = screen_answers.answers();
  }
  const Charset charset = ChooseCharset(locale, charset_answers);
  self.renderer_.set_charset(charset);
  if (charset != Charset::kUtf8) self.terminal_->NoteLineGraphics();
  self.decoder_.set_charset(charset);
  self.UseAnswers();
  return session;
}

TerminalSession::TerminalSession(std::unique_ptr<Terminal> terminal, ColourMode mode)
    : terminal_(std::move(terminal)),
      renderer_(mode, TerminalErasesInBackground(std::getenv("TERM"), std::getenv("TMUX"))) {
  size_ = terminal_->Size();
  renderer_.set_cursor_shapes(false);  // until the terminal says what to give back
}

void TerminalSession::AwaitCharsetAnswer(int fd, KeyDecoder& decoder, bool keep_keys) {
  const Instant deadline = clock_.Now() + kCharsetAnswerCycles;
  while (decoder.answers().position_row == 0 && !decoder.attributes_answered()) {
    if (clock_.Now() >= deadline) return;
    pollfd ready = {fd, POLLIN, 0};
    const timespec wait = TimespecFromNanoseconds(clock_.NanosecondsUntil(deadline));
    if (ppoll(&ready, 1, &wait, nullptr) <= 0) continue;
    if ((ready.revents & POLLIN) == 0) return;  // a hang-up is met again by the key wait
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return;
    decoded_.clear();
    decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded_);
    if (keep_keys) keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  }
}

void TerminalSession::UseAnswers() {
  const TerminalAnswers& answers = decoder_.answers();
  if (!cursor_decided_) {
    const CursorStyleChoice cursor = ChooseCursorStyle(answers, Environment);
    if (cursor.decided) {
      cursor_decided_ = true;
      terminal_->NoteCursorStyle(cursor.restore);
      renderer_.set_cursor_shapes(cursor.may_change);
      if (cursor.may_change) Draw();
    }
  }
  if (!alt_decided_ && (answers.alt_sends_escape >= 0 || answers.attributes)) {
    alt_decided_ = true;
    terminal_->NoteAltPrefixTaken(AltPrefixToGiveBack(answers));
    decoder_.set_eighth_bit_alt(AltSetsEighthBit(answers));
  }
}

std::string TerminalSession::MultiplexerNote() const {
  if (!inside_tmux_ || request_key_seen_) return "";
  return std::string(kTmuxNote);
}

void TerminalSession::ConsoleText(std::string_view text) {
  stop_text_.append(text);
  renderer_.set_stop_text(stop_text_);
}

TerminalSession::~TerminalSession() {
  Close();
}

void TerminalSession::Restore() {
  terminal_->Restore();
}
void TerminalSession::Close() {
  terminal_->Close();
}

void TerminalSession::Write(const std::string& bytes) {
  if (bytes.empty() || !has_screen()) return;
  if (terminal_->Write(bytes)) bytes_written_ += bytes.size();
}

bool TerminalSession::BlinkPhase(Instant now) const {
  if (!BlinkActive()) return true;
  return BlinkShown(now);
}

void TerminalSession::Draw() {
  if (!have_frame_ || !has_screen()) return;
  shown_phase_ = BlinkPhase(clock_.Now());
  out_.clear();
  renderer_.Render({&cells_, cursor_, focus_row_, shown_phase_}, size_, out_);
  Write(out_);
}

void TerminalSession::Present(const Screen& screen, const CursorView& cursor) {
  cells_ = screen.cells();
  cursor_ = cursor;
  focus_row_ = cursor.visible ? cursor.row : std::clamp(screen.row(), 1, kScreenRows);
  blink_matters_ = HasBlinkingCells(cells_);
  blink_frozen_ = false;
  have_frame_ = true;
  Draw();
}

void TerminalSession::Bell() {
  Write("\a");
}

void TerminalSession::HandOver(int row, int column) {
  RepaintIfDue(true);    // the last screen at the size the terminal has now
  blink_frozen_ = true;  // drawing after this would move the cursor the messages need
  Draw();
  out_.clear();
  renderer_.HandOver(row, column, size_, out_);
  Write(out_);
}

void TerminalSession::HandOverBelow() {
  HandOver(kScreenRows, kScreenColumns);
  // The size notice already leaves the shell a line of its own.
  if (has_screen() && !renderer_.notice_shown()) Write("\r\n");
}

void TerminalSession::ReadSignals() {
  const SignalsSeen seen = terminal_->TakeSignals();
  if (seen.hang_up) terminal_->HangUp(true);
  if (seen.interrupt) break_noted_ = true;
  if (seen.resume) {
    // Back from a stop: our modes again, and the whole screen, which the
    // shell may have written over.
    terminal_->Retake();
    if (kitty_enabled_) {
      terminal_->NoteKittyPushed();  // before the push: see EnableKittyOnceAnswered
      Write(std::string(kKittyEnable));
    }
  }
  if (seen.resume || seen.resize) {
    repaint_due_ = true;
    RepaintIfDue();
  }
}

// A storm of resizes (a window dragged, or signals sent in a loop) wakes the
// program for each; repainting for each would write megabytes. So a repaint
// comes at most once a display frame of the PC's (70 Hz), and always for the
// last size.
void TerminalSession::RepaintIfDue(bool now_anyway) {
  constexpr Instant kRepaintSpacing = kTimerHz / 70;
  if (!repaint_due_) return;
  const Instant now = clock_.Now();
  if (!now_anyway && now < next_repaint_) return;
  repaint_due_ = false;
  next_repaint_ = now + kRepaintSpacing;
  size_ = terminal_->Size();
  renderer_.Invalidate();
  Draw();
}

void TerminalSession::ReadInput() {
  char bytes[4096];
  // The terminal is read through a description that does not block, so a
  // read after poll() never waits, even when a stop signal flushed the input
  // in between.
  const ssize_t n = read(terminal_->input_fd(), bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  decoded_.clear();
  if (n > 0 && !terminal_->input_is_terminal()) {
    // A file or pipe holds no terminal's sequences: one key per byte.
    AppendFileKeys(std::string_view(bytes, static_cast<std::size_t>(n)), decoded_);
  } else if (n > 0) {
    escape_deadline_ = clock_.Now() + kEscapeTimeoutCycles;
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), decoded_);
    for (const KeyEvent& key : decoded_) {
      if (key.name == KeyName::kBreakRequest || key.name == KeyName::kHoldRequest ||
          key.name == KeyName::kPrintCopyRequest) {
        request_key_seen_ = true;
      }
    }
  } else {
    // End of the keys: a terminal gone, or a file or pipe run out.
    if (terminal_->input_is_terminal()) terminal_->HangUp();
    decoder_.Timeout(decoded_);
    decoded_.push_back(KeyEvent::Named(KeyName::kEndOfInput));
    input_ended_ = true;
  }
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

void TerminalSession::EnableKittyOnceAnswered() {
  if (kitty_enabled_ || !decoder_.kitty_answered()) return;
  kitty_enabled_ = true;
  // Noted before it is pushed: a signal that ends the process in between
  // then still pops it, where noting it after could leave the terminal in
  // the protocol (a pop with nothing pushed leaves the flags at none).
  terminal_->NoteKittyPushed();
  Write(std::string(kKittyEnable));
}

std::optional<KeyEvent> TerminalSession::WaitKey(Instant deadline) {
  Wait(deadline, true);
  if (std::exchange(break_noted_, false)) return KeyEvent::Named(KeyName::kBreakRequest);
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<KeyEvent> TerminalSession::WaitLeavingKeys(Instant deadline) {
  Wait(deadline, false);
  if (std::exchange(break_noted_, false)) return KeyEvent::Named(KeyName::kBreakRequest);
  return std::nullopt;
}

void TerminalSession::Wait(Instant deadline, bool take_keys) {
  for (;;) {
    if (break_noted_ || (take_keys && !keys_.empty())) return;
    const bool expired = deadline != kForever && clock_.Now() >= deadline;
    // Nanoseconds, so a pause ends on its clock tick and not up to a
    // millisecond after it.
    const std::int64_t until_deadline = expired ? 0 : clock_.NanosecondsUntil(deadline);
    std::int64_t timeout = until_deadline;
    if (decoder_.pending())
      timeout = ShorterTimeout(timeout, clock_.NanosecondsUntil(escape_deadline_));
    if (BlinkActive()) {
      const Instant next_change = NextBlinkChange(clock_.Now());
      timeout = ShorterTimeout(timeout, clock_.NanosecondsUntil(next_change));
    }
    if (repaint_due_) timeout = ShorterTimeout(timeout, clock_.NanosecondsUntil(next_repaint_));

    pollfd fds[3] = {};
    int count = 0;
    fds[count++] = {terminal_->wake_fd(), POLLIN, 0};
    // Keys left unread stay in the terminal or the pipe.
    const bool read_keys = take_keys && !input_ended_;
    const int input_slot = read_keys ? count : -1;
    if (read_keys) fds[count++] = {terminal_->input_fd(), POLLIN, 0};
    // Keys from elsewhere, or none read now: watch the screen's terminal for
    // a hang-up alone.
    const bool watch_screen = has_screen() && (!terminal_->input_is_terminal() || !read_keys);
    const int screen_slot = watch_screen ? count : -1;
    if (screen_slot >= 0) fds[count++] = {terminal_->screen_fd(), 0, 0};

    // A pause or a tone must end on its deadline, so that wait allows for the
    // kernel's poll slack; the blink and the Esc timeout may be a little late
    // and cost one wake-up each.
    if (timeout == until_deadline) timeout = ShortenedForPollSlack(timeout);
    const timespec wait = TimespecFromNanoseconds(timeout < 0 ? 0 : timeout);
    const int ready =
        ppoll(fds, static_cast<nfds_t>(count), timeout < 0 ? nullptr : &wait, nullptr);
    if (ready > 0) {
      if (fds[0].revents & POLLIN) ReadSignals();
      if (input_slot >= 0 && (fds[input_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
        ReadInput();
      }
      if (screen_slot >= 0 && (fds[screen_slot].revents & (POLLHUP | POLLERR))) {
        terminal_->HangUp();
      }
    }
    if (decoder_.pending() && clock_.Now() >= escape_deadline_) {
      decoded_.clear();
      decoder_.Timeout(decoded_);
      keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
    }
    EnableKittyOnceAnswered();
    UseAnswers();
    RepaintIfDue();
    if (BlinkActive() && BlinkPhase(clock_.Now()) != shown_phase_) Draw();
    if (expired) return;
  }
}

}  // namespace letrdril
