// WindowSession: the SDL window, its drawing and scaling, its keys, and the
// stop messages written into its screen.
#include "window/window_session.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "common/text_keys.h"
#include "flow/hang_up_hooks.h"
#include "font/font8x16.h"
#include "pixels/text_timing.h"
#include "window/sdl_keys.h"
#include "window/sdl_library.h"

namespace letrdril {
namespace {

// The PC's typematic as it starts: repeats after half a second, 10.9 a second.
constexpr Instant kTypematicDelayCycles = kTimerHz / 2;
constexpr Instant kTypematicPeriodCycles = kTimerHz * 10 / 109;
// The console bell: the PC's beep of 1193180 / 1331 Hz, a quarter second.
constexpr int kBellFrequency = 896;
constexpr Instant kBellCycles = kTimerHz / 4;
// Room left on the desktop around the first window (title bar, borders).
constexpr int kDesktopMargin = 40;

// On video drivers other than X11, SDL's wait is woken this often so that a
// signal's note is seen (the handler cannot reach SDL's queue).
constexpr int kSignalCheckMs = 250;

std::atomic<bool> g_interrupted{false};
// The write end of the session's wake-up pipe, for the signal handler.
std::atomic<int> g_wake_fd{-1};

extern "C" void NoteInterrupt(int) {
  const int saved = errno;
  g_interrupted.store(true);
  // Non-blocking: a full pipe already holds a wake-up.
  if (const int fd = g_wake_fd.load(); fd >= 0) {
    const ssize_t written = write(fd, "i", 1);
    static_cast<void>(written);
  }
  errno = saved;
}

// The window's icon: the letter A of the font, blue on light grey, doubled.
SDL_Surface* MakeIcon() {
  constexpr int kSize = 32;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return nullptr;
  const PackedPalette palette = ArgbPalette();
  auto* pixels = static_cast<std::uint32_t*>(icon->pixels);
  const int pitch = icon->pitch / 4;
  const auto glyph = GlyphRows('A');
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int gx = (x - 8) / 2, gy = y / 2;
      const bool on = x >= 8 && gx < 8 && ((glyph[static_cast<std::size_t>(gy)] >> (7 - gx)) & 1u);
      pixels[y * pitch + x] = on ? palette[1] : palette[7];
    }
  }
  return icon;
}

}  // namespace

bool WindowMessages::Interactive() {
  // Asked by the stop sequence of a break or an error: when the key wait
  // applies, its key ends the run and the window does not linger after it.
  const bool interactive = !session_.options_.keys_from_stdin;
  session_.key_wait_applies_ = interactive;
  return interactive;
}

WindowSession::WindowSession(const Options& options) : options_(options) {}

std::unique_ptr<WindowSession> WindowSession::Open(const Options& options, std::string* error) {
  std::unique_ptr<WindowSession> session(new WindowSession(options));
  if (!session->Create(error)) return nullptr;
  return session;
}

bool WindowSession::Create(std::string* error) {
  // SIGTERM and SIGHUP end the process as they would any other; SIGINT is
  // the break request, as in the terminal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "letrdril");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The picture is scaled here and only changed rectangles are sent: the
  // window system's own framebuffer (shared memory on X11) does that best;
  // a GL texture would take the whole window every frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    if (error)
      *error = "cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  if (!LoadSdl(error)) return false;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  // With no display SDL falls back to drivers that show nothing; those only
  // when asked for by name (SDL_VIDEODRIVER, as the tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const std::string_view name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
    if (error) *error = "cannot open a window: the display cannot be reached";
    return false;
  }
  if (pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = "cannot open a window: no pipe for its wake-ups";
    return false;
  }
  g_wake_fd.store(wake_fds_[1]);
  struct sigaction interrupt {};
  interrupt.sa_handler = &NoteInterrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);

  // The first size: the largest whole multiple of the picture that fits the desktop.
  const int base_width = kScreenPixelWidth;
  const int base_height = options_.square_pixels ? kScreenPixelHeight : kScreenPixelWidth * 3 / 4;
  SDL_Rect desktop{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &desktop);
  const int scale = std::max(1, std::min((desktop.w - kDesktopMargin) / base_width,
                                         (desktop.h - kDesktopMargin) / base_height));
  window_ = SDL_CreateWindow("letrdril", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             base_width * scale, base_height * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, base_width / 2, base_height / 2);
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  x11_ = X11Window::Open(window_);
  // LETRDRIL_WINDOW_SDL_PRESENT keeps SDL's surface on X11 too (for its tests).
  if (x11_ && !set("LETRDRIL_WINDOW_SDL_PRESENT")) image_ = X11Image::Create(*x11_);
  Layout();
  if (width_ == 0) {
    if (error) *error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  layout_changed_ = true;  // the first frame is drawn whole
  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  if (options_.keys_from_stdin) stdin_keys_ = std::make_unique<StdinKeys>([this] { WakeUp(); });
  if (const char* trace = std::getenv("LETRDRIL_WINDOW_TRACE"); trace && *trace) {
    trace_ = std::fopen(trace, "w");
  }
  return true;
}

