// The browser's keydowns as PC keys, and the text of the input path.
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text_keys.h"

namespace letrdril {
namespace {

constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kS = kShiftModifier;
constexpr std::uint8_t kC = kControlModifier;
constexpr std::uint8_t kA = kAltModifier;

struct Case {
  const char* code;
  const char* key;
  std::uint8_t modifiers;
  std::optional<KeyEvent> expected;
};

TEST(BrowserKeys, KeydownsBecomePcKeys) {
  const Case cases[] = {
      // Characters: what the key types, small and capital, and the PC's 128-255.
      {"KeyA", "a", kNone, KeyEvent::Character('a')},
      {"KeyA", "A", kS, KeyEvent::Character('A')},
      {"Digit1", "!", kS, KeyEvent::Character('!')},
      {"Space", " ", kNone, KeyEvent::Character(' ')},
      {"Digit2", "é", kNone, KeyEvent::Character(130)},
      {"KeyE", "€", kNone, KeyEvent::Named(KeyName::kRefusedCharacter)},  // no such character
      // Keys that type a control code.
      {"Enter", "Enter", kNone, KeyEvent::Character(13)},
      {"NumpadEnter", "Enter", kNone, KeyEvent::Character(13)},
      {"Enter", "Enter", kC, KeyEvent::Character(10)},
      {"Backspace", "Backspace", kNone, KeyEvent::Character(8)},
      {"Tab", "Tab", kNone, KeyEvent::Character(9)},
      {"Tab", "Tab", kS, KeyEvent::Named(KeyName::kShiftTab)},
      {"Escape", "Escape", kNone, KeyEvent::Character(27)},
      // Ctrl with letters (by what they type, else where they are) and signs.
      {"KeyC", "c", kC, KeyEvent::Character(3)},
      {"KeyQ", "a", kC, KeyEvent::Character(1)},  // AZERTY: the key that types a
      {"KeyR", "R", kC | kS, KeyEvent::Character(18)},
      {"BracketRight", "]", kC, KeyEvent::Character(29)},
      {"Backslash", "\\", kC, KeyEvent::Character(28)},
      {"Digit6", "6", kC, KeyEvent::Character(30)},
      // Ctrl with +, - and 0: the browser's zoom.
      {"Minus", "-", kC, std::nullopt},
      {"Equal", "=", kC, std::nullopt},
      {"Equal", "+", kC | kS, std::nullopt},
      {"Digit0", "0", kC, std::nullopt},
      {"NumpadSubtract", "-", kC, std::nullopt},
      {"BracketRight", "+", kC, std::nullopt},                   // German: + is where the US ] is
      {"Slash", "-", kC, std::nullopt},                          // German -
      {"Digit6", "-", kC, std::nullopt},                         // French -
      {"Minus", "ß", kC, KeyEvent::Named(KeyName::kOther, kC)},  // German: not a zoom key
      {"Equal", "Dead", kC, std::nullopt},  // no one character: where the key is decides
      {"Digit2", "2", kC, KeyEvent::Character(0)},
      {"Digit9", "9", kC, KeyEvent::Named(KeyName::kOther, kC)},
      // Alt with a letter or digit: beep-only keys; with others: ignored.
      {"KeyX", "x", kA, KeyEvent::Character('x', kA)},
      {"Digit4", "4", kA, KeyEvent::Character('4', kA)},
      {"Comma", ",", kA, KeyEvent::Named(KeyName::kOther, kA)},
      // The editing keys, keypad ones included, with the modifiers held.
      {"ArrowLeft", "ArrowLeft", kNone, KeyEvent::Named(KeyName::kLeft)},
      {"ArrowRight", "ArrowRight", kC, KeyEvent::Named(KeyName::kRight, kC)},
      {"Numpad4", "ArrowLeft", kNone, KeyEvent::Named(KeyName::kLeft)},
      {"Insert", "Insert", kNone, KeyEvent::Named(KeyName::kInsert)},
      {"Delete", "Delete", kNone, KeyEvent::Named(KeyName::kDelete)},
      {"End", "End", kC, KeyEvent::Named(KeyName::kEnd, kC)},
      {"F1", "F1", kNone, KeyEvent::Function(1)},
      {"F12", "F12", kS, KeyEvent::Function(12, kS)},
      // Keys pressed alone, and the PC's special keys.
      {"ShiftLeft", "Shift", kS, KeyEvent::Named(KeyName::kShift)},
      {"ControlRight", "Control", kC, KeyEvent::Named(KeyName::kControl)},
      {"AltLeft", "Alt", kA, KeyEvent::Named(KeyName::kAlt)},
      {"CapsLock", "CapsLock", kNone, KeyEvent::Named(KeyName::kCapsLock)},
      {"Pause", "Pause", kNone, KeyEvent::Named(KeyName::kHoldRequest)},
      {"Pause", "Pause", kC, KeyEvent::Named(KeyName::kBreakRequest)},
      {"Pause", "Cancel", kC, KeyEvent::Named(KeyName::kBreakRequest)},
      {"ScrollLock", "ScrollLock", kC, KeyEvent::Named(KeyName::kBreakRequest)},
      {"NumLock", "NumLock", kNone, KeyEvent::Named(KeyName::kNumLock)},
      {"NumLock", "NumLock", kC, KeyEvent::Named(KeyName::kHoldRequest)},
      {"PrintScreen", "PrintScreen", kC, KeyEvent::Named(KeyName::kPrintCopyRequest)},
      {"PrintScreen", "PrintScreen", kNone, KeyEvent::Named(KeyName::kOther)},
      // The Ctrl-Alt stand-ins.
      {"KeyC", "c", kC | kA, KeyEvent::Named(KeyName::kBreakRequest)},
      {"KeyS", "s", kC | kA, KeyEvent::Named(KeyName::kHoldRequest)},
      {"KeyP", "p", kC | kA, KeyEvent::Named(KeyName::kPrintCopyRequest)},
      {"KeyS", "S", kC | kA | kS, KeyEvent::Named(KeyName::kHoldRequest)},
      {"KeyQ", "c", kC | kA, KeyEvent::Named(KeyName::kBreakRequest)},  // by what it types
      // AltGr as Ctrl+Alt: the characters it types, never a request.
      {"KeyC", "ć", kC | kA, KeyEvent::Character('c')},  // Polish: its base letter
      {"KeyC", "&", kC | kA, KeyEvent::Character('&')},  // Hungarian
      {"KeyS", "ś", kC | kA, KeyEvent::Character('s')},
      {"KeyE", "€", kC | kA, KeyEvent::Named(KeyName::kRefusedCharacter)},
      // The browser's and the system's: dead keys compose through the input path.
      {"BracketLeft", "Dead", kNone, std::nullopt},
      {"KeyE", "Process", kNone, std::nullopt},
      {"MetaLeft", "Meta", kNone, std::nullopt},
      {"ContextMenu", "ContextMenu", kNone, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromBrowser({c.code, c.key, c.modifiers}), c.expected)
        << c.code << " " << c.key << " modifiers " << int{c.modifiers};
  }
}

TEST(BrowserKeys, CtrlAltIsARequestUnlessAltGraphMakesTheCharacter) {
  struct ChordCase {
    const char* code;
    const char* key;
    bool alt_graph;
    bool no_alt_graph;
    std::optional<KeyEvent> expected;
  };
  const KeyEvent kBreak = KeyEvent::Named(KeyName::kBreakRequest);
  const ChordCase cases[] = {
      {"KeyC", "c", true, false, KeyEvent::Character('c')},  // AltGraph down: characters
      {"KeyS", "s", true, false, KeyEvent::Character('s')},
      {"KeyC", "с", false, false, kBreak},  // Russian: a Cyrillic letter, the key's place
      {"KeyS", "ы", false, false, KeyEvent::Named(KeyName::kHoldRequest)},
      {"KeyC", "ç", false, true, kBreak},  // a Mac's Ctrl+Option
      {"KeyP", "π", false, true, KeyEvent::Named(KeyName::kPrintCopyRequest)},
      {"KeyC", "ç", false, false, KeyEvent::Character(135)},  // elsewhere AltGr's ç
      {"KeyC", "с", true, false, KeyEvent::Named(KeyName::kRefusedCharacter)},
      {"KeyX", "ч", false, false, KeyEvent::Named(KeyName::kRefusedCharacter)},  // no request
  };
  for (const ChordCase& c : cases) {
    EXPECT_EQ(KeyFromBrowser({c.code, c.key, kC | kA, c.alt_graph, c.no_alt_graph}), c.expected)
        << c.code << " " << c.key;
  }
}

TEST(BrowserKeys, TextBecomesCharacterKeys) {
  const auto keys = KeysFromText("Zoé€\n\xff!");
  ASSERT_EQ(keys.size(), 5u);  // the line feed and the broken byte are dropped
  EXPECT_EQ(keys[0], KeyEvent::Character('Z'));
  EXPECT_EQ(keys[2], KeyEvent::Character(130));
  EXPECT_EQ(keys[3], KeyEvent::Named(KeyName::kRefusedCharacter));  // the euro sign: a beep
  EXPECT_EQ(keys[4], KeyEvent::Character('!'));
  EXPECT_TRUE(KeysFromText("\xe2\x82").empty());  // cut short
}

}  // namespace
}  // namespace letrdril
