// What letrdril asks a terminal at start, and what it makes of the answers:
// whether Alt comes as an Esc prefix, which cursor style to give back, and
// which characters the terminal can show. The decisions are pure functions
// of the answers (keys/terminal_answers.h) and the environment, so tests
// check them without a terminal.
#pragma once

#include <string>
#include <string_view>

#include "terminal/charset_glyphs.h"
#include "terminal/keys/key_decoder.h"
#include "terminal/keys/terminal_answers.h"

namespace letrdril {

// Alt with a key as Esc and that key (xterm's metaSendsEscape); off again.
inline constexpr std::string_view kAltPrefixOn = "\033[?1036h";
inline constexpr std::string_view kAltPrefixOff = "\033[?1036l";
// The same asked of the terminal outside tmux, through tmux's passthrough
// (where `allow-passthrough` is on; tmux drops it otherwise): the outer
// mode saved and set (XTSAVE, then 1036 h), and put back as it was saved
// (XTRESTORE). tmux itself does not pass Alt sent as the eighth bit on.
inline constexpr std::string_view kOuterAltPrefixOn =
    "\033Ptmux;\033\033[?1036s\033\033[?1036h\033\\";
inline constexpr std::string_view kOuterAltPrefixBack = "\033Ptmux;\033\033[?1036r\033\\";

// True inside tmux (it sets TMUX for what runs in its panes).
bool InsideTmux(const char* (*environment)(const char*));

// Where the charset probe writes its test character: row 2, so that the
// position report cannot be read as Shift-F3 (CSI 1;2R).
inline constexpr int kProbeRow = 2;

// The questions of the start, never waited for (save the charset probe):
// the kitty keyboard flags, the two Alt modes as they were found, the cursor
// style, and, with `probe_charset`, where a two-byte UTF-8 character leaves
// the cursor; last the device attributes, which every terminal answers, so
// that no other answer comes after them. Then Alt is asked for as an Esc
// prefix (kAltPrefixOn).
std::string StartQueries(bool probe_charset);
// The charset probe alone, then the device attributes: for a terminal whose
// keys are not read (standard input is a file), whose answers are read once.
std::string CharsetQuery();

// What the locale's codeset says (`codeset` as nl_langinfo gives it, or the
// part of LANG after the dot): kUtf8 to be trusted, else the 8-bit set to use
// when the terminal's own answer says it is not UTF-8 either.
Charset CharsetOfCodeset(std::string_view codeset);
// The locale's codeset from the environment (LC_ALL, LC_CTYPE, LANG), read
// through the C library where that locale is installed, from its name otherwise.
std::string LocaleCodeset();
// The charset to use: the locale's when it says UTF-8; otherwise UTF-8 only
// when the terminal moved one column for the probe's two-byte character.
Charset ChooseCharset(Charset locale, const TerminalAnswers& answers);

// Alt: whether the program must turn mode 1036 off on the way out (the mode
// was found reset, so asking for it changed it; no answer counts as reset),
// and whether Alt still sets the eighth bit (1036 unknown, 1034 set).
bool AltPrefixToGiveBack(const TerminalAnswers& answers);
bool AltSetsEighthBit(const TerminalAnswers& answers);

// The cursor: whether the program may change the cursor's style, and the
// DECSCUSR number that gives the terminal back its own. Decided once the
// terminal answered the style question, or answered the attributes without
// it: then only terminals known to read DECSCUSR 0 as the user's own style
// get shapes (and 0 on the way out); elsewhere the style is left alone.
struct CursorStyleChoice {
  bool decided = false;
  bool may_change = false;
  int restore = -1;  // the DECSCUSR number for the way out; -1 none
};
// `environment` reads a variable (null when unset).
CursorStyleChoice ChooseCursorStyle(const TerminalAnswers& answers,
                                    const char* (*environment)(const char*));

// False for terminals that cannot place the cursor (TERM=dumb, and those
// whose terminfo entry has no cursor addressing).
bool TerminalAddressesCursor(const char* term);

// The number of colours the terminfo entry of `term` gives; -1 when there is
// no entry or it says nothing.
int TerminfoColours(const char* term);

}  // namespace letrdril