WindowSession::~WindowSession() {
  stdin_keys_.reset();
  image_.reset();
  x11_.reset();
  g_wake_fd.store(-1);
  for (const int fd : wake_fds_) {
    if (fd >= 0) close(fd);
  }
  if (staging_) SDL_FreeSurface(staging_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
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
  // The window's pixels, at its size in pixels (new ones after a resize).
  if (staging_) {
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
  }
  layout_changed_ = false;
  width_ = height_ = 0;
  if (image_) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (image_->Resize(width, height)) {
      width_ = width;
      height_ = height;
    } else {
      image_.reset();  // SDL's window surface from now on
    }
  }
  if (!image_) {
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return;
    width_ = surface_->w;
    height_ = surface_->h;
    const Uint32 format = surface_->format->format;
    if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
      staging_pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                             0);
      staging_ = SDL_CreateRGBSurfaceWithFormatFrom(staging_pixels_.data(), width_, height_, 32,
                                                    width_ * 4, SDL_PIXELFORMAT_ARGB8888);
    }
  }
  placement_ = PlaceScreen(width_, height_, options_.square_pixels);
  scaler_.Configure(width_, height_, placement_);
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
  if ((changed.empty() && !full) || width_ == 0 || (x11_ && x11_->gone())) return;

  std::uint32_t* target = nullptr;
  int pitch = 0;
  if (image_) {
    target = image_->pixels();
    pitch = image_->pitch();
  } else if (staging_) {
    target = staging_pixels_.data();
    pitch = width_;
  } else {
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    target = static_cast<std::uint32_t*>(surface_->pixels);
    pitch = surface_->pitch / 4;
  }
  const PixelRect written = scaler_.Scale(pixels_, changed, target, pitch, full);
  if (!image_ && !staging_ && SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (written.empty()) return;
  if (image_) {
    image_->Present(written.x, written.y, written.width, written.height);
  } else {
    SDL_Rect area{written.x, written.y, written.width, written.height};
    if (staging_) {
      SDL_Rect to = area;
      SDL_BlitSurface(staging_, &area, surface_, &to);
    }
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
  }
  ++frames_presented_;
  Trace("present", pixels_.cells_drawn());
}

std::vector<std::uint32_t> WindowSession::ReadBack(int* width, int* height) {
  std::vector<std::uint32_t> pixels;
  *width = width_;
  *height = height_;
  if (width_ == 0) return pixels;
  pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  if (image_) {
    for (int y = 0; y < height_; ++y) {
      const std::uint32_t* row =
          image_->pixels() + static_cast<std::ptrdiff_t>(y) * image_->pitch();
      std::copy(row, row + width_, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width_);
    }
  } else {
    SDL_ConvertPixels(width_, height_, surface_->format->format, surface_->pixels, surface_->pitch,
                      SDL_PIXELFORMAT_ARGB8888, pixels.data(), width_ * 4);
  }
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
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

void WindowSession::Queue(const KeyEvent& key, int scancode) {
  keys_.push_back(key);
  Trace("key", static_cast<int>(key.name) * 256 + key.code);
  if (scancode >= 0 && Repeats(key)) {
    held_ = {scancode, key, clock_.Now() + kTypematicDelayCycles};
  } else {
    held_ = {};
  }
}

void WindowSession::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  int width = 0, height = 0;
  const bool known = x11_ && x11_->Size(&width, &height);
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // SDL waits a moment for the window manager and then takes the change as
  // done. With none (a bare X server) the window keeps its size while SDL
  // lays out for the desktop: then the request was refused, and the window
  // stays as it was, SDL told its real size again.
  int now_width = 0, now_height = 0, believed_width = 0, believed_height = 0;
  SDL_GetWindowSize(window_, &believed_width, &believed_height);
  if (!fullscreen && known && x11_->Size(&now_width, &now_height) && now_width == width &&
      now_height == height && (believed_width != width || believed_height != height)) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, width, height);
  }
  layout_changed_ = true;
}

