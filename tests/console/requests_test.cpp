// The three requests pressed during a pause and during a sweep, in whole
// drills: each is recorded then and taken up at the next waiting point that
// looks for it, over what has been drawn by then.
#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "flow/drill.h"
#include "letters/letter_table.h"

namespace letrdril::testing {
namespace {

constexpr Instant kSecond = kTimerHz;

enum class Moment { kPauseAfterRight, kSweepAfterWrong };

struct RequestCase {
  const char* name;
  KeyName request;
  Moment moment;
};

void PrintTo(const RequestCase& c, std::ostream* out) {
  *out << c.name;
}

class RequestMidFeedback : public ::testing::TestWithParam<RequestCase> {
 protected:
  RequestMidFeedback() { rig.display.keep_history = true; }

  void TypeAt(Instant at, const std::string& keys) {
    for (unsigned char c : keys) rig.keys.PressAt(at, KeyEvent::Character(c));
  }
  // Whether a frame shows letter `index`'s glyph.
  static bool ShowsLetter(const RecordingDisplay::Frame& frame, int index) {
    const LetterGlyph& glyph = LetterTable()[index].glyph;
    for (int r = 0; r < kGlyphRows; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (frame.cells[(3 + r) * kScreenColumns + kGlyphColumn - 1 + c].code !=
            static_cast<std::uint8_t>(glyph[r][c]))
          return false;
      }
    }
    return true;
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }

  ConsoleRig rig;
  RunState state;
};

TEST_P(RequestMidFeedback, IsTakenUpAtTheNextWaitingPoint) {
  const RequestCase& c = GetParam();
  const Instant start = rig.clock.now;  // nothing waits on the clock before the feedback
  const bool in_pause = c.moment == Moment::kPauseAfterRight;
  // During the one-second pause after RIGHT, or early in the 1.8 s sweep after WRONG.
  const Instant pressed = start + (in_pause ? kSecond * 3 / 10 : kSecond / 5);
  const Instant released = start + 5 * kSecond;  // the key that ends a hold
  TypeAt(start, in_pause ? "ann\ra\r" : "ann\rq\r");
  rig.keys.PressAt(pressed, KeyEvent::Named(c.request));
  if (c.request == KeyName::kHoldRequest) TypeAt(released, "z");
  TypeAt(start + 8 * kSecond, in_pause ? "b\r" : "a\r");
  rig.keys.EndInput();

  const int exit_code = RunProgram(*rig.console, state);
  const Screen& screen = rig.console->screen();
  const int next_letter = in_pause ? 1 : 0;  // B's input, or A's again
  const Text& next_answer = state.drills[next_letter].answer;

  switch (c.request) {
    case KeyName::kBreakRequest:
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(rig.output.written, "*Break*");
      if (in_pause) {
        // At B's input, as soon as it waited.
        EXPECT_EQ(RowText(screen, 16, 28, 2), "? ");
        EXPECT_EQ(rig.display.handover_row, 16);
        EXPECT_EQ(rig.display.handover_column, 30);
        EXPECT_TRUE(ShowsLetter(rig.display.history.back(), 1));
      } else {
        // At the next tone's wait, under the banner: the sweep is cut short.
        EXPECT_EQ(rig.display.handover_row, 24);
        EXPECT_EQ(rig.display.handover_column, 1);
        EXPECT_LT(rig.sound.tones.size(), 27u);
        EXPECT_LT(rig.clock.now, start + 2 * kSecond);
      }
      break;
    case KeyName::kHoldRequest: {
      EXPECT_EQ(exit_code, 1);  // the input ran out after the last answer
      // While it held, the screen shown was the one drawn by then: B at its
      // input, or the WRONG banner over A; the key that ended it was dropped.
      const RecordingDisplay::Frame* held = nullptr;  // the last shown before the release
      for (const auto& frame : rig.display.history)
        if (frame.at < released) held = &frame;
      ASSERT_NE(held, nullptr) << "nothing was shown while the program held";
      if (in_pause) {
        EXPECT_TRUE(ShowsLetter(*held, 1));
        EXPECT_EQ(held->cells[15 * kScreenColumns + 27].code, '?');
        EXPECT_TRUE(held->cursor.visible);
      } else {
        EXPECT_TRUE(ShowsLetter(*held, 0));
        EXPECT_EQ(held->cells[20 * kScreenColumns + 29].code, 183);  // WRONG's first cell
        EXPECT_FALSE(held->cursor.visible);
        EXPECT_EQ(rig.sound.tones.size(), 27u);  // the sweep went on after the hold
      }
      EXPECT_EQ(next_answer, in_pause ? "b" : "a");
      break;
    }
    case KeyName::kPrintCopyRequest:
      EXPECT_EQ(exit_code, 1);
      EXPECT_TRUE(rig.console->printer_copy_on());
      // Nothing drawn before the waiting point is copied; what follows is,
      // the next input's echo included. The key itself only beeps there.
      if (in_pause) {
        EXPECT_EQ(rig.printer.printed.rfind("b", 0), 0u) << rig.printer.printed;
        EXPECT_EQ(Count(rig.printer.printed, "ENTER LETTER ="), 1u);  // C's screen
      } else {
        EXPECT_EQ(Count(rig.printer.printed, "? a"), 1u) << rig.printer.printed;
        EXPECT_EQ(Count(rig.printer.printed, "ENTER LETTER ="), 2u);  // A again, then B
        EXPECT_EQ(rig.printer.printed.find("? q"), std::string::npos);
      }
      EXPECT_EQ(next_answer, in_pause ? "b" : "a");
      break;
    default:
      FAIL();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestMidFeedback,
    ::testing::Values(
        RequestCase{"BreakInAPause", KeyName::kBreakRequest, Moment::kPauseAfterRight},
        RequestCase{"HoldInAPause", KeyName::kHoldRequest, Moment::kPauseAfterRight},
        RequestCase{"PrinterCopyInAPause", KeyName::kPrintCopyRequest, Moment::kPauseAfterRight},
        RequestCase{"BreakInASweep", KeyName::kBreakRequest, Moment::kSweepAfterWrong},
        RequestCase{"HoldInASweep", KeyName::kHoldRequest, Moment::kSweepAfterWrong},
        RequestCase{"PrinterCopyInASweep", KeyName::kPrintCopyRequest, Moment::kSweepAfterWrong}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace letrdril::testing
