// The PC text screen as HTML: each row a line of text, runs of one colour
// in a span with classes for its foreground and background (f0..f15,
// b0..b7 in the teacher's style sheet). How the drill's own report screen
// is shown on the teacher's page, cell for cell as the drill draws it.
#pragma once

#include <string>

#include "console/screen.h"

namespace letrdril::server {

// A <pre> of the first `rows` rows (all 25 unless told); `label` is read out
// by screen readers in its place.
std::string ScreenHtml(const Screen& screen, const std::string& label, int rows = kScreenRows);

}  // namespace letrdril::server