void WindowSession::HandleKeyDown(const SDL_Event& event) {
  const SDL_Keysym& sym = event.key.keysym;
  if (event.key.repeat) {
    text_owner_ = TextOwner::kDropped;  // the typematic below does the repeating
    return;
  }
  held_ = {};
  const KeyDown down = KeyDownFor(sym.scancode, sym.sym, sym.mod);
  text_owner_ = down.kind == KeyDown::Kind::kText ? TextOwner::kKey : TextOwner::kDropped;
  text_scancode_ = sym.scancode;
  switch (down.kind) {
    case KeyDown::Kind::kFullscreen:
      ToggleFullscreen();
      break;
    case KeyDown::Kind::kKey:
      if (!options_.keys_from_stdin) Queue(down.key, sym.scancode);
      break;
    case KeyDown::Kind::kText:
    case KeyDown::Kind::kNone:
      break;
  }
}

void WindowSession::HandleText(const char* utf8) {
  const TextOwner owner = text_owner_;
  text_owner_ = TextOwner::kNone;
  if (owner == TextOwner::kDropped || lingering_ || options_.keys_from_stdin) return;
  const std::vector<KeyEvent> typed = KeysFromText(utf8);
  // Only the single character of a key still held repeats; text that came
  // alone is typed once, and ends the repeat of a key held before it.
  const bool of_held_key = owner == TextOwner::kKey && typed.size() == 1;
  for (const KeyEvent& key : typed) Queue(key, of_held_key ? text_scancode_ : -1);
}

void WindowSession::HandleEvent(const SDL_Event& event) {
  // The text input of a key comes right after its key going down: any other
  // key event in between means the key typed none.
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) text_owner_ = TextOwner::kNone;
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
          held_ = {};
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
      HandleKeyDown(event);
      break;
    case SDL_KEYUP:
      if (event.key.keysym.scancode == held_.scancode) held_ = {};
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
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
  if (!lingering_) wake = std::min(wake, held_.next);
  return wake;
}

void WindowSession::WakeUp() {
  if (wake_fds_[1] >= 0) {
    const ssize_t written = write(wake_fds_[1], "k", 1);
    static_cast<void>(written);  // a full pipe already holds a wake-up
  }
  if (!x11_) {
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }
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
  if (x11_ && x11_->gone()) close_requested_ = true;
}

