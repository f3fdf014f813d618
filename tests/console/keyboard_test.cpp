// The keyboard queue and the requests: how arriving keys are sorted, when
// reading stops, the waits with and without a deadline, and the taking up
// of break, hold and printer copy at a waiting point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes.h"
#include "letters/feedback.h"

namespace letrdril::testing {
namespace {

const KeyEvent kBreak = KeyEvent::Named(KeyName::kBreakRequest);
const KeyEvent kHold = KeyEvent::Named(KeyName::kHoldRequest);
const KeyEvent kPrintCopy = KeyEvent::Named(KeyName::kPrintCopyRequest);
const KeyEvent kEnd = KeyEvent::Named(KeyName::kEndOfInput);

class KeyboardTest : public ::testing::Test {
 protected:
  std::vector<KeyEvent> Queued() {
    std::vector<KeyEvent> keys;
    for (std::size_t i = 0; i < keyboard.size(); ++i) keys.push_back(keyboard.Peek(i));
    return keys;
  }
  VirtualClock clock;
  ScriptedKeys keys{clock};
  Keyboard keyboard{keys, clock};
};

TEST_F(KeyboardTest, CollectQueuesTypingKeysAndRecordsRequestsApart) {
  keys.Press(KeyEvent::Character('a'));
  keys.Press(KeyEvent::Named(KeyName::kShift));
  keys.Press(kPrintCopy);
  keys.Press(KeyEvent::Named(KeyName::kCapsLock));
  keys.Press(KeyEvent::Character(3));  // Ctrl-C is an ordinary key
  keys.Press(kEnd);
  keyboard.Collect();

  const std::vector<KeyEvent> expected = {KeyEvent::Character('a'), kPrintCopy,
                                          KeyEvent::Character(3), kEnd};
  EXPECT_EQ(Queued(), expected);
  EXPECT_FALSE(keyboard.break_requested());
  EXPECT_TRUE(keyboard.print_copy_requested());
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(KeyboardTest, CollectStopsAfterABreakOrHoldSoLaterKeysWait) {
  for (const KeyEvent& request : {kBreak, kHold}) {
    keys.Type("ab");
    keys.Press(request);
    keys.Type("c");
    keyboard.Collect();
    EXPECT_EQ(keyboard.size(), 2u);
    EXPECT_EQ(keys.pending(), 1u);  // "c" is still unread
    EXPECT_TRUE(keyboard.any_request());
    EXPECT_TRUE(request == kBreak ? keyboard.TakeBreakRequest() : keyboard.TakeHoldRequest());
    EXPECT_FALSE(keyboard.any_request());
    keyboard.Collect();
    keyboard.Clear();
  }
}

TEST_F(KeyboardTest, CollectDoesNotWaitForKeysStillToCome) {
  const Instant start = clock.now;
  keys.PressAt(start + kTickCycles, KeyEvent::Character('x'));
  keyboard.Collect();
  EXPECT_TRUE(keyboard.empty());
  EXPECT_EQ(clock.now, start);
  EXPECT_EQ(keys.pending(), 1u);
}

TEST_F(KeyboardTest, CollectHoldsAtMostTheQueueLimit) {
  for (std::size_t i = 0; i < Keyboard::kQueueLimit + 3; ++i) keys.Press(KeyEvent::Character('k'));
  keyboard.Collect();
  EXPECT_EQ(keyboard.size(), Keyboard::kQueueLimit);
  EXPECT_EQ(keys.pending(), 3u);  // left unread in the input
}

TEST_F(KeyboardTest, PastTheLimitAWaitWithADeadlineReadsNothingButASignalsBreak) {
  for (std::size_t i = 0; i < Keyboard::kQueueLimit; ++i) keys.Press(KeyEvent::Character('k'));
  keyboard.Collect();
  ASSERT_TRUE(keyboard.full());
  keys.PressAt(clock.now + kTickCycles, KeyEvent::Character('z'));
  keys.EndInput();
  const Instant deadline = clock.now + 10 * kTickCycles;
  EXPECT_EQ(keyboard.AwaitKeyDown(deadline), std::nullopt);
  EXPECT_EQ(clock.now, deadline);
  EXPECT_EQ(keys.pending(), 2u);  // "z" and the end wait in the input

  keys.SignalBreakAt(clock.now + kTickCycles);
  EXPECT_EQ(keyboard.AwaitKeyDown(clock.now + 10 * kTickCycles), kBreak);
  EXPECT_TRUE(keyboard.break_requested());

  // A wait without a deadline reads its key: kept behind the queue, first in
  // line for the room an input makes.
  EXPECT_EQ(keyboard.AwaitKeyDown(kForever), KeyEvent::Character('z'));
  EXPECT_EQ(keyboard.size(), Keyboard::kQueueLimit);
  keyboard.Take();
  EXPECT_EQ(keyboard.Peek(Keyboard::kQueueLimit - 1), KeyEvent::Character('z'));
  keyboard.Collect();
  EXPECT_EQ(keys.pending(), 1u);  // the queue is full again: the end still waits
  while (!keyboard.empty()) keyboard.Take();
  keyboard.Collect();
  EXPECT_EQ(Queued(), std::vector<KeyEvent>{kEnd});
}

TEST_F(KeyboardTest, AwaitKeyDownEndsAtTheDeadlineOrAtAnyKeyGoingDown) {
  const Instant deadline = clock.now + 10 * kTickCycles;
  EXPECT_EQ(keyboard.AwaitKeyDown(deadline), std::nullopt);
  EXPECT_EQ(clock.now, deadline);

  // A modifier alone ends the wait but leaves nothing to read; so do the requests.
  for (const KeyEvent& key : {KeyEvent::Named(KeyName::kControl), kHold, kBreak}) {
    keys.PressAt(clock.now + kTickCycles, key);
    EXPECT_EQ(keyboard.AwaitKeyDown(clock.now + 10 * kTickCycles), key);
    EXPECT_TRUE(keyboard.empty());
  }
  EXPECT_TRUE(keyboard.break_requested() && keyboard.hold_requested());

  keys.PressAt(clock.now + kTickCycles, KeyEvent::Character('q'));
  EXPECT_EQ(keyboard.AwaitKeyDown(kForever), KeyEvent::Character('q'));
  EXPECT_EQ(Queued(), std::vector<KeyEvent>{KeyEvent::Character('q')});
}

TEST_F(KeyboardTest, EndOfInputIsQueuedOnceAndEndsOnlyAWaitWithoutDeadline) {
  keys.EndInput();
  const Instant deadline = clock.now + 5 * kTickCycles;
  EXPECT_EQ(keyboard.AwaitKeyDown(deadline), std::nullopt);  // not a key going down
  EXPECT_EQ(clock.now, deadline);
  EXPECT_EQ(Queued(), std::vector<KeyEvent>{kEnd});

  keys.EndInput();  // an input at its end reports it again
  EXPECT_EQ(keyboard.AwaitKeyDown(kForever), kEnd);
  EXPECT_EQ(keyboard.size(), 1u);
}

TEST_F(KeyboardTest, PrinterCopyTogglesCancelInPairs) {
  for (int presses = 1; presses <= 4; ++presses) {
    for (int i = 0; i < presses; ++i) keys.Press(kPrintCopy);
    keyboard.Collect();
    EXPECT_TRUE(keyboard.any_request());
    EXPECT_EQ(keyboard.TakePrintCopyToggle(), presses % 2 == 1) << presses;
    EXPECT_FALSE(keyboard.any_request());
    EXPECT_EQ(keyboard.size(), static_cast<std::size_t>(presses));  // each also queued
    keyboard.Clear();
  }
}

// TakeUpRequests on a whole console.
class RequestsTest : public ::testing::Test {
 protected:
  TextConsole& console() { return *rig.console; }
  Keyboard& keyboard() { return rig.console->keyboard(); }
  void Record(const KeyEvent& key) {
    rig.keys.Press(key);
    keyboard().Collect();
  }
  ConsoleRig rig;
};

TEST_F(RequestsTest, BreakStops) {
  Record(kBreak);
  try {
    console().TakeUpRequests();
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::kBreak);
  }
}

TEST_F(RequestsTest, PrinterCopySwitchesOnAndOff) {
  Record(kPrintCopy);
  console().TakeUpRequests();
  EXPECT_TRUE(console().printer_copy_on());
  Record(kPrintCopy);
  console().TakeUpRequests();
  EXPECT_FALSE(console().printer_copy_on());
  console().TakeUpRequests();  // nothing recorded: nothing changes
  EXPECT_FALSE(console().printer_copy_on());
}

TEST_F(RequestsTest, HoldLastsUntilAKeyOtherThanShiftsAndLocksWhichIsDiscarded) {
  Record(kHold);
  for (KeyName name : {KeyName::kShift, KeyName::kControl, KeyName::kAlt, KeyName::kInsert,
                       KeyName::kCapsLock, KeyName::kNumLock, KeyName::kScrollLock}) {
    rig.keys.Press(KeyEvent::Named(name));
  }
  rig.keys.Press(kHold);  // Ctrl-NumLock again: still holding
  rig.keys.Type("xy");
  console().TakeUpRequests();

  EXPECT_FALSE(keyboard().any_request());
  EXPECT_EQ(rig.keys.pending(), 1u);  // "y" was not read; "x" ended the hold
  ASSERT_EQ(keyboard().size(), 1u);   // only Ins waits: it types nothing, and is not discarded
  EXPECT_EQ(keyboard().Peek().name, KeyName::kInsert);
}

TEST_F(RequestsTest, BreakDuringAHoldStops) {
  Record(kHold);
  rig.keys.Press(KeyEvent::Named(KeyName::kShift));
  rig.keys.Press(kBreak);
  try {
    console().TakeUpRequests();
    FAIL() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::kBreak);
  }
}

TEST_F(RequestsTest, APrinterCopyKeyThatEndsAHoldIsDiscardedWhole) {
  Record(kHold);
  rig.keys.Press(kPrintCopy);
  console().TakeUpRequests();
  EXPECT_FALSE(keyboard().any_request());
  EXPECT_TRUE(keyboard().empty());
  console().TakeUpRequests();
  EXPECT_FALSE(console().printer_copy_on());
}

TEST_F(RequestsTest, HoldEndsAtTheEndOfInputAndLeavesItQueued) {
  rig.keys.Type("a");
  Record(kHold);
  rig.keys.EndInput();
  console().TakeUpRequests();
  ASSERT_EQ(keyboard().size(), 2u);
  EXPECT_EQ(keyboard().Peek(1), kEnd);
}

// Each timed wait, and the hold, with the queue full of keys typed ahead
// (Esc, which erases the line) and more arriving meanwhile: an answer and the
// end of the input. Nothing is read past the limit and nothing is dropped:
// the next inputs get the whole answer, then report the end.
TEST(FullQueue, EveryWaitLeavesTheKeysAndTheEndOfInputForTheInputs) {
  const struct {
    const char* wait;
    bool hold;             // a hold recorded before the queue filled
    const char* arriving;  // "h" ends the hold and is discarded
    std::function<void(TextConsole&)> run;
  } cases[] = {
      {"pause", false, "", [](TextConsole& c) { c.PauseSeconds(2); }},
      {"sweep", false, "", [](TextConsole& c) { PlaySweep(c); }},
      {"tones before a bell", false, "",
       [](TextConsole& c) {
         c.Tone(440, 30.0f);
         c.PrintText(Text("\a"));
       }},
      {"hold", true, "h", [](TextConsole& c) { c.TakeUpRequests(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    ConsoleRig rig;
    if (c.hold) {
      rig.keys.Press(kHold);
      rig.console->keyboard().Collect();
    }
    for (std::size_t i = 0; i < Keyboard::kQueueLimit; ++i) rig.keys.Press(KeyEvent::Character(27));
    rig.console->keyboard().Collect();
    ASSERT_TRUE(rig.console->keyboard().full());
    Instant at = rig.clock.now + kTickCycles / 2;
    for (const char key : std::string(c.arriving) + "ab\r") {
      rig.keys.PressAt(at, KeyEvent::Character(static_cast<std::uint8_t>(key)));
      at += kTickCycles / 4;
    }
    rig.keys.EndInput();

    c.run(*rig.console);
    Text answer;
    rig.console->ReadAnswer(answer);
    EXPECT_EQ(answer, "ab");
    try {
      rig.console->ReadAnswer(answer);
      ADD_FAILURE() << "the end of the input was not reported";
    } catch (const ProgramStop& stop) {
      EXPECT_EQ(stop.kind, StopKind::kError);
      EXPECT_NE(rig.output.written.find("Input past end of file"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace letrdril::testing
