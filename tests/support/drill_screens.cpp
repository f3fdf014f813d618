// A drill run in-process, its screens kept at every input.
#include "drill_screens.h"

#include <deque>

#include "fakes.h"
#include "flow/drill.h"

namespace letrdril::testing {
namespace {

// Types each line once the input waits with nothing queued, keeping the
// screen as it stands then.
class LinePlayer : public KeyInput {
 public:
  LinePlayer(VirtualClock& clock, const std::vector<std::string>& lines, DrillScreens& screens)
      : clock_(clock), lines_(lines.begin(), lines.end()), screens_(screens) {}
  void set_console(TextConsole* console) { console_ = console; }

  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    if (typing_.empty() && deadline == kForever) {
      if (lines_.empty()) throw ScriptExhausted();
      const Screen& screen = console_->screen();
      screens_.at_inputs.push_back(
          {screen.cells(),
           {true, console_->insert_mode() ? CursorShape::kHalfBlock : CursorShape::kUnderline,
            screen.row(), std::min(screen.column(), kScreenColumns)}});
      typing_ = lines_.front() + "\r";
      lines_.pop_front();
    }
    if (typing_.empty()) {
      clock_.now = std::max(clock_.now, deadline);
      return std::nullopt;
    }
    const auto c = static_cast<std::uint8_t>(typing_.front());
    typing_.erase(0, 1);
    return KeyEvent::Character(c);
  }

  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override {
    clock_.now = std::max(clock_.now, deadline);
    return std::nullopt;
  }

 private:
  VirtualClock& clock_;
  std::deque<std::string> lines_;
  DrillScreens& screens_;
  TextConsole* console_ = nullptr;
  std::string typing_;
};

}  // namespace

DrillScreens ScreensOfRun(const std::vector<std::string>& lines) {
  DrillScreens screens;
  VirtualClock clock;
  LinePlayer player(clock, lines, screens);
  RecordingDisplay display;
  RecordingSound sound;
  RecordingOutput output;
  TextConsole console(ConsolePorts{display, player, clock, sound, output, nullptr});
  player.set_console(&console);
  RunState state;
  try {
    screens.exit_code = RunProgram(console, state);
  } catch (const ScriptExhausted&) {
    // The lines ran out: the screens up to the input that waits for more.
  }
  screens.last = {console.screen().cells(),
                  {true, CursorShape::kUnderline, console.screen().row(),
                   std::min(console.screen().column(), kScreenColumns)}};
  return screens;
}

}  // namespace letrdril::testing
