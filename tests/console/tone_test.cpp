// Tone on the PC's terms over a virtual clock: durations to units to timer
// periods, the refusals and when each is judged, zero duration, the wait that
// keeps the program one tone ahead (with break and hold acted on there), and
// the sweep as the speaker gets it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "console/tone_timing.h"
#include "fakes.h"
#include "letters/feedback.h"

namespace letrdril::testing {
namespace {

// A speaker that also notes the clock at each hand-over.
class TimedSound : public SoundSink {
 public:
  explicit TimedSound(VirtualClock& clock) : clock_(clock) {}
  void Play(const ToneRecord& tone) override {
    tones.push_back(tone);
    handed_at.push_back(clock_.now);
  }
  void Silence() override { ++silences; }
  std::vector<ToneRecord> tones;
  std::vector<Instant> handed_at;
  int silences = 0;

 private:
  VirtualClock& clock_;
};

class ToneTest : public ::testing::Test {
 protected:
  TextConsole& console() { return console_; }
  Instant now() const { return rig.clock.now; }

  ConsoleRig rig;
  TimedSound sound{rig.clock};
  TextConsole console_{
      ConsolePorts{rig.display, rig.keys, rig.clock, sound, rig.output, &rig.printer}};
};

int RefusedWith(const std::function<void()>& step) {
  try {
    step();
  } catch (const ConsoleError& error) {
    return error.error_number();
  }
  return 0;
}

TEST_F(ToneTest, DurationsBecomeUnitsOfATwentySecondTickAndPeriodsOfOneAndAHalf) {
  struct Case {
    float duration;
    int units;
    int periods;
  };
  const Case cases[] = {
      {440 / 500.0f, 19, 28},
      {1.0f, 22, 33},
      {580 / 500.0f, 26, 39},
      {600 / 500.0f, 26, 39},  // 25.52 and 26.4 both give 26
      {740 / 500.0f, 33, 49},
      {0.0625f, 1, 1},  // 1.375 units: one period
      {0.25f, 6, 9},
      {0.75f, 16, 24},  // 5.5 and 16.5: halves go to even
      {0.09375f, 2, 3},
      {65535.0f, 65535, 65535},   // units and periods both capped
      {2978.875f, 65535, 65535},  // 65535.25 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    EXPECT_EQ(ToneUnits(c.duration), c.units);
    EXPECT_EQ(TonePeriods(c.units), c.periods);
    console().Tone(0, 0.0f);  // an empty queue, so the tone is handed over at once
    console().Tone(440, c.duration);
    ASSERT_FALSE(sound.tones.empty());
    EXPECT_EQ(sound.tones.back().end - sound.tones.back().start, c.periods * kSpeakerPeriodCycles);
    EXPECT_EQ(sound.tones.back().start, now());
  }
  EXPECT_EQ(TonePeriods(43690), 65535);
  EXPECT_EQ(TonePeriods(43691), 65535);
}

TEST_F(ToneTest, LessThanHalfAUnitSoundsNothingAndIgnoresTheFrequency) {
  console().Tone(20, 0.02f);      // 0.44 units
  console().Tone(-3, 1 / 44.0f);  // 0.5 units: to even, 0
  EXPECT_TRUE(sound.tones.empty());
  EXPECT_EQ(sound.silences, 0);
}

TEST_F(ToneTest, BadDurationsAreRefusedAtOnceEvenWithTonesQueued) {
  console().Tone(440, 10.0f);
  const Instant before = now();
  const float bad[] = {-1.0f,
                       -0.0f,
                       65535.5f,
                       70000.0f,
                       std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float duration : bad) {
    SCOPED_TRACE(duration);
    EXPECT_EQ(RefusedWith([&] { console().Tone(440, duration); }), kIllegalFunctionCall);
  }
  EXPECT_EQ(now(), before);  // no wait before a refused duration
  EXPECT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.silences, 0);
  EXPECT_EQ(RefusedWith([&] { console().Tone(440, 65535.49f); }), 0);  // rounds to 65535 ticks
}

TEST_F(ToneTest, FrequencyIsJudgedOnlyAfterTheWait) {
  for (int frequency : {-1, 1, 36, 32768}) {
    SCOPED_TRACE(frequency);
    console().Tone(0, 0.0f);
    console().Tone(440, 1.0f);
    const Instant wait_ends = sound.tones.back().end - kSpeakerPeriodCycles;
    EXPECT_EQ(RefusedWith([&] { console().Tone(frequency, 1.0f); }), kIllegalFunctionCall);
    EXPECT_EQ(now(), wait_ends);
  }
  const std::size_t handed = sound.tones.size();
  for (int frequency : {0, 37, 32767}) console().Tone(frequency, 1.0f);
  EXPECT_EQ(sound.tones.size(), handed + 3);
}

TEST_F(ToneTest, ZeroDurationSilencesAtOnceAndDropsTheQueue) {
  console().Tone(440, 5.0f);
  console().Tone(460, 5.0f);
  const Instant before = now();
  console().Tone(-7, 0.0f);  // the frequency is not looked at
  EXPECT_EQ(sound.silences, 1);
  EXPECT_EQ(now(), before);
  // The speaker is idle again: the next tone starts now, without a wait.
  console().Tone(500, 1.0f);
  EXPECT_EQ(sound.tones.back().start, before);
  EXPECT_EQ(sound.handed_at.back(), before);
}

TEST_F(ToneTest, SweepPlaysItsTableBackToBackOneToneAhead) {
  struct Step {
    int frequency;
    int periods;
  };
  const Step table[] = {{440, 28}, {460, 30}, {480, 31}, {500, 33}, {520, 34}, {540, 36}, {560, 37},
                        {580, 39}, {600, 39}, {620, 40}, {640, 42}, {660, 43}, {680, 45}, {700, 46},
                        {720, 48}, {740, 49}, {700, 46}, {675, 45}, {650, 43}, {625, 42}, {600, 39},
                        {575, 37}, {550, 36}, {525, 34}, {500, 33}, {475, 31}, {450, 30}};
  const Instant begun = now();
  PlaySweep(console());
  const std::vector<ToneRecord>& tones = sound.tones;
  ASSERT_EQ(tones.size(), std::size(table));
  std::int64_t periods = 0;
  for (std::size_t k = 0; k < tones.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(tones[k].frequency, table[k].frequency);
    EXPECT_EQ(tones[k].end - tones[k].start, table[k].periods * kSpeakerPeriodCycles);
    EXPECT_EQ(tones[k].start, k == 0 ? begun : tones[k - 1].end);  // no break between tones
    // Handed over once at most one tone waits and the sounding one has at
    // most one period left: the second and third in the first tone's last
    // period, each later one in the last period of the tone two before it.
    const Instant expected = k == 0   ? begun
                             : k <= 2 ? tones[0].end - kSpeakerPeriodCycles
                                      : tones[k - 2].end - kSpeakerPeriodCycles;
    EXPECT_EQ(sound.handed_at[k], expected);
    periods += table[k].periods;
  }
  EXPECT_NEAR(MillisecondsFromCycles(periods * kSpeakerPeriodCycles), 1780, 5);
  EXPECT_LT(now(), tones.back().start);  // returns before the 450 Hz tone even starts
  EXPECT_GT(rig.display.presents, 0);    // the screen is shown before each wait
}

TEST_F(ToneTest, TheBellWaitsForTheQueuedTonesToEnd) {
  console().Tone(440, 2.0f);
  console().Tone(460, 2.0f);
  rig.keys.PressAt(now() + 1000, KeyEvent::Named(KeyName::kBreakRequest));  // not taken up here
  console().PrintText(CharString(7));
  EXPECT_EQ(now(), sound.tones.back().end);
  EXPECT_EQ(rig.display.bells, 1);
  EXPECT_TRUE(console().keyboard().break_requested());
}

// The bell sounds where it stands in the text: the screen shown while it
// waits for the tones holds what came before it, and nothing after.
TEST_F(ToneTest, TheBellSoundsBeforeTheTextAfterItIsDrawn) {
  console().Tone(440, 1.0f);
  console().Locate(3, 1);
  console().PrintText(
      "AB\x07"
      "CD");
  EXPECT_EQ(rig.display.bells, 1);
  const auto shown = [&](int column) {
    return rig.display.last_frame[2 * kScreenColumns + column - 1].code;
  };
  EXPECT_EQ(shown(2), 'B');
  EXPECT_EQ(shown(3), ' ');  // C was not yet drawn when the bell waited
  EXPECT_EQ(console().screen().cell(3, 4).code, 'D');
}

TEST_F(ToneTest, BreakDuringTheWaitStopsThere) {
  console().Tone(440, 10.0f);
  const Instant pressed = now() + 1000;
  rig.keys.Type("x");
  rig.keys.PressAt(pressed, KeyEvent::Named(KeyName::kBreakRequest));
  try {
    console().Tone(460, 1.0f);
    FAIL() << "the break was not acted on";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::kBreak);
  }
  EXPECT_EQ(now(), pressed);  // taken up at once, though a key was queued
  EXPECT_EQ(sound.tones.size(), 1u);
}

