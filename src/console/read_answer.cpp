// ReadAnswer: the input mark, the line editing with its waiting, the item
// parser, and "Redo from start" for a refused line.
#include <string_view>

#include "console/answer_parser.h"
#include "console/echo_copy.h"
#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/text_console.h"

namespace letrdril {

// One call of ReadAnswer, with the console's private steps at hand.
class ReadAnswerSession {
 public:
  ReadAnswerSession(TextConsole& console, const void* resume_address)
      : console_(console),
        screen_(console.screen_),
        keyboard_(console.keyboard_),
        resume_address_(resume_address) {}

  void Run(Text& target) {
    for (;;) {
      screen_.DrawText("? ");
      const Text line = EditLine();
      const ParsedAnswer answer = ParseAnswer(line);
      if (answer.accepted) {
        target = answer.value;
        return;
      }
      screen_.LineEnd();
      screen_.DrawText("Redo from start");
      screen_.LineEnd();
    }
  }

 private:
  // Edits a line from the cursor until Enter; the model cursor stays at the
  // edit position.
  Text EditLine() {
    LineEditor editor;
    LineEcho echo(screen_);
    EchoCopy copy;
    console_.insert_mode_ = false;
    echo.Show(editor.line(), editor.position());
    CopyEcho(copy, editor.line());
    for (;;) {
      if (keyboard_.empty()) {
        // A request is taken up only once the keys before it have been used.
        if (keyboard_.any_request()) {
          console_.TakeUpRequests(WaitingCursor(echo, editor));
          CopyEcho(copy, editor.line());
          continue;
        }
        keyboard_.Collect();
      }
      if (keyboard_.empty()) {
        console_.Present(WaitingCursor(echo, editor));
        keyboard_.AwaitKeyDown(kForever);
        keyboard_.Collect();  // what arrived with it goes in the same batch
        continue;
      }
      // Every key already queued is applied before the screen is shown again.
      while (!keyboard_.empty()) {
        const LineStep step = ApplyNext(editor);
        console_.insert_mode_ = editor.insert_mode();
        echo.Show(editor.line(), editor.position());
        CopyEcho(copy, editor.line());
        if (step.beep) console_.Bell();
        switch (step.signal) {
          case LineSignal::kNone:
            break;
          case LineSignal::kEnter:
            return editor.line();
          case LineSignal::kBreak:
            console_.BreakStop();
          case LineSignal::kToggleKeyLabels:
            console_.ToggleKeyLabels();
            break;
          case LineSignal::kEndOfInput:
            console_.ErrorStop(ErrorMessage(kInputPastEnd), resume_address_);
        }
      }
    }
  }

  // Takes the next key, or the run of typed characters at the front of the
  // queue (up to 16), which go in together.
  LineStep ApplyNext(LineEditor& editor) {
    Text group;
    while (group.size() < kTypedGroupLimit && group.size() < keyboard_.size() &&
           ActionForKey(keyboard_.Peek(group.size())) == LineAction::kType) {
      group += static_cast<char>(keyboard_.Peek(group.size()).code);
    }
    if (group.empty()) return editor.Feed(keyboard_.Take());
    for (std::size_t i = 0; i < group.size(); ++i) keyboard_.Take();
    return editor.Type(group);
  }

  // The cursor shown while the input waits for a key: where the next
  // character goes, its shape by the insert mode.
  static CursorView WaitingCursor(LineEcho& echo, const LineEditor& editor) {
    const ScreenPosition at = echo.PositionOf(editor.position());
    return {true, editor.insert_mode() ? CursorShape::kHalfBlock : CursorShape::kUnderline, at.row,
            at.column};
  }

  // The echo goes to the printer copy as it is shown, from the moment the
  // copy is switched on (at a waiting point, possibly mid-line).
  void CopyEcho(EchoCopy& copy, const Text& line) {
    if (!console_.printer_copy_on_ || !console_.ports_.printer) {
      copy.Stop();
      return;
    }
    if (!copy.started()) copy.Start(line.size());
    const std::string bytes = copy.Follow(line);
    if (!bytes.empty()) console_.ports_.printer->Write(bytes);
  }

  TextConsole& console_;
  Screen& screen_;
  Keyboard& keyboard_;
  const void* resume_address_;
};

void TextConsole::ReadAnswer(Text& target) {
  ReadAnswerSession(*this, LETRDRIL_RESUME_ADDRESS()).Run(target);
}

}  // namespace letrdril
