// The key table of the window: SDL scancodes to PC keys.
#include "window/sdl_keys.h"

#include <array>

#include "console/pc_keys.h"

namespace letrdril {
namespace {

// The PC's named keys and the few character keys that type control codes.
struct NamedKeyRow {
  SDL_Scancode scancode;
  KeyName name;
  std::uint8_t code;  // the character for kCharacter rows
};

constexpr std::array<NamedKeyRow, 25> kNamedKeys = {{
    {SDL_SCANCODE_RETURN, KeyName::kCharacter, 13},
    {SDL_SCANCODE_KP_ENTER, KeyName::kCharacter, 13},
    {SDL_SCANCODE_BACKSPACE, KeyName::kCharacter, 8},
    {SDL_SCANCODE_TAB, KeyName::kCharacter, 9},
    {SDL_SCANCODE_ESCAPE, KeyName::kCharacter, 27},
    {SDL_SCANCODE_UP, KeyName::kUp, 0},
    {SDL_SCANCODE_DOWN, KeyName::kDown, 0},
    {SDL_SCANCODE_LEFT, KeyName::kLeft, 0},
    {SDL_SCANCODE_RIGHT, KeyName::kRight, 0},
    {SDL_SCANCODE_HOME, KeyName::kHome, 0},
    {SDL_SCANCODE_END, KeyName::kEnd, 0},
    {SDL_SCANCODE_PAGEUP, KeyName::kPageUp, 0},
    {SDL_SCANCODE_PAGEDOWN, KeyName::kPageDown, 0},
    {SDL_SCANCODE_INSERT, KeyName::kInsert, 0},
    {SDL_SCANCODE_DELETE, KeyName::kDelete, 0},
    {SDL_SCANCODE_LSHIFT, KeyName::kShift, 0},
    {SDL_SCANCODE_RSHIFT, KeyName::kShift, 0},
    {SDL_SCANCODE_LCTRL, KeyName::kControl, 0},
    {SDL_SCANCODE_RCTRL, KeyName::kControl, 0},
    {SDL_SCANCODE_LALT, KeyName::kAlt, 0},
    {SDL_SCANCODE_RALT, KeyName::kAlt, 0},
    // The keypad's editing keys with Num Lock off.
    {SDL_SCANCODE_KP_PERIOD, KeyName::kDelete, 0},
    {SDL_SCANCODE_KP_0, KeyName::kInsert, 0},
    {SDL_SCANCODE_KP_7, KeyName::kHome, 0},
    {SDL_SCANCODE_KP_1, KeyName::kEnd, 0},
}};

// The rest of the keypad with Num Lock off.
constexpr std::array<std::pair<SDL_Scancode, KeyName>, 6> kKeypadMoves = {{
    {SDL_SCANCODE_KP_8, KeyName::kUp},
    {SDL_SCANCODE_KP_2, KeyName::kDown},
    {SDL_SCANCODE_KP_4, KeyName::kLeft},
    {SDL_SCANCODE_KP_6, KeyName::kRight},
    {SDL_SCANCODE_KP_9, KeyName::kPageUp},
    {SDL_SCANCODE_KP_3, KeyName::kPageDown},
}};

// The PC's system keys (what they do alone and with Ctrl is the PC's: console/pc_keys.h).
constexpr std::array<std::pair<SDL_Scancode, SystemKey>, 5> kSystemKeyCodes = {{
    {SDL_SCANCODE_PAUSE, SystemKey::kPause},
    {SDL_SCANCODE_SCROLLLOCK, SystemKey::kScrollLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, SystemKey::kNumLock},
    {SDL_SCANCODE_PRINTSCREEN, SystemKey::kPrintScreen},
    {SDL_SCANCODE_CAPSLOCK, SystemKey::kCapsLock},
}};

// The key's character on a US layout (its Latin keycode is that character), for
// the PC's Ctrl and Ctrl-Alt chords; 0 for a key that has none.
char ChordKey(SDL_Keycode keycode) {
  return keycode > 0 && keycode < 128 ? static_cast<char>(keycode) : '\0';
}

std::uint8_t ModifierBits(std::uint16_t mod) {
  std::uint8_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= kShiftModifier;
  if (mod & KMOD_CTRL) bits |= kControlModifier;
  if (mod & KMOD_ALT) bits |= kAltModifier;
  return bits;
}

KeyDown Key(KeyEvent key) {
  return {KeyDown::Kind::kKey, key};
}

// The keys of the letters, digits and signs as a US layout names them, by
// position: the chords of a layout whose symbols are not Latin (Cyrillic,
// Greek) are taken from here, as the PC had its Ctrl chords on keys.
constexpr std::array<std::pair<SDL_Scancode, SDL_Keycode>, 11> kSignPositions = {{
    {SDL_SCANCODE_MINUS, SDLK_MINUS},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS},
    {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET},
    {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH},
    {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE},
    {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE},
    {SDL_SCANCODE_COMMA, SDLK_COMMA},
    {SDL_SCANCODE_PERIOD, SDLK_PERIOD},
    {SDL_SCANCODE_SLASH, SDLK_SLASH},
}};

// The key's own symbol when it is plain ASCII (the layout's Latin letter or
// sign, wherever it is); otherwise the symbol at its position.
SDL_Keycode LatinKeycode(SDL_Scancode scancode, SDL_Keycode keycode) {
  const bool ascii = keycode >= 0 && keycode < 128;
  if (ascii || (keycode & SDLK_SCANCODE_MASK)) return keycode;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return SDLK_a + (scancode - SDL_SCANCODE_A);
  }
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return SDLK_1 + (scancode - SDL_SCANCODE_1);
  }
  if (scancode == SDL_SCANCODE_0) return SDLK_0;
  for (const auto& [position, sign] : kSignPositions) {
    if (scancode == position) return sign;
  }
  return keycode;
}

