// The console's display and keys in an SDL2 window: the PC colour text
// screen of 720x400 pixels drawn from the 8x16 font, shown at 4:3 (or with
// square pixels), and SDL's key events turned into PC key presses.
//
// The session joins the parts, on one thread: the window (SdlWindow), the
// window system's side of it (X11Window, WaylandWindow), a presenter of the pixels
// (Presenter), the wait (EventWait) and the keys (KeyTranslator). WaitKey
// sleeps in the wait until the nearest of the deadline, the next blink or
// cursor change (only while one is on view) and the next typematic repeat:
// nothing runs, nothing is drawn and the connection is not read while
// nothing changes. Only cells that changed are drawn again, scaled straight
// from the cells into the presenter's pixels. The stop messages are written
// into the window's own screen through console_output(), at the cursor the
// console hands over, the cells keeping their colours. Closing the window,
// or destroying it from outside, ends the process as a hang-up does.
//
// From main:
//   auto session = WindowSession::Open(options, &error);  // nullptr: no display
//   ... TextConsole over *session, session->clock(), session->console_output() ...
//   session->Linger();  // after the stop: the last screen stays until a key or close
//
// With LETRDRIL_WINDOW_TRACE naming a file, each key's arrival ("key"), each
// presented frame ("present", with the cells drawn) and each wake-up of the
// wait ("wake") are written there with the clock in nanoseconds, for the
// benchmarks and tests. With LETRDRIL_WINDOW_SDL_PRESENT set, SDL's window
// surface and present are used on X11 and Wayland as on other drivers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/ports.h"
#include "console/screen.h"
#include "pixels/sharp_scale.h"
#include "pixels/text_pixels.h"
#include "system/monotonic_clock.h"
#include "window/event_wait.h"
#include "window/key_translator.h"
#include "window/presenter.h"
#include "window/sdl_window.h"
#include "window/stdin_keys.h"
#include "window/wayland_window.h"
#include "window/x11_window.h"

union SDL_Event;

namespace letrdril {

class WindowSession;

// The stop messages: the console writes them into its own cells, which the
// window shows, so nothing is written here.
class WindowMessages : public ConsoleOutput {
 public:
  explicit WindowMessages(WindowSession& session) : session_(session) {}
  void Write(std::string_view) override {}
  // The key wait applies when the keys come from the window.
  bool Interactive() override;
  bool ShowsOnScreen() override { return true; }

 private:
  WindowSession& session_;
};

class WindowSession : public Display, public KeyInput {
 public:
  struct Options {
    bool square_pixels = false;    // integer scale of square pixels instead of 4:3
    bool keys_from_stdin = false;  // standard input is a file or a pipe
  };

  // Opens the window (SDL's video only). nullptr with `error` set when no
  // display can be had.
  static std::unique_ptr<WindowSession> Open(const Options& options, std::string* error);
  ~WindowSession() override;
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // Display
  void Present(const Screen& screen, const CursorView& cursor) override;
  // The console bell: a short tone through `bell_sound` (see set_bell_sound).
  void Bell() override;
  void HandOver(int row, int column) override;
  void StopKeyWaitEnded() override { key_wait_ended_ = true; }

  // KeyInput. Closing the window throws HangUpStop, which the program's end
  // turns into death by SIGHUP, as for a terminal that hangs up. While
  // WaitLeavingKeys waits, keys stay in the window's queue and in the reader
  // of standard input.
  std::optional<KeyEvent> WaitKey(Instant deadline) override;
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override;

  ConsoleOutput& console_output() { return messages_; }
  MonotonicClock& clock() { return clock_; }
  void set_bell_sound(SoundSink* sound) { bell_sound_ = sound; }

  // After the stop sequence: the last screen stays until a key goes down in
  // the window, a SIGINT, or the window is closed. Returns at once after the
  // stop's key wait has had its key.
  void Linger();

  // The window's picture as presented (0xRRGGBB per pixel, row after row),
  // and its size in pixels.
  std::vector<std::uint32_t> ReadBack(int* width, int* height);
  // Where the 720x400 screen is shown in the window, in pixels.
  using Placement = ScreenPlacement;
  Placement placement() const { return placement_; }
  int frames_presented() const { return frames_presented_; }
  // The blink and cursor phases of the frame last drawn.
  bool drawn_blink_phase() const { return shown_blink_; }
  bool drawn_cursor_phase() const { return shown_cursor_; }

 private:
  friend class WindowMessages;
  explicit WindowSession(const Options& options);
  bool Create(std::string* error);

  // Draws the changed cells and presents; a full frame when `full`.
  void Draw(bool full = false);
  void Layout();
  void HandleEvent(const SDL_Event& event);
  // Handles the events SDL holds, first reading what the window system has
  // sent when `read` (until a key is queued).
  void TakeEvents(bool read);
  // Whether the connection may hold events not yet handed to SDL.
  bool EventsQueued() const { return !connection_ || connection_->EventsQueued(); }
  // One wait for the window system, a wake-up or the next wake.
  void WaitForEvent(Instant deadline);
  // After events: a close ends the run, a changed size or phase redraws.
  void AfterEvents();
  // The held key's repeat, when due, into the queue.
  void TakeRepeat();
  void Queue(const KeyEvent& key);
  bool Gone() const { return connection_ && connection_->gone(); }
  [[noreturn]] void HangUp();
  Instant NextWake(Instant deadline, Instant now) const;
  void Trace(const char* what, long long value = 0);

  Options options_;
  MonotonicClock clock_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<X11Window> x11_;          // nullptr on other video drivers
  std::unique_ptr<WaylandWindow> wayland_;  // the same
  WindowConnection* connection_ = nullptr;  // x11_ or wayland_, or null (SDL's own wait)
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<EventWait> wait_;
  std::unique_ptr<StdinKeys> stdin_keys_;
  SoundSink* bell_sound_ = nullptr;
  WindowMessages messages_{*this};
  std::FILE* trace_ = nullptr;

  SharpScaler scaler_;
  TextPixels pixels_{ArgbPalette(), TextPixels::Storage::kRows};
  std::vector<PixelRect> written_;  // the output rectangles of the last frame
  ScreenCells cells_{};
  CursorView cursor_;
  bool have_frame_ = false;
  bool blinking_ = false;  // a blinking cell is on the screen
  bool shown_blink_ = true;
  bool shown_cursor_ = true;
  Placement placement_;
  bool layout_changed_ = true;
  int frames_presented_ = 0;

  std::deque<KeyEvent> keys_;
  KeyTranslator translator_{[this](const KeyEvent& key) { Queue(key); }};

  // The stop's key wait had its key (StopKeyWaitEnded): no linger after it.
  bool key_wait_ended_ = false;

  bool close_requested_ = false;
  bool redraw_ = false;  // the window needs the whole picture again
  bool lingering_ = false;
  bool linger_ended_ = false;
};

}  // namespace letrdril
