// TextConsole: the PC the drill runs on, as one set of steps. The screen
// steps, the keyboard line input, the speaker and the clock, and the three
// stops. It holds the PC's rules and nothing of Linux: it reaches the machine
// only through the ports of ports.h, so a test runs it over a recording
// display, scripted keys and a virtual clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "console/errors.h"
#include "console/keyboard.h"
#include "console/ports.h"
#include "console/screen.h"
#include "console/text.h"

namespace letrdril {

struct ConsolePorts {
  Display& display;
  KeyInput& keys;
  Clock& clock;
  SoundSink& sound;
  ConsoleOutput& output;
  Printer* printer = nullptr;  // the printer copy's destination; nullptr discards it
};

class TextConsole : private ScreenObserver {
 public:
  explicit TextConsole(const ConsolePorts& ports);
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  // --- Screen output (text_console.cpp) ---
  void SetTextScreen(int mode);
  void SetColour(int foreground);
  void SetColour(int foreground, int background);
  void ClearScreen();
  void Locate(int row, int column);
  void PrintText(const Text& text);
  void PrintLine(const Text& text);

  // --- Line input (read_answer.cpp) ---
  void ReadAnswer(Text& target);

  // --- Speaker and clock (speaker.cpp, pause.cpp) ---
  void Tone(int frequency, float duration);
  void PauseSeconds(std::int32_t seconds);

  // --- Stops (stops.cpp). Each writes its message and throws ProgramStop. ---
  [[noreturn]] void EndProgram();
  [[noreturn]] void BreakStop();
  [[noreturn]] void ErrorStop(std::string_view message, const void* resume_address);
  // ErrorStop for a ConsoleError raised by a step.
  [[noreturn]] void ErrorStop(const ConsoleError& error);
  // The one stop sequence, after any stop; returns once the screen is left
  // as drawn and the cursor placed (the terminal is given back by its owner).
  void FinishStop(const ProgramStop& stop);

  // --- State, for the layers above and for tests ---
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  bool key_labels_on() const { return key_labels_on_; }
  bool insert_mode() const { return insert_mode_; }
  bool printer_copy_on() const { return printer_copy_on_; }
  Clock& clock() { return ports_.clock; }

  // Shows the screen model, with the cursor as given (hidden by default).
  void Present(const CursorView& cursor = {});

  // At a waiting point: acts on the requests recorded so far. Break ends the
  // program through BreakStop; hold shows the screen with `cursor` (what the
  // waiting point shows) and waits for a key; the printer copy toggles.
  // (keyboard_requests.cpp)
  void TakeUpRequests(const CursorView& cursor = {});

  // Switches the key-label row on or off (Ctrl-T at the input).
  void ToggleKeyLabels();

 private:
  // ScreenObserver: the printer copy.
  void Drawn(std::uint8_t code) override;
  void LineEnded() override;
  // The bell of code 7: once the queued tones have ended, the display's bell.
  void Bell();

  void DrawKeyLabels();
  // The start of every stop: the key labels go off.
  void BeginStop();
  // The screen shown as it stands and the real cursor put at the model's
  // cursor, for the end.
  void HandOverAtCursor();
  // A stop message, written as the console output writes: onto the screen
  // (each character keeping its cell's colours) or to the output elsewhere,
  // and to the printer copy when it is on.
  void WriteConsoleOutput(std::string_view text);
  // Holds until a key other than the shift and lock keys goes down; that key
  // is discarded. The screen is shown first, with `cursor`.
  void Hold(const CursorView& cursor);
  // The speaker's queue: drops the tones that have ended by `now`.
  void ForgetEndedTones(Instant now);
  // Waits until the queued tones have ended (for the bell of code 7).
  void WaitForTonesToEnd();

  ConsolePorts ports_;
  Screen screen_;
  Keyboard keyboard_;
  bool key_labels_on_ = false;
  bool insert_mode_ = false;
  bool printer_copy_on_ = false;
  std::deque<ToneRecord> tones_;  // sounding and waiting, in order

  friend class ReadAnswerSession;
};

}  // namespace letrdril
