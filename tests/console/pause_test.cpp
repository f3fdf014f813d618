// PauseSeconds over a virtual clock: its tick counts, the end on the tick
// boundary that completes the count, the end on a key going down (which stays
// with the keyboard), and keys typed before the call that do not end it.
#include <gtest/gtest.h>

#include <climits>

#include "console/pause_ticks.h"
#include "fakes.h"

namespace letrdril::testing {
namespace {

class PauseTest : public ::testing::Test {
 protected:
  TextConsole& console() { return *rig.console; }
  Instant& now() { return rig.clock.now; }
  ConsoleRig rig;
};

TEST_F(PauseTest, SecondsCountEighteenPointTwoTicksEach) {
  struct Case {
    std::int32_t seconds;
    std::int64_t ticks;
  };
  const Case cases[] = {{1, 18}, {2, 36},  {3, 55},   {4, 73},
                        {5, 91}, {8, 146}, {10, 182}, {131071, 2385492}};
  for (const Case& c : cases) EXPECT_EQ(PauseTicks(c.seconds), c.ticks) << c.seconds;
  for (std::int32_t unlimited : {0, -1, 131072, INT_MIN, INT_MAX}) {
    EXPECT_EQ(PauseTicks(unlimited), std::nullopt) << unlimited;
  }
}

TEST_F(PauseTest, OneSecondEndsOnTheEighteenthTickBoundaryCountingThePartGone) {
  const Instant tick = kTickCycles;
  struct Case {
    Instant start;
    Instant elapsed;
  };
  const Case cases[] = {
      {100 * tick, 18 * tick},             // on a boundary: 18 whole ticks
      {100 * tick + 1, 18 * tick - 1},     // just after: the part gone is one tick
      {101 * tick - 1, 17 * tick + 1},     // just before the next boundary
      {1'000'000, 2'162'688 - 1'000'000},  // the rig's own start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    now() = c.start;
    console().PauseSeconds(1);
    EXPECT_EQ(now() - c.start, c.elapsed);
    EXPECT_EQ(now() % tick, 0);
    const double ms = MillisecondsFromCycles(now() - c.start);
    EXPECT_GE(ms, 933.7);
    EXPECT_LE(ms, 988.7);
  }
}

TEST_F(PauseTest, AKeyMidPauseEndsItAndStaysQueuedForTheNextInput) {
  const Instant pressed = now() + 5 * kTickCycles;
  rig.keys.PressAt(pressed, KeyEvent::Character('a'));
  console().PauseSeconds(1);
  EXPECT_EQ(now(), pressed);
  ASSERT_EQ(console().keyboard().size(), 1u);
  EXPECT_EQ(console().keyboard().Peek(), KeyEvent::Character('a'));
}

TEST_F(PauseTest, ShiftAloneEndsItAndLeavesNothingToRead) {
  const Instant pressed = now() + 3 * kTickCycles;
  rig.keys.PressAt(pressed, KeyEvent::Named(KeyName::kShift));
  console().PauseSeconds(1);
  EXPECT_EQ(now(), pressed);
  EXPECT_TRUE(console().keyboard().empty());
}

TEST_F(PauseTest, KeysTypedBeforeTheCallDoNotShortenIt) {
  rig.keys.Type("xy");  // arrived during a banner or the sweep
  const Instant start = now();
  const Instant deadline = PauseDeadline(start, 18);
  console().PauseSeconds(1);
  EXPECT_EQ(now(), deadline);
  EXPECT_EQ(console().keyboard().size(), 2u);
}

TEST_F(PauseTest, OutOfRangeSecondsWaitForAKeyWithoutLimit) {
  for (std::int32_t seconds : {0, -5, 131072}) {
    SCOPED_TRACE(seconds);
    const Instant pressed = now() + 100'000 * kTickCycles;
    rig.keys.PressAt(pressed, KeyEvent::Character('k'));
    console().PauseSeconds(seconds);
    EXPECT_EQ(now(), pressed);
    console().keyboard().Clear();
  }
}

TEST_F(PauseTest, ABreakDuringThePauseIsLeftForTheNextWaitingPoint) {
  rig.keys.PressAt(now() + kTickCycles, KeyEvent::Named(KeyName::kBreakRequest));
  EXPECT_NO_THROW(console().PauseSeconds(1));
  EXPECT_TRUE(console().keyboard().break_requested());
}

}  // namespace
}  // namespace letrdril::testing
