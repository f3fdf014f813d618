// A real X display for window tests, with no display of the machine's own:
// an Xvfb server the test starts on a free display number, the program run
// in it, keys sent with xdotool, and screenshots taken with ImageMagick's
// import and read back as the 720x400 text screen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cell_pixels.h"

namespace letrdril::testing {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();  // ends the server
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb with one screen of `size` (WIDTHxHEIGHT); it picks the
  // display number.
  bool Start(std::string* error, const std::string& size = "1600x1200");
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a shell command with DISPLAY set; its standard output (and exit
// status, when asked).
std::string RunInDisplay(const std::string& display, const std::string& command,
                         int* status = nullptr);

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// A screenshot of one window; false when it could not be taken.
bool TakeShot(const std::string& display, const std::string& window, Shot& shot);

// The text screen in a shot of a window showing it with square pixels at a
// whole scale, centred.
PixelReader SquarePixelScreen(const Shot& shot);

// Polls until `done` holds, or `seconds` pass; true when it held.
bool Eventually(const std::function<bool()>& done, double seconds = 60, int interval_ms = 20);

// Waits up to `seconds` for a window that `xdotool search SEARCH` finds (for
// example "--name '^letrdril$'"); the first one's id, or "" when none showed.
std::string AwaitWindow(const std::string& display, const std::string& search, double seconds = 60);

}  // namespace letrdril::testing
