// WindowSession: the window's parts joined: drawing the changed cells, the
// wait for keys, the linger after the run and the end as a hang-up.
#include "window/window_session.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "console/errors.h"
#include "pixels/text_timing.h"
#include "window/sdl_presenter.h"
#include "window/wayland_presenter.h"
#include "window/window_fullscreen.h"
#include "window/x11_shm_presenter.h"

namespace letrdril {
namespace {

// The console bell: the PC's beep of 1193180 / 1331 Hz, a quarter second.
constexpr int kBellFrequency = 896;
constexpr Instant kBellCycles = kTimerHz / 4;

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool WindowMessages::Interactive() {
  return !session_.options_.keys_from_stdin;
}

WindowSession::WindowSession(const Options& options) : options_(options) {}

std::unique_ptr<WindowSession> WindowSession::Open(const Options& options, std::string* error) {
  std::unique_ptr<WindowSession> session(new WindowSession(options));
  if (!session->Create(error)) return nullptr;
  return session;
}

bool WindowSession::Create(std::string* error) {
  window_ = SdlWindow::Open(options_.square_pixels, error);
  if (!window_) return false;
  x11_ = X11Window::Open(window_->get());
  if (!x11_) wayland_ = WaylandWindow::Open(window_->get());
  connection_ = x11_ ? static_cast<WindowConnection*>(x11_.get()) : wayland_.get();
  wait_ = EventWait::Open(connection_, clock_, error);
  if (!wait_) return false;
  // LETRDRIL_WINDOW_SDL_PRESENT keeps SDL's surface on X11 and Wayland too
  // (for its tests).
  if (!Set("LETRDRIL_WINDOW_SDL_PRESENT")) {
    if (x11_) presenter_ = X11ShmPresenter::Create(*x11_);
    if (wayland_) presenter_ = WaylandPresenter::Create(*wayland_);
  }
  if (!presenter_) presenter_ = std::make_unique<SdlPresenter>(window_->get());
  Layout();
  if (presenter_->width() == 0) {
    const char* why = SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (error) {
      *error = "cannot draw in the window: " +
               (why && *why ? std::string(why)
                            : "no way to show its pixels on the video driver " +
                                  std::string(driver ? driver : "SDL chose"));
    }
    return false;
  }
  layout_changed_ = true;  // the first frame is drawn whole
  SDL_StartTextInput();
  if (options_.keys_from_stdin) {
    stdin_keys_ = std::make_unique<StdinKeys>([this] { wait_->WakeUp(); });
  }
  if (const char* trace = std::getenv("LETRDRIL_WINDOW_TRACE"); trace && *trace) {
    trace_ = std::fopen(trace, "w");
  }
  return true;
}

WindowSession::~WindowSession() {
  stdin_keys_.reset();
  presenter_.reset();
  wait_.reset();
  wayland_.reset();
  x11_.reset();
  window_.reset();
  if (trace_) std::fclose(trace_);
}

void WindowSession::Trace(const char* what, long long value) {
  if (!trace_) return;
  std::fprintf(trace_, "%s %lld %lld\n", what,
               static_cast<long long>(NanosecondsFromCycles(clock_.Now())), value);
  std::fflush(trace_);
}

// --- Drawing ---

void WindowSession::Layout() {
  // The window's pixels, at its size in pixels (new ones after a resize);
  // SDL's window surface from the first time another presenter has none.
  layout_changed_ = false;
  if (!presenter_->Resize() && !dynamic_cast<SdlPresenter*>(presenter_.get())) {
    presenter_ = std::make_unique<SdlPresenter>(window_->get());
    presenter_->Resize();
  }
  placement_ = PlaceScreen(presenter_->width(), presenter_->height(), options_.square_pixels);
  scaler_.Configure(presenter_->width(), presenter_->height(), placement_);
}

void WindowSession::Draw(bool full) {
  if (!have_frame_) return;
  if (layout_changed_) {
    Layout();
    full = true;
  }
  const Instant now = clock_.Now();
  shown_blink_ = !blinking_ || BlinkShown(now);
  shown_cursor_ = !cursor_.visible || CursorShown(now);
  const PixelRect changed = pixels_.Draw({&cells_, cursor_, shown_blink_, shown_cursor_});
  if ((changed.empty() && !full) || presenter_->width() == 0 || Gone()) return;
  int pitch = 0;
  std::uint32_t* target = presenter_->BeginFrame(&pitch);
  if (!target) return;
  // A whole frame is one rectangle; otherwise each run of cells drawn is
  // scaled and presented alone.
  if (full) {
    written_.clear();
    const PixelRect whole = scaler_.Scale(pixels_, changed, target, pitch, true);
    if (!whole.empty()) written_.push_back(whole);
  } else {
    scaler_.ScaleRuns(pixels_, pixels_.drawn_runs(), target, pitch, written_);
  }
  presenter_->EndFrame(written_);
  if (written_.empty()) return;
  ++frames_presented_;
  Trace("present", pixels_.cells_drawn());
}

std::vector<std::uint32_t> WindowSession::ReadBack(int* width, int* height) {
  *width = presenter_->width();
  *height = presenter_->height();
  return presenter_->ReadBack();
}

void WindowSession::Present(const Screen& screen, const CursorView& cursor) {
  cells_ = screen.cells();
  cursor_ = cursor;
  blinking_ = HasBlinkingCells(cells_);
  have_frame_ = true;
  Draw();
}

void WindowSession::Bell() {
  if (!bell_sound_) return;
  const Instant now = clock_.Now();
  bell_sound_->Play({kBellFrequency, now, now + kBellCycles});
}

// --- The stop messages ---

void WindowSession::HandOver(int row, int column) {
  // The stop messages are in the console's cells; the system cursor stays
  // where they left it.
  cursor_ = {true, CursorShape::kUnderline, std::clamp(row, 1, kScreenRows),
             std::clamp(column, 1, kScreenColumns)};
  have_frame_ = true;
  Draw();
}

// --- Keys and events ---

void WindowSession::Queue(const KeyEvent& key) {
  keys_.push_back(key);
  Trace("key", static_cast<int>(key.name) * 256 + key.code);
}

void WindowSession::TakeRepeat() {
  if (const std::optional<KeyEvent> key = translator_.TakeRepeat(clock_.Now())) Queue(*key);
}

void WindowSession::HandleEvent(const SDL_Event& event) {
  const bool take_keys = !lingering_ && !options_.keys_from_stdin;
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_SYSWMEVENT:
      if (x11_ && x11_->Destroyed(event)) close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          close_requested_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          layout_changed_ = true;
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          translator_.StopRepeat();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (lingering_) {
        if (!event.key.repeat) linger_ended_ = true;
        break;
      }
      if (translator_.KeyDown(event.key.keysym, event.key.repeat != 0, clock_.Now(), take_keys)) {
        ToggleFullscreen(window_->get(), x11_.get());
        layout_changed_ = true;
      }
      break;
    case SDL_KEYUP:
      translator_.KeyUp(event.key.keysym);
      break;
    case SDL_TEXTINPUT:
      translator_.Text(event.text.text, clock_.Now(), take_keys);
      break;
    default:
      break;
  }
}

Instant WindowSession::NextWake(Instant deadline, Instant now) const {
  Instant wake = deadline;
  if (have_frame_ && blinking_) wake = std::min(wake, NextPhaseChange(now, kBlinkFramesPerPhase));
  if (have_frame_ && cursor_.visible) {
    wake = std::min(wake, NextPhaseChange(now, kCursorFramesPerPhase));
  }
  if (!lingering_) wake = std::min(wake, translator_.next_repeat());
  return wake;
}

void WindowSession::TakeEvents(bool read) {
  // SDL_PumpEvents reads the connection until it has nothing more; it is
  // called only when there is something to read.
  if (read) SDL_PumpEvents();
  SDL_Event event;
  while (keys_.empty() &&
         SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    HandleEvent(event);
  }
  if (Gone()) close_requested_ = true;
}

void WindowSession::WaitForEvent(Instant deadline) {
  const Instant wake = NextWake(deadline, clock_.Now());
  if (wait_->Wait(wake, deadline)) TakeEvents(true);
  Trace("wake");
}

void WindowSession::AfterEvents() {
  if (close_requested_ && !lingering_) HangUp();
  const Instant now = clock_.Now();
  const bool phase_changed = (blinking_ && BlinkShown(now) != shown_blink_) ||
                             (cursor_.visible && CursorShown(now) != shown_cursor_);
  if (redraw_ || layout_changed_ || phase_changed) {
    Draw(redraw_);
    redraw_ = false;
  }
}

std::optional<KeyEvent> WindowSession::WaitKey(Instant deadline) {
  for (;;) {
    // A SIGINT goes ahead of the keys not yet taken.
    if (EventWait::TakeInterrupt()) {
      Trace("key", static_cast<int>(KeyName::kBreakRequest) * 256);
      return KeyEvent::Named(KeyName::kBreakRequest);
    }
    if (!keys_.empty()) {
      const KeyEvent key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (stdin_keys_) {
      if (const std::optional<KeyEvent> key = stdin_keys_->Take()) {
        keys_.push_back(*key);
        continue;
      }
    }
    // What SDL or the window system already hold (a drawing's round trip may
    // have read events); the connection itself is read only when the wait
    // finds data.
    TakeEvents(EventsQueued());
    TakeRepeat();
    AfterEvents();
    if (!keys_.empty()) continue;
    if (connection_ && connection_->EventsQueued()) continue;  // read while drawing
    if (deadline != kForever && clock_.Now() >= deadline) return std::nullopt;
    WaitForEvent(deadline);
    AfterEvents();
  }
}

std::optional<KeyEvent> WindowSession::WaitLeavingKeys(Instant deadline) {
  for (;;) {
    if (EventWait::TakeInterrupt()) {
      Trace("key", static_cast<int>(KeyName::kBreakRequest) * 256);
      return KeyEvent::Named(KeyName::kBreakRequest);
    }
    TakeEvents(EventsQueued());
    if (clock_.Now() >= deadline) return std::nullopt;
    TakeRepeat();  // a held key repeats into the window's queue
    AfterEvents();
    if (connection_ && connection_->EventsQueued()) continue;  // read while drawing
    WaitForEvent(deadline);
    AfterEvents();
  }
}

void WindowSession::Linger() {
  if (key_wait_ended_) return;
  lingering_ = true;
  translator_.StopRepeat();
  Draw();
  // A key, a close or a SIGINT ends it (the run is over: nothing to break).
  while (!linger_ended_ && !close_requested_ && !EventWait::TakeInterrupt()) {
    TakeEvents(EventsQueued());
    if (linger_ended_ || close_requested_) break;
    AfterEvents();
    if (connection_ && connection_->EventsQueued()) continue;
    WaitForEvent(kForever);
    AfterEvents();
  }
}

[[noreturn]] void WindowSession::HangUp() {
  // The same end as a terminal that hangs up: the program's end turns it
  // into death by SIGHUP. The window goes at once.
  if (window_ && !Gone()) SDL_HideWindow(window_->get());
  throw HangUpStop{};
}

}  // namespace letrdril