TEST_F(ToneTest, HoldDuringTheWaitHoldsUntilAKeyAndTheToneThenStartsAtOnce) {
  console().Tone(440, 1.0f);
  const Instant released = sound.tones[0].end + 50 * kTickCycles;
  rig.keys.PressAt(now() + 1000, KeyEvent::Named(KeyName::kHoldRequest));
  rig.keys.PressAt(now() + 2000, KeyEvent::Named(KeyName::kShift));  // does not end a hold
  rig.keys.PressAt(released, KeyEvent::Character('z'));              // ends it, discarded
  console().Tone(460, 1.0f);
  EXPECT_EQ(now(), released);
  ASSERT_EQ(sound.tones.size(), 2u);
  EXPECT_EQ(sound.tones[1].start, released);  // the speaker fell idle during the hold
  EXPECT_TRUE(console().keyboard().empty());
}

// No keys, and every timed wait wakes `late` after its deadline, as on a
// loaded host.
class LateWakeUps : public KeyInput {
 public:
  LateWakeUps(VirtualClock& clock, Instant late) : clock_(clock), late_(late) {}
  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    if (deadline == kForever) throw ScriptExhausted();
    if (deadline > clock_.now) clock_.now = deadline + late_;
    return std::nullopt;
  }
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override { return WaitKey(deadline); }

 private:
  VirtualClock& clock_;
  Instant late_;
};

