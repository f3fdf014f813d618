// SDL's key events as PC key presses, through one table. Keys that type a
// character are left to SDL's text input (so keyboard layouts, dead keys and
// compose work), and their text becomes code page 437 as in the terminal;
// everything else (the editing keys, the Ctrl letters, the function keys, the
// PC's Pause, PrtSc and lock keys, Shift, Ctrl and Alt alone) comes from the
// key event itself.
#pragma once

#include <SDL_keyboard.h>

#include <optional>
#include <string_view>

#include "console/key.h"

namespace letrdril {

// What a key going down stands for.
struct KeyDown {
  enum class Kind {
    kKey,         // `key` is the PC key
    kText,        // the character comes with the text input that follows
    kFullscreen,  // Alt+Enter: the window's own key
    kNone,        // nothing (a key the PC does not have)
  };
  Kind kind = Kind::kNone;
  KeyEvent key;
  bool operator==(const KeyDown&) const = default;
};

// The PC key of an SDL key going down with the modifier state `mod` (KMOD_*).
// Where the layout's symbol for the key is not ASCII (a Cyrillic letter,
// say), the Ctrl and Alt chords go by the key's position.
KeyDown KeyDownFor(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mod);

// Keys that the PC's typematic repeats while they are held: those that enter
// the keyboard queue (not the requests, nor Shift, Ctrl, Alt and the locks).
bool Repeats(const KeyEvent& key);

}  // namespace letrdril
