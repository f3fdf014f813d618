// The window's key table: SDL key events to PC keys, the keys left to the
// text input, and typed text to code page 437.
#include "window/sdl_keys.h"

#include <gtest/gtest.h>

#include "common/text_keys.h"

namespace letrdril::testing {
namespace {

// Each case is one key press as SDL reports it, with the decision KeyDownFor must return: a PC key
// to queue, a character left to the text input, the full-screen request, or nothing. The three
// inputs are needed together, since the same key changes its outcome with the modifiers: Tab gives
// character 9, but with Shift the named key kShiftTab.
TEST(SdlKeysTest, KeyEventsBecomePcKeys) {
  using K = KeyDown::Kind;
  struct Case {
    // The key's position on the board, whatever the layout; the chords fall back to it when the
    // keycode is not a Latin one.
    SDL_Scancode scancode;
    // The key as the layout names it. A Latin letter here wins over the position: scancode Q with
    // keycode a and Control gives 1, not 17.
    SDL_Keycode keycode;
    // Left and right modifiers are separate bits, and the side matters for Alt: the left one makes
    // an Alt key, the right one leaves the character to the text input. Num Lock's state is a bit
    // here too, and a modifier key's own press already carries its own bit.
    std::uint16_t mod;
    KeyDown expected;
  };
  const auto key = [](KeyEvent event) { return KeyDown{K::kKey, event}; };
  // The event stays empty because a key down does not tell the character; that comes later through
  // the text input and KeysFromText.
  const KeyDown text{K::kText, {}};
  // Control with a letter gives the letter's place in the alphabet, so C is 3 and K is 11, and the
  // right bracket gives 29 (0x5D & 0x1F). Control with a digit has no such code here and becomes
  // kOther. An expected value of {} is a default KeyDown, as for Print Screen alone.
  const Case cases[] = {
      {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, text},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, text},
      {SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, text},  // AltGr: the layout's character
      {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, key(KeyEvent::Character(1))},
      {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, key(KeyEvent::Character(3))},
      {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, KMOD_LCTRL, key(KeyEvent::Character(29))},
      {SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, key(KeyEvent::Named(KeyName::kOther))},
      {SDL_SCANCODE_A, SDLK_a, KMOD_LALT, key(KeyEvent::Character('a', kAltModifier))},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, key(KeyEvent::Character(13))},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, key(KeyEvent::Character(13))},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, {K::kFullscreen, {}}},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, key(KeyEvent::Character(8))},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, key(KeyEvent::Character(9))},
      {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, key(KeyEvent::Named(KeyName::kShiftTab))},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, key(KeyEvent::Character(27))},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL,
       key(KeyEvent::Named(KeyName::kLeft, kControlModifier))},
      {SDL_SCANCODE_END, SDLK_END, KMOD_RCTRL,
       key(KeyEvent::Named(KeyName::kEnd, kControlModifier))},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, key(KeyEvent::Named(KeyName::kInsert))},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_LSHIFT, key(KeyEvent::Function(5, kShiftModifier))},
      // The keypad: digits through the text input with Num Lock, moves without.
      {SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, text},
      {SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, key(KeyEvent::Named(KeyName::kLeft))},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, key(KeyEvent::Named(KeyName::kDelete))},
      // The PC's own keys and the requests.
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, key(KeyEvent::Named(KeyName::kHoldRequest))},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, key(KeyEvent::Named(KeyName::kBreakRequest))},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_RCTRL,
       key(KeyEvent::Named(KeyName::kBreakRequest))},
      {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE,
       key(KeyEvent::Named(KeyName::kScrollLock))},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_LCTRL,
       key(KeyEvent::Named(KeyName::kHoldRequest))},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NONE,
       key(KeyEvent::Named(KeyName::kNumLock))},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LCTRL,
       key(KeyEvent::Named(KeyName::kPrintCopyRequest))},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_NONE, {}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LALT,
       key(KeyEvent::Named(KeyName::kBreakRequest))},
      {SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL | KMOD_LALT, key(KeyEvent::Named(KeyName::kHoldRequest))},
      {SDL_SCANCODE_P, SDLK_p, KMOD_LCTRL | KMOD_LALT,
       key(KeyEvent::Named(KeyName::kPrintCopyRequest))},
      // A Cyrillic layout (SDL names the key by its letter): the chords go by
      // the key's position, the letters themselves are typed as text.
      {SDL_SCANCODE_C, 0x0441, KMOD_LCTRL, key(KeyEvent::Character(3))},
      {SDL_SCANCODE_K, 0x043B, KMOD_LCTRL, key(KeyEvent::Character(11))},
      {SDL_SCANCODE_C, 0x0441, KMOD_LCTRL | KMOD_LALT,
       key(KeyEvent::Named(KeyName::kBreakRequest))},
      {SDL_SCANCODE_B, 0x0438, KMOD_RCTRL | KMOD_LALT,
       key(KeyEvent::Named(KeyName::kBreakRequest))},
      {SDL_SCANCODE_RIGHTBRACKET, 0x044A, KMOD_LCTRL, key(KeyEvent::Character(29))},
      {SDL_SCANCODE_C, 0x0441, KMOD_NONE, text},
      {SDL_SCANCODE_C, 0x0441, KMOD_LSHIFT, text},
      // A Latin layout keeps its own letters wherever they are (AZERTY's A).
      {SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, key(KeyEvent::Character(1))},
      // Alone, the shift keys only go down.
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, key(KeyEvent::Named(KeyName::kShift))},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, key(KeyEvent::Named(KeyName::kControl))},
      {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, key(KeyEvent::Named(KeyName::kAlt))},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const Case& c : cases) {
    EXPECT_EQ(KeyDownFor(c.scancode, c.keycode, c.mod), c.expected)
        << "scancode " << static_cast<int>(c.scancode) << " with modifiers " << c.mod;
  }
}

TEST(SdlKeysTest, TypedTextBecomesCodePage437AndOnlyQueuedKeysRepeat) {
  const KeyEvent refused = KeyEvent::Named(KeyName::kRefusedCharacter);
  // The bytes are UTF-8 of one to four bytes a character, with 0xFF, which can begin no character,
  // placed before Z to show that decoding picks up again right after it.
  const std::vector<KeyEvent> keys = KeysFromText(
      "a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80\xFF"
      "Z\xC5\x81\xE5\xB0\x8F");  // a é ─ 😀 (bad byte) Z Ł 小
  const std::vector<KeyEvent> expected = {KeyEvent::Character('a'),
                                          KeyEvent::Character(130),
                                          KeyEvent::Character(196),
                                          refused,
                                          KeyEvent::Character('Z'),
                                          KeyEvent::Character('L'),
                                          refused};
  EXPECT_EQ(keys, expected);

  EXPECT_TRUE(Repeats(KeyEvent::Character('a')));
  EXPECT_TRUE(Repeats(KeyEvent::Named(KeyName::kLeft)));
  // A held shift key or a held request counts once, however many repeats the system sends, unlike
  // characters and cursor moves.
  EXPECT_FALSE(Repeats(KeyEvent::Named(KeyName::kShift)));
  EXPECT_FALSE(Repeats(KeyEvent::Named(KeyName::kBreakRequest)));
  EXPECT_FALSE(Repeats(KeyEvent::Named(KeyName::kHoldRequest)));
}

}  // namespace
}  // namespace letrdril::testing
