// Taking up the requests at a waiting point: break, hold and the printer copy.
#include "console/text_console.h"

namespace letrdril {
namespace {

// Keys that do not end a hold: the shift keys, the locks and Ins.
constexpr bool KeepsHolding(KeyName name) {
  return IsModifierOnly(name) || name == KeyName::kInsert;
}

}  // namespace

void TextConsole::TakeUpRequests(const CursorView& cursor) {
  if (keyboard_.TakeBreakRequest()) BreakStop();
  if (keyboard_.TakeHoldRequest()) Hold(cursor);
  if (keyboard_.TakePrintCopyToggle()) printer_copy_on_ = !printer_copy_on_;
}

void TextConsole::Hold(const CursorView& cursor) {
  // What was drawn since the last wait shows while the program holds (a hold
  // recorded in a pause is taken up at the next input, over its new screen).
  Present(cursor);
  for (;;) {
    const std::size_t queued = keyboard_.size();
    const std::optional<KeyEvent> key = keyboard_.AwaitKeyDown(kForever);
    if (keyboard_.TakeBreakRequest()) BreakStop();
    // Nothing can come after the end of input: the hold ends and the end
    // stays queued for the input that meets it.
    if (!key || key->name == KeyName::kEndOfInput) return;
    if (KeepsHolding(key->name)) continue;  // Ins stays queued for the input
    if (key->name == KeyName::kHoldRequest) {
      keyboard_.TakeHoldRequest();  // Ctrl-NumLock again: still holding
      continue;
    }
    if (keyboard_.size() > queued)
      keyboard_.DropNewest();  // the key that ends the hold is discarded
    return;
  }
}

}  // namespace letrdril
