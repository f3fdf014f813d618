// The keyboard queue: reading keys from the input when the console looks,
// sorting each one into the queue or the request flags as it arrives.
#include "console/keyboard.h"

#include <utility>

namespace letrdril {

void Keyboard::Record(const KeyEvent& key) {
  switch (key.name) {
    case KeyName::kBreakRequest:
      break_requested_ = true;
      return;
    case KeyName::kHoldRequest:
      hold_requested_ = true;
      return;
    case KeyName::kPrintCopyRequest:
      ++print_copy_toggles_;  // and queued: the input takes it as a beep-only key
      break;
    case KeyName::kEndOfInput:
      if (std::exchange(input_ended_, true)) return;
      break;
    default:
      if (IsModifierOnly(key.name)) return;  // a key went down, nothing to read
      break;
  }
  // Only a wait without a deadline reads with the queue full, and what it
  // keeps is never dropped: it waits behind the queue.
  if (full()) {
    overflow_.push_back(key);
  } else {
    queue_.push_back(key);
  }
}

void Keyboard::Collect() {
  while (!full()) {
    const std::optional<KeyEvent> key = input_.WaitKey(clock_.Now());
    if (!key) return;
    Record(*key);
    // Keys pressed after a break or hold wait unread until it is taken up.
    if (key->name == KeyName::kBreakRequest || key->name == KeyName::kHoldRequest) return;
  }
}

std::optional<KeyEvent> Keyboard::AwaitKeyDown(Instant deadline) {
  for (;;) {
    if (full() && deadline != kForever) {
      // Keys wait unread in the input; only a break noted apart from them
      // comes through.
      const std::optional<KeyEvent> request = input_.WaitLeavingKeys(deadline);
      if (request) Record(*request);
      return request;
    }
    const std::optional<KeyEvent> key = input_.WaitKey(deadline);
    if (!key) return std::nullopt;
    Record(*key);
    if (key->name != KeyName::kEndOfInput || deadline == kForever) return key;
  }
}

KeyEvent Keyboard::Take() {
  const KeyEvent key = queue_.front();
  queue_.pop_front();
  if (!overflow_.empty()) {
    queue_.push_back(overflow_.front());
    overflow_.pop_front();
  }
  return key;
}

bool Keyboard::TakeBreakRequest() {
  return std::exchange(break_requested_, false);
}
bool Keyboard::TakeHoldRequest() {
  return std::exchange(hold_requested_, false);
}
bool Keyboard::TakePrintCopyToggle() {
  return std::exchange(print_copy_toggles_, 0) % 2 != 0;
}

}  // namespace letrdril
