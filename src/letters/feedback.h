// What the drill shows and sounds after an answer: the RIGHT and WRONG
// banners near the bottom of the screen and the rising and falling tone sweep.
#pragma once

#include "console/text_console.h"

namespace letrdril {

// The WRONG banner on rows 21 to 23 from column 30, in foreground 12.
void ShowWrong(TextConsole& console);
// The RIGHT banner on rows 21 to 23 from column 32, in foreground 11.
void ShowRight(TextConsole& console);
// 440 to 740 Hz rising by 20, then 700 to 450 Hz falling by 25: 27 tones,
// each f / 500 ticks long.
void PlaySweep(TextConsole& console);

}  // namespace letrdril
