// The window's picture without a display (SDL's dummy video driver and its
// software renderer): the title screen and a drill screen read back from the
// renderer cell by cell against the font and the palette, the cursor in both
// shapes, a blinking cell in both phases, and the 4:3 picture's place; held
// keys and text that comes without a key.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cell_pixels.h"
#include "fakes.h"
#include "flow/drill.h"
#include "pixels/text_timing.h"
#include "window/window_session.h"

namespace letrdril::testing {
namespace {

class WindowHeadlessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  std::unique_ptr<WindowSession> Open(bool square_pixels) {
    std::string error;
    auto session = WindowSession::Open({square_pixels, false}, &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
  }

  // The picture read back, as a reader of the 720x400 screen at scale 1.
  PixelReader ReadScreen(WindowSession& session) {
    int width = 0, height = 0;
    picture_ = session.ReadBack(&width, &height);
    EXPECT_EQ(width, kScreenPixelWidth);
    EXPECT_EQ(height, kScreenPixelHeight);
    return [this](int x, int y) { return picture_[static_cast<std::size_t>(y * 720 + x)]; };
  }

  // Waits in the window until it has drawn the cursor's (or the blink's)
  // phase `shown`.
  static void WaitForPhase(WindowSession& session, int frames_per_phase, bool shown) {
    const auto drawn = [&] {
      return frames_per_phase == kCursorFramesPerPhase ? session.drawn_cursor_phase()
                                                       : session.drawn_blink_phase();
    };
    for (int i = 0; i < 8 && drawn() != shown; ++i) {
      session.WaitKey(NextPhaseChange(session.clock().Now(), frames_per_phase) + 100);
    }
    ASSERT_EQ(drawn(), shown);
  }

  std::vector<std::uint32_t> picture_;
};

TEST_F(WindowHeadlessTest, TitleAndDrillScreensCellByCell) {
  auto session = Open(true);
  ASSERT_NE(session, nullptr);
  VirtualClock clock;
  ScriptedKeys keys(clock);
  RecordingSound sound;
  RecordingOutput output;
  TextConsole console(ConsolePorts{*session, keys, clock, sound, output, nullptr});
  RunState state;
  AlphabetDrill drill(console, state);

  for (const std::string typed : {"", "ann\r"}) {
    SCOPED_TRACE(typed.empty() ? "title" : "drill for A");
    keys.Type(typed);
    // The input waits for a key once the screen is shown.
    EXPECT_THROW(drill.RunAlphabet(), ScriptExhausted);
    const CursorView cursor{true, CursorShape::kUnderline, console.screen().row(),
                            console.screen().column()};
    WaitForPhase(*session, kCursorFramesPerPhase, true);
    EXPECT_EQ(ScreenMismatches(ReadScreen(*session), console.screen().cells(), cursor), "");
    state = RunState{};
  }
}

TEST_F(WindowHeadlessTest, CursorShapesAndABlinkingCellInBothPhases) {
  auto session = Open(true);
  ASSERT_NE(session, nullptr);
  Screen screen;
  screen.SetColourState(1, 15);
  screen.BlankRows(1, 25);
  screen.cell(4, 37) = {219, 0xF0};   // blinking black on light grey
  screen.cell(4, 38) = {0xC4, 0x71};  // ─: its 9th column joins the next cell
  screen.cell(16, 30) = {'x', 0x71};
  for (const CursorShape shape : {CursorShape::kUnderline, CursorShape::kHalfBlock}) {
    const CursorView cursor{true, shape, 16, 30};
    session->Present(screen, cursor);
    for (const bool blink : {true, false}) {
      SCOPED_TRACE(blink ? "blink shown" : "blink hidden");
      WaitForPhase(*session, kBlinkFramesPerPhase, blink);
      const PixelReader pixel = ReadScreen(*session);
      EXPECT_EQ(CellMismatch(pixel, 4, 37, {screen.cell(4, 37), blink, {}}), "");
      EXPECT_EQ(CellMismatch(pixel, 4, 38, {screen.cell(4, 38), true, {}}), "");
      // The cursor in the phase the window drew.
      const bool cursor_shown = session->drawn_cursor_phase();
      EXPECT_EQ(CellMismatch(pixel, 16, 30,
                             {screen.cell(16, 30), true,
                              cursor_shown ? std::optional(shape) : std::nullopt}),
                "");
    }
  }
}

TEST_F(WindowHeadlessTest, FourThreeFillsTheWindowAtItsFirstSize) {
  auto session = Open(false);
  ASSERT_NE(session, nullptr);
  Screen screen;
  screen.SetColourState(1, 15);
  screen.BlankRows(1, 25);
  for (int c = 1; c <= 80; ++c) screen.cell(1, c) = {219, 0x7C};  // a light red top row
  session->Present(screen, {});
  int width = 0, height = 0;
  const std::vector<std::uint32_t> picture = session->ReadBack(&width, &height);
  EXPECT_EQ(width * 3, height * 4);
  const WindowSession::Placement place = session->placement();
  EXPECT_EQ(place.width, width);
  EXPECT_EQ(place.height, height);
  // Row 1 covers the top 16/400 of the height in the full block's colour.
  const int band = height * 16 / 400;
  EXPECT_EQ(picture[static_cast<std::size_t>(band / 2 * width + width / 2)], 0xFF5555u);
  EXPECT_EQ(picture[static_cast<std::size_t>((band + 2) * width + width / 2)], 0xAAAAAAu);
}

}  // namespace
}  // namespace letrdril::testing

