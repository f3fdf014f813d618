// The bytes that eight real terminal emulators send for the keys of the
// line input and the three requests (recorded from xterm 379, kitty 0.26,
// alacritty 0.11, rxvt-unicode 9.30, st 0.9, mlterm 3.9, xfce4-terminal 1.0
// and konsole 22.12 under X, each with its own default settings), decoded
// to the PC keys they stand for: Alt as the eighth bit, as an Esc prefix,
// and through the kitty keyboard protocol. Chords a terminal keeps for
// itself (it sends nothing) are not in the table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "key_print.h"
#include "terminal/keys/key_decoder.h"

namespace letrdril::testing {
namespace {

enum class Setting {
  kAsItComes,  // the terminal's defaults; Alt as Esc where it was asked for (CSI ? 1036 h)
  kEighthBit,  // Alt as the eighth bit, where the terminal could not be asked otherwise
  kKitty,      // the kitty keyboard protocol switched on
};

struct Row {
  const char* terminal;
  Setting setting;
  const char* key;
  std::string bytes;
  KeyEvent expected;
};

constexpr std::uint8_t kAlt = kAltModifier;
constexpr std::uint8_t kCtrl = kControlModifier;
constexpr KeyEvent kBreak = KeyEvent::Named(KeyName::kBreakRequest);
constexpr KeyEvent kHold = KeyEvent::Named(KeyName::kHoldRequest);
constexpr KeyEvent kPrintCopy = KeyEvent::Named(KeyName::kPrintCopyRequest);
constexpr KeyEvent kInsert = KeyEvent::Named(KeyName::kInsert);
constexpr KeyEvent kDelete = KeyEvent::Named(KeyName::kDelete);
constexpr KeyEvent kHome = KeyEvent::Named(KeyName::kHome);
constexpr KeyEvent kEnd = KeyEvent::Named(KeyName::kEnd);
constexpr KeyEvent kCtrlEnd = KeyEvent::Named(KeyName::kEnd, kCtrl);
constexpr KeyEvent kCtrlLeft = KeyEvent::Named(KeyName::kLeft, kCtrl);
constexpr KeyEvent kF1 = KeyEvent::Function(1);
constexpr KeyEvent kF3 = KeyEvent::Function(3);
constexpr KeyEvent kAltA = KeyEvent::Character('a', kAlt);
constexpr KeyEvent kCtrlC = KeyEvent::Character(3);

// The Esc-prefixed Ctrl-Alt chords, as most of them send them.
std::vector<Row> EscChords(const char* terminal, bool c, bool s) {
  std::vector<Row> rows = {
      {terminal, Setting::kAsItComes, "Ctrl-Alt-P", "\033\020", kPrintCopy},
      {terminal, Setting::kAsItComes, "Ctrl-Alt-B", "\033\002", kBreak},
      {terminal, Setting::kAsItComes, "Ctrl-Alt-N", "\033\016", kHold},
      {terminal, Setting::kAsItComes, "Alt-a", "\033a", kAltA},
  };
  if (c) rows.push_back({terminal, Setting::kAsItComes, "Ctrl-Alt-C", "\033\003", kBreak});
  if (s) rows.push_back({terminal, Setting::kAsItComes, "Ctrl-Alt-S", "\033\023", kHold});
  return rows;
}

std::vector<Row> Table() {
  using S = Setting;
  std::vector<Row> rows = {
      // xterm as it comes sends Alt as the eighth bit; the C1 characters are
      // read as Alt whatever the setting, the Latin-1 letters only where
      // asking for Esc did not take.
      {"xterm", S::kAsItComes, "Ctrl-Alt-C", "\xC2\x83", kBreak},
      {"xterm", S::kAsItComes, "Ctrl-Alt-S", "\xC2\x93", kHold},
      {"xterm", S::kAsItComes, "Ctrl-Alt-P", "\xC2\x90", kPrintCopy},
      {"xterm", S::kAsItComes, "Ctrl-Alt-B", "\xC2\x82", kBreak},
      {"xterm", S::kAsItComes, "Ctrl-Alt-N", "\xC2\x8E", kHold},
      {"xterm", S::kEighthBit, "Alt-a", "\xC3\xA1", kAltA},
      {"xterm", S::kEighthBit, "Alt-s", "\xC3\xB3", KeyEvent::Character('s', kAlt)},
      {"xterm", S::kAsItComes, "Insert", "\033[2~", kInsert},
      {"xterm", S::kAsItComes, "Delete", "\033[3~", kDelete},
      {"xterm", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"xterm", S::kAsItComes, "End", "\033[F", kEnd},
      {"xterm", S::kAsItComes, "Home", "\033[H", kHome},
      {"xterm", S::kAsItComes, "F1", "\033OP", kF1},
      {"xterm", S::kAsItComes, "F3", "\033OR", kF3},
      {"xterm", S::kAsItComes, "Ctrl-Left", "\033[1;5D", kCtrlLeft},
      {"xterm", S::kAsItComes, "Ctrl-C", "\003", kCtrlC},
      // mlterm as it comes drops Alt from Ctrl-Alt-letter (Ctrl-Alt-C is
      // Ctrl-C) and sets the eighth bit for Alt-letter; asked, it sends Esc.
      {"mlterm", S::kAsItComes, "Ctrl-Alt-C, as it comes", "\003", kCtrlC},
      {"mlterm", S::kEighthBit, "Alt-a, as it comes", "\xC3\xA1", kAltA},
      {"mlterm", S::kAsItComes, "Insert", "\033[2~", kInsert},
      {"mlterm", S::kAsItComes, "Delete", "\033[3~", kDelete},
      {"mlterm", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"mlterm", S::kAsItComes, "F1", "\033OP", kF1},
      // kitty before its protocol is on: xterm's forms, and the keys xterm
      // has no form for already in the protocol's.
      {"kitty", S::kAsItComes, "Pause", "\033[57362u", kHold},
      {"kitty", S::kAsItComes, "Ctrl-Pause", "\033[57362;5u", kBreak},
      {"kitty", S::kAsItComes, "Ctrl-PrintScreen", "\033[57361;5u", kPrintCopy},
      {"kitty", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      // kitty with the protocol on (flags 29; Num Lock on adds 128).
      {"kitty", S::kKitty, "Ctrl-Alt-C", "\033[99;7u", kBreak},
      {"kitty", S::kKitty, "Ctrl-Alt-S", "\033[115;7u", kHold},
      {"kitty", S::kKitty, "Ctrl-Alt-P", "\033[112;7u", kPrintCopy},
      {"kitty", S::kKitty, "Ctrl-Alt-B", "\033[98;7u", kBreak},
      {"kitty", S::kKitty, "Ctrl-Alt-N", "\033[110;7u", kHold},
      {"kitty", S::kKitty, "Alt-a", "\033[97;3u", kAltA},
      {"kitty", S::kKitty, "Insert", "\033[2~", kInsert},
      {"kitty", S::kKitty, "Delete", "\033[3~", kDelete},
      {"kitty", S::kKitty, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"kitty", S::kKitty, "F1", "\033[P", kF1},
      {"kitty", S::kKitty, "F3", "\033[R", kF3},
      {"kitty", S::kKitty, "Pause", "\033[57362u", kHold},
      {"kitty", S::kKitty, "Ctrl-Pause", "\033[57362;5u", kBreak},
      {"kitty", S::kKitty, "Ctrl-Num Lock", "\033[57360;5u", kHold},
      {"kitty", S::kKitty, "Ctrl-Scroll Lock", "\033[57359;133u", kBreak},
      {"kitty", S::kKitty, "Shift alone", "\033[57441;129u", KeyEvent::Named(KeyName::kShift)},
      {"kitty", S::kKitty, "Ctrl alone", "\033[57442u", KeyEvent::Named(KeyName::kControl)},
      {"kitty", S::kKitty, "Ctrl-C", "\033[99;133u", kCtrlC},
      {"kitty", S::kKitty, "Ctrl-R", "\033[114;133u", KeyEvent::Character(18)},
      {"kitty", S::kKitty, "Enter", "\033[13;129u", KeyEvent::Character(13)},
      {"kitty", S::kKitty, "Esc", "\033[27;129u", KeyEvent::Character(27)},
      {"kitty", S::kKitty, "Backspace", "\033[127;129u", KeyEvent::Character(8)},
      {"kitty", S::kKitty, "Shift-Tab", "\033[9;130u", KeyEvent::Named(KeyName::kShiftTab)},
      {"kitty", S::kKitty, "a full stop", "\033[46;;46u", KeyEvent::Character('.')},
      {"alacritty", S::kAsItComes, "Insert", "\033[2~", kInsert},
      {"alacritty", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"alacritty", S::kAsItComes, "F1", "\033OP", kF1},
      // rxvt-unicode keeps Ctrl-Alt-C (copy) and Ctrl-Alt-S (scrollback search).
      {"urxvt", S::kAsItComes, "Insert", "\033[2~", kInsert},
      {"urxvt", S::kAsItComes, "Delete", "\033[3~", kDelete},
      {"urxvt", S::kAsItComes, "Ctrl-End", "\033[8^", kCtrlEnd},
      {"urxvt", S::kAsItComes, "End", "\033[8~", kEnd},
      {"urxvt", S::kAsItComes, "Home", "\033[7~", kHome},
      {"urxvt", S::kAsItComes, "F1", "\033[11~", kF1},
      {"urxvt", S::kAsItComes, "Ctrl-Left", "\033Od", kCtrlLeft},
      // st sends the terminal's own editing commands for its editing keys.
      {"st", S::kAsItComes, "Insert", "\033[4h", kInsert},
      {"st", S::kAsItComes, "Delete", "\033[P", kDelete},
      {"st", S::kAsItComes, "Ctrl-End", "\033[J", kCtrlEnd},
      {"st", S::kAsItComes, "End", "\033[4~", kEnd},
      {"st", S::kAsItComes, "Home", "\033[H", kHome},
      {"st", S::kAsItComes, "F1", "\033OP", kF1},
      {"st", S::kAsItComes, "Ctrl-Left", "\033[1;5D", kCtrlLeft},
      // xfce4-terminal keeps F1 (help); konsole keeps Ctrl-Alt-S (rename tab).
      {"xfce4-terminal", S::kAsItComes, "Insert", "\033[2~", kInsert},
      {"xfce4-terminal", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"konsole", S::kAsItComes, "Delete", "\033[3~", kDelete},
      {"konsole", S::kAsItComes, "Ctrl-End", "\033[1;5F", kCtrlEnd},
      {"konsole", S::kAsItComes, "F1", "\033OP", kF1},
  };
  for (const char* terminal : {"xterm", "mlterm", "kitty", "alacritty", "st", "xfce4-terminal"}) {
    for (Row& row : EscChords(terminal, true, true)) rows.push_back(row);
  }
  for (Row& row : EscChords("urxvt", false, false)) rows.push_back(row);
  for (Row& row : EscChords("konsole", true, false)) rows.push_back(row);
  return rows;
}

TEST(EmulatorKeysTest, EachTerminalsBytesAreItsKeys) {
  for (const Row& row : Table()) {
    SCOPED_TRACE(std::string(row.terminal) + ": " + row.key);
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    if (row.setting == Setting::kKitty) decoder.Feed("\033[?29u", keys);  // its answer
    decoder.set_eighth_bit_alt(row.setting == Setting::kEighthBit);
    decoder.Feed(row.bytes, keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(keys, std::vector<KeyEvent>{row.expected});
  }
}

}  // namespace
}  // namespace letrdril::testing