bool IsLetterOrDigitKey(SDL_Keycode keycode) {
  return (keycode >= SDLK_a && keycode <= SDLK_z) || (keycode >= SDLK_0 && keycode <= SDLK_9);
}

}  // namespace

KeyDown KeyDownFor(SDL_Scancode scancode, SDL_Keycode layout_keycode, std::uint16_t mod) {
  const SDL_Keycode keycode = LatinKeycode(scancode, layout_keycode);
  const std::uint8_t mods = ModifierBits(mod);
  const bool ctrl = (mods & kControlModifier) != 0;
  const bool alt = (mods & kAltModifier) != 0;
  if (alt && !ctrl && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    return {KeyDown::Kind::kFullscreen, {}};
  }
  if (ctrl && alt) {
    if (const auto request = CtrlAltRequest(ChordKey(keycode)))
      return Key(KeyEvent::Named(*request));
  }
  for (const auto& [code, key] : kSystemKeyCodes) {
    if (scancode != code) continue;
    const KeyEvent event = SystemKeyEvent(key, mods);
    return event.name == KeyName::kOther ? KeyDown{} : Key(event);
  }
  // The keypad types digits with Num Lock on (through the text input).
  const bool num_lock = (mod & KMOD_NUM) != 0;
  const bool keypad_digit = scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD &&
                            scancode != SDL_SCANCODE_KP_5;
  if (keypad_digit && num_lock) return {KeyDown::Kind::kText, {}};
  for (const auto& [code, name] : kKeypadMoves) {
    if (scancode == code) return Key(KeyEvent::Named(name, mods));
  }

  for (const NamedKeyRow& row : kNamedKeys) {
    if (row.scancode != scancode) continue;
    KeyName name = row.name;
    if (row.name == KeyName::kCharacter) {
      // Shift-Tab is its own key on the PC; the others keep Ctrl and Alt.
      if (row.code == 9 && (mods & kShiftModifier)) return Key(KeyEvent::Named(KeyName::kShiftTab));
      return Key(KeyEvent::Character(row.code, mods & (kControlModifier | kAltModifier)));
    }
    if (IsModifierOnly(name)) return Key(KeyEvent::Named(name));
    return Key(KeyEvent::Named(name, mods));
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
    return Key(KeyEvent::Function(static_cast<int>(keycode - SDLK_F1) + 1, mods));
  }
  if (ctrl) {
    // The letters and the signs that have a control code on the PC.
    if (const auto code = CtrlCode(ChordKey(keycode))) {
      return Key(KeyEvent::Character(*code, mods & kAltModifier));
    }
    return Key(KeyEvent::Named(KeyName::kOther));  // Ctrl-1 and the like type nothing
  }
  // Left Alt with a letter or digit types nothing on the PC (it beeps at the
  // input); right Alt is left to the text input, where it is AltGr.
  if ((mod & KMOD_LALT) && IsLetterOrDigitKey(keycode)) {
    return Key(KeyEvent::Character(static_cast<std::uint8_t>(keycode), kAltModifier));
  }
  return {KeyDown::Kind::kText, {}};
}

bool Repeats(const KeyEvent& key) {
  switch (key.name) {
    case KeyName::kBreakRequest:
    case KeyName::kHoldRequest:
    case KeyName::kPrintCopyRequest:
    case KeyName::kOther:
    case KeyName::kRefusedCharacter:
    case KeyName::kEndOfInput:
      return false;
    default:
      return !IsModifierOnly(key.name);
  }
}

}  // namespace letrdril