namespace letrdril::testing {
namespace {

// SDL's events of a key going down with its text, or coming up.
void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, bool repeat = false,
             Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}
void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  SDL_PushEvent(&event);
}

// The keys the window gives until the clock reaches `deadline`, and when.
std::vector<std::pair<KeyEvent, Instant>> KeysUntil(WindowSession& session, Instant deadline) {
  std::vector<std::pair<KeyEvent, Instant>> keys;
  while (const std::optional<KeyEvent> key = session.WaitKey(deadline)) {
    keys.emplace_back(*key, session.clock().Now());
  }
  return keys;
}

TEST_F(WindowHeadlessTest, HeldKeysRepeatAtThePcsTypematicRateNotTheDesktops) {
  auto session = Open(true);
  ASSERT_NE(session, nullptr);
  // Held for 1.5 s; the desktop's own repeats (and their text) are not keys.
  const Instant pressed = session->clock().Now();
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
  PushText("a");
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, true);
  PushText("a");
  const std::vector<std::pair<KeyEvent, Instant>> held =
      KeysUntil(*session, pressed + kTimerHz * 3 / 2);
  const Instant released = session->clock().Now();
  PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
  ASSERT_GE(held.size(), 2u);
  for (const auto& [key, at] : held) EXPECT_EQ(key, KeyEvent::Character('a'));
  // The first repeat after half a second; then 10.9 a second at most, and
  // all of them by the time the key came up (a loaded machine may be late,
  // never early).
  EXPECT_GE(held[1].second - pressed, kTimerHz / 2);
  const double repeat_time = static_cast<double>(released - pressed - kTimerHz / 2) / kTimerHz;
  EXPECT_LE(static_cast<double>(held.size() - 1), 1 + repeat_time * 10.9);
  EXPECT_GE(held.size(), 1u + 10u);  // 1 s of repeats at 10.9 a second: at least 10
  // Up: no more.
  EXPECT_TRUE(KeysUntil(*session, session->clock().Now() + kTimerHz / 2).empty());

  // Released before the delay: one key only.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b);
  PushText("b");
  PushKey(SDL_KEYUP, SDL_SCANCODE_B, SDLK_b);
  const auto tapped = KeysUntil(*session, session->clock().Now() + kTimerHz);
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0].first, KeyEvent::Character('b'));
}

}  // namespace
}  // namespace letrdril::testing

namespace letrdril::testing {
namespace {

// Text that comes with no key of its own (an on-screen keyboard, an input
// method, a tool that types) is one key each and never repeats; a key's own
// text repeats only while the key is held.
TEST_F(WindowHeadlessTest, TextWithoutAKeyIsTypedOnceAndNeverRepeats) {
  auto session = Open(true);
  ASSERT_NE(session, nullptr);
  const KeyEvent e_acute = KeyEvent::Character(0x82), a = KeyEvent::Character('a');
  struct Case {
    const char* name;
    std::function<void()> push;
    std::vector<KeyEvent> typed;
  };
  const Case cases[] = {
      {"alone at an empty input", [] { PushText("\xC3\xA9"); }, {e_acute}},
      {"alone after a key that came up",
       [] {
         PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
         PushText("a");
         PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
         PushText("\xC3\xA9");
       },
       {a, e_acute}},
      {"alone while a key is held: the held key stops repeating",
       [] {
         PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
         PushText("a");
         PushText("\xC3\xA9");
       },
       {a, e_acute}},
      {"after a key that types no text (Ctrl+A)",
       [] {
         PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
         PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, false, KMOD_LCTRL);
         PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, false, KMOD_LCTRL);
         PushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
         PushText("\xC3\xA9");
       },
       {KeyEvent::Named(KeyName::kControl), KeyEvent::Character(1), e_acute}},
      {"two characters at once",
       [] {
         PushText(
             "\xC3\xA9"
             "a");
       },
       {e_acute, a}},
      {"a letter the code page lacks as its base letter; anything else refused",
       [] { PushText("\xC5\x81u\xF0\x9F\x98\x80"); },  // Łu😀
       {KeyEvent::Character('L'), KeyEvent::Character('u'),
        KeyEvent::Named(KeyName::kRefusedCharacter)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.push();
    // Well past the typematic's delay: nothing more comes.
    std::vector<KeyEvent> typed;
    for (const auto& [key, at] : KeysUntil(*session, session->clock().Now() + kTimerHz)) {
      typed.push_back(key);
    }
    EXPECT_EQ(typed, c.typed);
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
    KeysUntil(*session, session->clock().Now() + kTimerHz / 20);
  }
}

}  // namespace
}  // namespace letrdril::testing
