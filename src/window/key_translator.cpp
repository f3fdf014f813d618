// KeyTranslator: key and text events to PC keys, and the typematic.
#include "window/key_translator.h"

#include <vector>

#include "common/text_keys.h"
#include "window/sdl_keys.h"

namespace letrdril {
namespace {

// The PC's typematic as it starts: repeats after half a second, 10.9 a second.
constexpr Instant kTypematicDelayCycles = kTimerHz / 2;
constexpr Instant kTypematicPeriodCycles = kTimerHz * 10 / 109;

}  // namespace

void KeyTranslator::Queue(const KeyEvent& key, int scancode, Instant now) {
  queue_(key);
  if (scancode >= 0 && Repeats(key)) {
    held_ = {scancode, key, now + kTypematicDelayCycles};
  } else {
    held_ = {};
  }
}

bool KeyTranslator::KeyDown(const SDL_Keysym& sym, bool repeat, Instant now, bool take_keys) {
  if (repeat) {
    text_owner_ = TextOwner::kDropped;  // the typematic does the repeating
    return false;
  }
  held_ = {};
  const letrdril::KeyDown down = KeyDownFor(sym.scancode, sym.sym, sym.mod);
  text_owner_ = down.kind == letrdril::KeyDown::Kind::kText ? TextOwner::kKey : TextOwner::kDropped;
  text_scancode_ = sym.scancode;
  if (down.kind == letrdril::KeyDown::Kind::kKey && take_keys) Queue(down.key, sym.scancode, now);
  return down.kind == letrdril::KeyDown::Kind::kFullscreen;
}

void KeyTranslator::KeyUp(const SDL_Keysym& sym) {
  // Any key event between a key and its text means the key typed none.
  text_owner_ = TextOwner::kNone;
  if (sym.scancode == held_.scancode) held_ = {};
}

void KeyTranslator::Text(const char* utf8, Instant now, bool take_keys) {
  const TextOwner owner = text_owner_;
  text_owner_ = TextOwner::kNone;
  if (owner == TextOwner::kDropped || !take_keys) return;
  const std::vector<KeyEvent> typed = KeysFromText(utf8);
  // Only the single character of a key still held repeats; text that came
  // alone is typed once, and ends the repeat of a key held before it.
  const bool of_held_key = owner == TextOwner::kKey && typed.size() == 1;
  for (const KeyEvent& key : typed) Queue(key, of_held_key ? text_scancode_ : -1, now);
}

std::optional<KeyEvent> KeyTranslator::TakeRepeat(Instant now) {
  if (held_.next > now) return std::nullopt;
  held_.next += kTypematicPeriodCycles;
  return held_.key;
}

}  // namespace letrdril
