// TerminalSession: the Display and KeyInput of the console on a terminal.
#include "terminal/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/file_keys.h"

namespace letrdril {
namespace {

constexpr Instant kEscapeTimeoutCycles = kEscapeTimeoutMs * kTimerHz / 1000;

// The shorter of two timeouts, where -1 means none.
std::int64_t ShorterTimeout(std::int64_t a, std::int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string* error) {
  auto terminal = Terminal::Open(error);
  if (!terminal) return nullptr;
  const ColourMode mode = ColourModeFor(std::getenv("TERM"), std::getenv("COLORTERM"));
  std::unique_ptr<TerminalSession> session(new TerminalSession(std::move(terminal), mode));
  // Asked only when the answer comes back on the keys we read; never waited for.
  if (session->terminal_->input_is_terminal()) session->Write(std::string(kKittyQuery));
  return session;
}

TerminalSession::TerminalSession(std::unique_ptr<Terminal> terminal, ColourMode mode)
    : terminal_(std::move(terminal)),
      renderer_(mode, TerminalErasesInBackground(std::getenv("TERM"), std::getenv("TMUX"))) {
  size_ = terminal_->Size();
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
  return (now / kBlinkHalfPeriodCycles) % 2 == 0;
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
  blink_matters_ = BlinkMatters(cells_);
  blink_frozen_ = false;
  have_frame_ = true;
  Draw();
}

void TerminalSession::Bell() {
  Write("\a");
}

void TerminalSession::HandOver(int row, int column) {
  blink_frozen_ = true;  // drawing after this would move the cursor the messages need
  Draw();
  out_.clear();
  renderer_.HandOver(row, column, size_, out_);
  Write(out_);
}

void TerminalSession::ReadSignals() {
  const SignalsSeen seen = terminal_->TakeSignals();
  if (seen.hang_up) terminal_->EndAsHangup(true);
  if (seen.interrupt) break_noted_ = true;
  if (seen.resume) {
    // Back from a stop: our modes again, and the whole screen, which the
    // shell may have written over.
    terminal_->Retake();
    if (kitty_enabled_) {
      Write(std::string(kKittyEnable));
      terminal_->NoteKittyPushed();
    }
  }
  if (seen.resume || seen.resize) {
    size_ = terminal_->Size();
    renderer_.Invalidate();
    Draw();
  }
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
  } else {
    // End of the keys: a terminal gone, or a file or pipe run out.
    if (terminal_->input_is_terminal()) terminal_->EndAsHangup();
    decoder_.Timeout(decoded_);
    decoded_.push_back(KeyEvent::Named(KeyName::kEndOfInput));
    input_ended_ = true;
  }
  keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
}

void TerminalSession::EnableKittyOnceAnswered() {
  if (kitty_enabled_ || !decoder_.kitty_answered()) return;
  kitty_enabled_ = true;
  Write(std::string(kKittyEnable));
  terminal_->NoteKittyPushed();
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
      const Instant now = clock_.Now();
      const Instant next_change = (now / kBlinkHalfPeriodCycles + 1) * kBlinkHalfPeriodCycles;
      timeout = ShorterTimeout(timeout, clock_.NanosecondsUntil(next_change));
    }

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
        terminal_->EndAsHangup();
      }
    }
    if (decoder_.pending() && clock_.Now() >= escape_deadline_) {
      decoded_.clear();
      decoder_.Timeout(decoded_);
      keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
    }
    EnableKittyOnceAnswered();
    if (BlinkActive() && BlinkPhase(clock_.Now()) != shown_phase_) Draw();
    if (expired) return;
  }
}

}  // namespace letrdril
