// The banners as tables of code page 437 codes, one row each, trailing blank
// included, and the sweep as its two runs.
#include "letters/feedback.h"

#include <array>
#include <cstdint>

namespace letrdril {
namespace {

// Draws the two answer banners and plays the tone sweep through the console's own steps. Each
// banner is a fixed record of colour, column and three rows of character codes, and one shared
// routine draws either of them. The sweep stands apart from the banners: it only queues calls to
// Tone, and the drill decides when it is heard.
struct Banner {
  int colour;
  int column;
  std::array<Text, 3> rows;  // drawn on screen rows 21, 22 and 23
};

Text Codes(std::initializer_list<std::uint8_t> codes) {
  return Text(codes.begin(), codes.end());
}

const Banner& WrongBanner() {
  static const Banner banner{12,
                             30,
                             {
                                 Codes({183, 32, 32,  214, 32,  210, 196, 183, 32,  214, 196,
                                        183, 32, 214, 183, 214, 32,  214, 196, 183, 32}),
                                 Codes({186, 214, 183, 186, 32,  199, 210, 189, 32,  186, 32,
                                        186, 32,  186, 186, 186, 32,  186, 196, 183, 32}),
                                 Codes({211, 189, 211, 189, 32,  189, 211, 196, 32,  211, 196,
                                        189, 32,  189, 211, 189, 32,  211, 196, 189, 32}),
                             }};
  return banner;
}

const Banner& RightBanner() {
  static const Banner banner{11,
                             32,
                             {
                                 Codes({210, 196, 183, 32, 32, 210, 32, 214, 196, 183, 32, 183, 32,
                                        214, 32, 214, 210, 183, 32}),
                                 Codes({199, 210, 189, 32, 32, 186, 32, 186, 196, 183, 32, 186, 196,
                                        182, 32, 32, 186, 32, 32}),
                                 Codes({189, 211, 196, 32, 32, 208, 32, 211, 196, 189, 32, 189, 32,
                                        211, 32, 32, 208, 32, 32}),
                             }};
  return banner;
}

// Changes only the foreground, so the background in force stays. WRONG is 21 codes wide from
// column 30 and RIGHT 19 from column 32, so both end in column 50.
void ShowBanner(TextConsole& console, const Banner& banner) {
  int row = 20;
  console.SetColour(banner.colour);
  for (const Text& text : banner.rows) {
    // Raised before use: 20 becomes 21 for the first row.
    ++row;
    console.Locate(row, banner.column);
    console.PrintLine(text);
  }
}

}  // namespace

void ShowWrong(TextConsole& console) {
  ShowBanner(console, WrongBanner());
}

void ShowRight(TextConsole& console) {
  ShowBanner(console, RightBanner());
}

void PlaySweep(TextConsole& console) {
  // One 16-bit variable serves both runs, as the duration's numerator too.
  std::int16_t f = 440;
  // The sum is computed as int, hence the cast back. The last tone is 740, since 760 fails the
  // test. A tone of 440 lasts 0.88 ticks, which ToneUnits turns into 19 units and TonePeriods into
  // 28 periods.
  for (; f <= 750; f = static_cast<std::int16_t>(f + 20)) console.Tone(f, f / 500.0f);
  // Steps of 25 from 700 reach 450 and then 425, so 440 is not sounded a second time.
  for (f = 700; f >= 440; f = static_cast<std::int16_t>(f - 25)) console.Tone(f, f / 500.0f);
}

}  // namespace letrdril
