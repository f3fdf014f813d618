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
    // The key is looked at before it is recorded: the one that ends the hold
    // is discarded whole, so a Ctrl-PrtSc that ends it switches nothing.
    const std::optional<KeyEvent> key = keyboard_.ReadUnsorted();
    if (!key) return;
    switch (key->name) {
      case KeyName::kBreakRequest:
        BreakStop();
      case KeyName::kHoldRequest:  // Ctrl-NumLock again: still holding
        continue;
      case KeyName::kEndOfInput:
        // Nothing can come after it: the hold ends and the end stays for
        // the input that meets it.
        keyboard_.Record(*key);
        return;
      default:
        break;
    }
    if (!KeepsHolding(key->name)) return;  // the key that ends the hold is discarded
    keyboard_.Record(*key);                // Ins stays queued for the input
  }
}

}  // namespace letrdril