// A wake-up a little late, even past the end of the sounding tone, still
// queues the tone behind it; one far later finds the speaker fallen idle.
TEST_F(ToneTest, AWakeUpALittleLateStillQueuesBehindTheSoundingTone) {
  const struct {
    double late_ms;
    bool joins;
  } cases[] = {{0.5, true}, {2.0, true}, {19.0, true}, {100.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.late_ms);
    const auto late = static_cast<Instant>(c.late_ms * kTimerHz / 1000);
    LateWakeUps keys(rig.clock, late);
    TimedSound sound_here(rig.clock);
    TextConsole console_here(
        ConsolePorts{rig.display, keys, rig.clock, sound_here, rig.output, &rig.printer});
    console_here.Tone(440, 1.0f);
    console_here.Tone(460, 1.0f);
    console_here.Tone(480, 1.0f);
    const std::vector<ToneRecord>& tones = sound_here.tones;
    ASSERT_EQ(tones.size(), 3u);
    // The second tone waits for the first one's last period and wakes late.
    const Instant woke = tones[0].end - kSpeakerPeriodCycles + late;
    EXPECT_EQ(sound_here.handed_at[1], woke);
    EXPECT_EQ(tones[1].start, c.joins ? tones[0].end : woke);
    if (c.joins) {
      EXPECT_EQ(tones[2].start, tones[1].end);
    }
    rig.clock.now = tones[2].end;
  }
}

}  // namespace
}  // namespace letrdril::testing
