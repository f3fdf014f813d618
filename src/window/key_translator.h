// SDL's key and text events as the PC's key presses, in order: the key
// table (sdl_keys.h) for keys that do not type, the text input for those
// that do, and the PC's typematic for a key held down (SDL's and the
// desktop's own repeats are dropped). Which text belongs to which key: the
// text input of a key comes right after its key going down, so text with
// no key before it (an on-screen keyboard, an input method, a tool that
// types) is typed once and never repeats.
#pragma once

#include <SDL_keyboard.h>

#include <functional>
#include <optional>

#include "console/key.h"
#include "console/ports.h"

namespace letrdril {

class KeyTranslator {
 public:
  // Each key as it is pressed goes to `queue`.
  explicit KeyTranslator(std::function<void(const KeyEvent&)> queue) : queue_(std::move(queue)) {}

  // A key going down (`repeat`: SDL's own repeat of it) at `now`; with
  // `take_keys` false (the keys come from elsewhere) nothing is queued.
  // True when it is the window's own fullscreen key.
  bool KeyDown(const SDL_Keysym& key, bool repeat, Instant now, bool take_keys);
  void KeyUp(const SDL_Keysym& key);
  // Text typed (UTF-8), queued as code page 437 when `take_keys`.
  void Text(const char* utf8, Instant now, bool take_keys);
  // The held key no longer repeats (focus lost, the run over).
  void StopRepeat() { held_ = {}; }

  // When the held key repeats next (kForever: none held).
  Instant next_repeat() const { return held_.next; }
  // The held key's repeat once it is due (the next one then set).
  std::optional<KeyEvent> TakeRepeat(Instant now);

 private:
  void Queue(const KeyEvent& key, int scancode, Instant now);

  std::function<void(const KeyEvent&)> queue_;
  // Whose text the next text input is: the key that went down last, until
  // the next key event.
  enum class TextOwner {
    kNone,
    kKey,      // the key at text_scancode_ types it
    kDropped,  // a key that is not typed as text, or the desktop's own repeat
  };
  TextOwner text_owner_ = TextOwner::kNone;
  int text_scancode_ = -1;
  // The key held down that the typematic repeats.
  struct Held {
    int scancode = -1;
    KeyEvent key;
    Instant next = kForever;
  } held_;
};

}  // namespace letrdril