void WindowSession::WaitForEvent(Instant deadline) {
  const Instant now = clock_.Now();
  const Instant wake = NextWake(deadline, now);
  if (x11_) {
    pollfd fds[2] = {{x11_->connection(), POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    timespec timeout{};
    if (wake != kForever) {
      const std::int64_t ns = std::max<std::int64_t>(0, clock_.NanosecondsUntil(wake));
      timeout.tv_sec = static_cast<std::time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int ready = ppoll(fds, 2, wake == kForever ? nullptr : &timeout, nullptr);
    if (ready > 0 && fds[1].revents) {
      char notes[64];
      while (read(wake_fds_[0], notes, sizeof notes) > 0) {
      }
    }
    if (ready > 0 && fds[0].revents) TakeEvents(true);
    Trace("wake");
    return;
  }
  // SDL's own wait, on drivers whose connection is not known here.
  SDL_Event event;
  bool got = false;
  const std::int64_t ns =
      wake == kForever ? std::int64_t{kSignalCheckMs} * 1'000'000 : clock_.NanosecondsUntil(wake);
  if (wake == deadline && ns < 1'000'000) {
    // A deadline closer than SDL's millisecond: slept out exactly; what
    // arrives meanwhile is taken on the next turn.
    clock_.SleepUntil(deadline);
  } else {
    // A deadline may not pass; a blink may come a little late.
    const std::int64_t ms = wake == deadline ? ns / 1'000'000 : (ns + 999'999) / 1'000'000;
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(
                                           ms, std::int64_t{kSignalCheckMs}))) == 1;
  }
  if (got) HandleEvent(event);
  Trace("wake");
}

void WindowSession::AfterEvents() {
  if (close_requested_ && !lingering_) EndAsHangup();
  const Instant now = clock_.Now();
  const bool phase_changed = (blinking_ && BlinkShown(now) != shown_blink_) ||
                             (cursor_.visible && CursorShown(now) != shown_cursor_);
  if (redraw_ || layout_changed_ || phase_changed) {
    Draw(redraw_);
    redraw_ = false;
  }
}

std::optional<KeyEvent> WindowSession::WaitKey(Instant deadline) {
  // The stop's key wait has its key once a wait without a limit returns one.
  const auto taken = [&](const KeyEvent& key) {
    if (key_wait_applies_ && deadline == kForever) key_wait_ended_ = true;
    return key;
  };
  for (;;) {
    // A SIGINT goes ahead of the keys not yet taken.
    if (g_interrupted.exchange(false)) {
      Trace("key", static_cast<int>(KeyName::kBreakRequest) * 256);
      return taken(KeyEvent::Named(KeyName::kBreakRequest));
    }
    if (!keys_.empty()) {
      const KeyEvent key = keys_.front();
      keys_.pop_front();
      return taken(key);
    }
    if (stdin_keys_) {
      if (const std::optional<KeyEvent> key = stdin_keys_->Take()) {
        keys_.push_back(*key);
        continue;
      }
    }
    // What SDL or Xlib already hold (a drawing's round trip may have read
    // events); the connection itself is read only when the wait finds data.
    TakeEvents(!x11_ || x11_->EventsQueued());
    const Instant now = clock_.Now();
    if (held_.next <= now) {
      keys_.push_back(held_.key);
      Trace("key", static_cast<int>(held_.key.name) * 256 + held_.key.code);
      held_.next += kTypematicPeriodCycles;
    }
    AfterEvents();
    if (!keys_.empty()) continue;
    if (x11_ && x11_->EventsQueued()) continue;  // read while drawing
    if (deadline != kForever && clock_.Now() >= deadline) return std::nullopt;
    WaitForEvent(deadline);
    AfterEvents();
  }
}

std::optional<KeyEvent> WindowSession::WaitLeavingKeys(Instant deadline) {
  for (;;) {
    if (g_interrupted.exchange(false)) {
      Trace("key", static_cast<int>(KeyName::kBreakRequest) * 256);
      return KeyEvent::Named(KeyName::kBreakRequest);
    }
    TakeEvents(!x11_ || x11_->EventsQueued());
    const Instant now = clock_.Now();
    if (now >= deadline) return std::nullopt;
    if (held_.next <= now) {  // a held key repeats into the window's queue
      keys_.push_back(held_.key);
      held_.next += kTypematicPeriodCycles;
    }
    AfterEvents();
    if (x11_ && x11_->EventsQueued()) continue;  // read while drawing
    WaitForEvent(deadline);
    AfterEvents();
  }
}

void WindowSession::Linger() {
  if (key_wait_ended_) return;
  lingering_ = true;
  held_ = {};
  Draw();
  // A key, a close or a SIGINT ends it (the run is over: nothing to break).
  while (!linger_ended_ && !close_requested_ && !g_interrupted.exchange(false)) {
    TakeEvents(!x11_ || x11_->EventsQueued());
    if (linger_ended_ || close_requested_) break;
    AfterEvents();
    if (x11_ && x11_->EventsQueued()) continue;
    WaitForEvent(kForever);
    AfterEvents();
  }
}

[[noreturn]] void WindowSession::EndAsHangup() {
  // The same end as a terminal that hangs up: killed by SIGHUP.
  if (window_ && !(x11_ && x11_->gone())) SDL_HideWindow(window_);
  RunHangUpHooks();  // the progress record's end, written out
  signal(SIGHUP, SIG_DFL);
  sigset_t hangup;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  pthread_sigmask(SIG_UNBLOCK, &hangup, nullptr);
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

}  // namespace letrdril
