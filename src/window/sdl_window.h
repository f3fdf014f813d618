// SDL's video and its window, set up for the drill: SDL loaded and its
// video started with the program's hints (no signal handlers of SDL's own:
// SIGTERM and SIGHUP end the process as they would any other), a display
// that shows something (or a driver asked for by name), and the window at
// the largest whole multiple of the picture that fits the desktop, with its
// icon. Closing it shuts SDL's video down.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace letrdril {

class SdlWindow {
 public:
  // nullptr with the reason when no window can be had.
  static std::unique_ptr<SdlWindow> Open(bool square_pixels, std::string* error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* get() const { return window_; }

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  bool started_ = false;  // SDL's video is up
};

}  // namespace letrdril
