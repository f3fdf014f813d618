// The three front-ends agree on the PC keyboard's chords: the break, hold and
// printer chords and Ctrl's control codes come out as the same key event from
// a terminal's bytes (plain and under the kitty keyboard protocol), from
// SDL's key events and from a browser's keydown, and the docs' table of
// special keys names every chord of the PC's table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "terminal/keys/key_decoder.h"
#include "web/browser_keys.h"
#include "window/sdl_keys.h"

namespace letrdril::testing {
namespace {

// These bits fill the modifiers column of the table below, and the chord test also checks them one
// by one to build SDL's modifier mask.
constexpr std::uint8_t kCtrl = kControlModifier;
constexpr std::uint8_t kAlt = kAltModifier;

// Each call uses a fresh decoder, so no half-read sequence carries over from one chord to the
// next. Timeout appends to the same vector as Feed, so a key the decoder gives only once the wait
// for more bytes ends is still counted, and so is a surplus one.
std::vector<KeyEvent> FromTerminal(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed(bytes, keys);
  decoder.Timeout(keys);
  return keys;
}

// The kitty protocol's report of a key by number, with KeyModifier bits.
std::string Kitty(int number, std::uint8_t modifiers) {
  // The protocol sends the modifier bits plus one and lets the field be left out when none is
  // held. It counts Alt as 2 and Ctrl as 4, so Ctrl-Alt-C is ESC [ 99 ; 7 u, and Pause alone is
  // ESC [ 57362 u. The sum is right only while the KeyModifier bits have the protocol's values.
  return "\x1b[" + std::to_string(number) +
         (modifiers ? ";" + std::to_string(modifiers + 1) : std::string()) + "u";
}

// One press described in each front-end's own terms, with the single event all of them must give.
struct Chord {
  const char* name;
  std::string legacy;  // what any terminal sends ("" where it sends nothing of its own)
  int kitty_number;    // the key's number in the kitty protocol
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  const char* code;  // event.code
  const char* key;   // event.key
  // Shared by the kitty report and the browser keydown, and translated to KMOD bits for SDL.
  std::uint8_t modifiers;
  KeyEvent expected;
};

// In the legacy bytes Alt is a leading ESC and Ctrl keeps the low five bits of the letter: c is
// 99, and 99 & 31 is 3, so Ctrl-Alt-C is ESC 3.
const Chord kChords[] = {
    {"Ctrl-Alt-C", "\x1b\x03", 'c', SDL_SCANCODE_C, SDLK_c, "KeyC", "c", kCtrl | kAlt,
     KeyEvent::Named(KeyName::kBreakRequest)},
    {"Ctrl-Alt-B", "\x1b\x02", 'b', SDL_SCANCODE_B, SDLK_b, "KeyB", "b", kCtrl | kAlt,
     KeyEvent::Named(KeyName::kBreakRequest)},
    {"Ctrl-Alt-S", "\x1b\x13", 's', SDL_SCANCODE_S, SDLK_s, "KeyS", "s", kCtrl | kAlt,
     KeyEvent::Named(KeyName::kHoldRequest)},
    {"Ctrl-Alt-N", "\x1b\x0e", 'n', SDL_SCANCODE_N, SDLK_n, "KeyN", "n", kCtrl | kAlt,
     KeyEvent::Named(KeyName::kHoldRequest)},
    {"Ctrl-Alt-P", "\x1b\x10", 'p', SDL_SCANCODE_P, SDLK_p, "KeyP", "p", kCtrl | kAlt,
     KeyEvent::Named(KeyName::kPrintCopyRequest)},
    {"Ctrl-Pause", "", 57362, SDL_SCANCODE_PAUSE, SDLK_PAUSE, "Pause", "Pause", kCtrl,
     KeyEvent::Named(KeyName::kBreakRequest)},
    {"Ctrl-Scroll Lock", "", 57359, SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, "ScrollLock",
     "ScrollLock", kCtrl, KeyEvent::Named(KeyName::kBreakRequest)},
    {"Pause", "", 57362, SDL_SCANCODE_PAUSE, SDLK_PAUSE, "Pause", "Pause", 0,
     KeyEvent::Named(KeyName::kHoldRequest)},
    {"Ctrl-NumLock", "", 57360, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, "NumLock", "NumLock",
     kCtrl, KeyEvent::Named(KeyName::kHoldRequest)},
    {"Ctrl-PrintScreen", "", 57361, SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, "PrintScreen",
     "PrintScreen", kCtrl, KeyEvent::Named(KeyName::kPrintCopyRequest)},
    {"Num Lock alone", "", 57360, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, "NumLock",
     "NumLock", 0, KeyEvent::Named(KeyName::kNumLock)},
    {"Ctrl-C", "\x03", 'c', SDL_SCANCODE_C, SDLK_c, "KeyC", "c", kCtrl, KeyEvent::Character(3)},
    {"Ctrl-2", "", '2', SDL_SCANCODE_2, SDLK_2, "Digit2", "2", kCtrl, KeyEvent::Character(0)},
    {"Ctrl-[", "", '[', SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, "BracketLeft", "[", kCtrl,
     KeyEvent::Character(27)},
    {"Ctrl-\\", "\x1c", '\\', SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, "Backslash", "\\", kCtrl,
     KeyEvent::Character(28)},
    {"Ctrl-]", "\x1d", ']', SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, "BracketRight", "]",
     kCtrl, KeyEvent::Character(29)},
    {"Ctrl-6", "\x1e", '6', SDL_SCANCODE_6, SDLK_6, "Digit6", "6", kCtrl, KeyEvent::Character(30)},
};

TEST(FrontEndsAgree, EveryChordIsTheSameKeyEventInTheTerminalTheWindowAndThePage) {
  for (const Chord& chord : kChords) {
    SCOPED_TRACE(chord.name);
    // Compared as a whole vector, so a chord that decodes to its event plus a stray key fails too.
    const std::vector<KeyEvent> one{chord.expected};
    if (!chord.legacy.empty()) {
      EXPECT_EQ(FromTerminal(chord.legacy), one) << "terminal";
    }
    EXPECT_EQ(FromTerminal(Kitty(chord.kitty_number, chord.modifiers)), one) << "kitty protocol";

    // Only Ctrl and Alt are carried over; a row with Shift would need its own line here, or the
    // window would be tested without it.
    std::uint16_t mod = KMOD_NONE;
    if (chord.modifiers & kCtrl) mod |= KMOD_LCTRL;
    if (chord.modifiers & kAlt) mod |= KMOD_LALT;
    EXPECT_EQ(KeyDownFor(chord.scancode, chord.keycode, mod),
              (KeyDown{KeyDown::Kind::kKey, chord.expected}))
        << "window";

    // The last value says AltGraph is not down. With it down, Ctrl+Alt and c would be the typed
    // character instead of the break request.
    EXPECT_EQ(KeyFromBrowser({chord.code, chord.key, chord.modifiers, false}), chord.expected)
        << "page";
  }
}

// The special keys' table of the README, row by row.
std::vector<std::vector<std::string>> SpecialKeyRows() {
  // If the file can't be opened, the loop reads nothing and the result is empty, which the
  // caller's first assertion reports.
  std::ifstream file(std::string(LETRDRIL_SOURCE_DIR) + "/README.md");
  std::string line;
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  while (std::getline(file, line)) {
    // rfind from position 0 matches only at the line's start, so the heading must begin with
    // exactly this text, though more columns may follow.
    if (line.rfind("| PC key | In the terminal | In the window |", 0) == 0) {
      inside = true;
      std::getline(file, line);  // the rule under the heading
      continue;
    }
    if (!inside) continue;
    // The first line without a leading bar ends the table, so later tables are not read.
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the first column. The spaces around each text stay:
    // "| A | B |" gives " A " and " B ".
    std::stringstream cut(line.substr(1));
    std::string cell;
    while (std::getline(cut, cell, '|')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Builds the chord names from the key tables themselves, so a chord added there fails here until
// the README names it.
TEST(FrontEndsAgree, TheDocsNameEveryChordOfThePcTable) {
  const auto rows = SpecialKeyRows();
  ASSERT_FALSE(rows.empty());
  for (const RequestName& request : kRequestNames) {
    SCOPED_TRACE(std::string(request.pc_key));
    std::vector<std::string> chords;
    for (const CtrlAltChord& chord : kCtrlAltChords) {
      if (chord.request == request.request) {
        // Subtracting 32 makes a small ASCII letter a capital: c, 99, becomes C, 67.
        chords.push_back("Ctrl-Alt-" + std::string(1, static_cast<char>(chord.letter - 32)));
      }
    }
    for (const SystemKeyRow& key : kSystemKeys) {
      // Two separate checks, since a key can make one request alone and another with Ctrl, as
      // Pause does with hold and break.
      if (key.alone == request.request) chords.emplace_back(key.name);
      if (key.with_ctrl == request.request) chords.push_back("Ctrl-" + std::string(key.name));
    }
    const std::vector<std::string>* row = nullptr;
    for (const auto& candidate : rows) {
      // The size check keeps columns 1 and 2 in range for the searches below; the added spaces
      // match the padding left in the cells.
      if (candidate.size() >= 3 && candidate[0] == " " + std::string(request.pc_key) + " ") {
        row = &candidate;
      }
    }
    // Must be an ASSERT, which leaves the test before the null row is dereferenced.
    ASSERT_NE(row, nullptr) << "no row in the README's table of special keys";
    for (const std::string& chord : chords) {
      // A substring search, so one cell may list several chords in any order with other words
      // between them.
      EXPECT_NE((*row)[1].find(chord), std::string::npos) << "terminal: " << chord;
      EXPECT_NE((*row)[2].find(chord), std::string::npos) << "window: " << chord;
    }
  }
}

}  // namespace
}  // namespace letrdril::testing
