// The test stand-ins of fakes.h.
#include "fakes.h"

#include <algorithm>

namespace letrdril::testing {

// The earliest instant a new key may arrive. Scheduling no key before it keeps events_ in time
// order, so the waits need to look only at the front.
Instant ScriptedKeys::LastTime() const {
  return events_.empty() ? clock_.now : std::max(events_.back().at, clock_.now);
}

void ScriptedKeys::Type(const std::string& cp437) {
  for (unsigned char c : cp437) Press(KeyEvent::Character(c));
}

void ScriptedKeys::Press(const KeyEvent& key) {
  events_.push_back({LastTime(), key});
}

void ScriptedKeys::PressAt(Instant at, const KeyEvent& key) {
  // With the last key due at 1500, a key asked for at 1200 arrives at 1500, behind it.
  events_.push_back({std::max(at, LastTime()), key});
}

void ScriptedKeys::EndInput() {
  Press(KeyEvent::Named(KeyName::kEndOfInput));
}

std::optional<KeyEvent> ScriptedKeys::WaitKey(Instant deadline) {
  // A signal's break goes ahead of the keys that have arrived but are unread.
  if (!signal_breaks_.empty() && signal_breaks_.front() <= std::max(deadline, clock_.now) &&
      (events_.empty() || signal_breaks_.front() <= std::max(events_.front().at, clock_.now))) {
    // Passing the break's own instant as the deadline makes sure that the call finds it due and
    // returns it.
    return WaitLeavingKeys(signal_breaks_.front());
  }
  // Taking the later of deadline and clock lets a wait whose deadline has passed still return a
  // key that has already arrived.
  if (!events_.empty() && events_.front().at <= std::max(deadline, clock_.now)) {
    const Scheduled next = events_.front();
    events_.pop_front();
    clock_.now = std::max(clock_.now, next.at);
    return next.key;
  }
  // Nothing scheduled could end a wait without a limit, so it throws instead of hanging the test.
  if (deadline == kForever) throw ScriptExhausted();
  clock_.now = std::max(clock_.now, deadline);
  return std::nullopt;
}

// Keys stay queued even when the clock passes their arrival; a later WaitKey returns them without
// turning the clock back.
std::optional<KeyEvent> ScriptedKeys::WaitLeavingKeys(Instant deadline) {
  if (!signal_breaks_.empty() && signal_breaks_.front() <= std::max(deadline, clock_.now)) {
    clock_.now = std::max(clock_.now, signal_breaks_.front());
    signal_breaks_.pop_front();
    return KeyEvent::Named(KeyName::kBreakRequest);
  }
  if (deadline == kForever) throw ScriptExhausted();
  clock_.now = std::max(clock_.now, deadline);
  return std::nullopt;
}

ConsoleRig::ConsoleRig()
    : console(std::make_unique<TextConsole>(
          ConsolePorts{display, keys, clock, sound, output, &printer})) {
  display.clock = &clock;
}

std::string RowText(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    text += static_cast<char>(screen.cell(row, c).code);
  }
  return text;
}

std::string ScreenDump(const Screen& screen) {
  std::string dump;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string line = RowText(screen, r);
    for (char& c : line) {
      const auto code = static_cast<unsigned char>(c);
      // Codes outside printable ASCII would garble a failure message; only the solid block, 219,
      // keeps a mark of its own.
      if (code < 32 || code > 126) c = code == 219 ? '#' : '?';
    }
    dump += line + "|\n";
  }
  return dump;
}

}  // namespace letrdril::testing
