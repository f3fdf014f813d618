// STUB: replaced by the keyboard queue implementation.
#include "console/keyboard.h"

#include <utility>

namespace letrdril {
void Keyboard::Collect() {}
std::optional<KeyEvent> Keyboard::AwaitKeyDown(Instant deadline) {
  auto key = input_.WaitKey(deadline);
  if (key) Record(*key);
  (void)clock_;
  return key;
}
KeyEvent Keyboard::Take() {
  KeyEvent k = queue_.front();
  queue_.pop_front();
  return k;
}
bool Keyboard::TakeBreakRequest() { return std::exchange(break_requested_, false); }
bool Keyboard::TakeHoldRequest() { return std::exchange(hold_requested_, false); }
bool Keyboard::TakePrintCopyToggle() { return false; }
void Keyboard::Record(const KeyEvent& key) { queue_.push_back(key); }
}  // namespace letrdril
