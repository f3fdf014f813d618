// Bytes from a terminal to PC key presses: a pure, table-driven decoder.
//
// Feed() takes whatever read() returned, in any split; a sequence cut across
// reads decodes the same as whole. A lone Esc is held until more bytes come
// or the owner calls Timeout() after kEscapeTimeoutMs without input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace letrdril {

inline constexpr int kEscapeTimeoutMs = 35;

class KeyDecoder {
 public:
  // Decodes `bytes`; the keys found are appended to `out`.
  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while bytes are held that may begin a longer sequence (a lone Esc).
  bool pending() const { return !held_.empty(); }
  // Settles the held bytes after the Esc timeout: a lone Esc is the Esc key.
  void Timeout(std::vector<KeyEvent>& out);

  // The terminal answered the kitty keyboard protocol query (CSI ? flags u).
  bool kitty_answered() const { return kitty_answered_; }
  // The terminal answered the primary device attributes query (CSI ? ... c),
  // which is asked after the kitty query: once seen, no kitty answer will come.
  bool attributes_answered() const { return attributes_answered_; }

 private:
  std::string held_;
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;
  // The decoder may keep more state (UTF-8 in progress, ...) as it needs.
};

}  // namespace letrdril
