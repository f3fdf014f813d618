// The start-up questions and the choices made from their answers.
#include "terminal/terminal_probe.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace letrdril {
namespace {

// Codesets whose bytes 0xA0 to 0xFF are Latin-1's letters and signs.
constexpr std::array<std::string_view, 4> kLatin1Codesets = {"iso88591", "iso885915", "latin1",
                                                             "cp1252"};

// Lower case without '-' and '_': "ISO-8859-1" and "iso8859_1" alike.
std::string Normalised(std::string_view codeset) {
  std::string out;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Terminals that read DECSCUSR 0 as their user's own cursor style, told by
// the variables they set: kitty, alacritty and VTE's terminals (konsole
// ignores 0, and xterm, urxvt, st and mlterm read it as a blinking block).
constexpr std::array<std::string_view, 3> kDefaultStyleVariables = {
    "KITTY_WINDOW_ID", "ALACRITTY_WINDOW_ID", "VTE_VERSION"};
constexpr std::array<std::string_view, 2> kDefaultStyleTerms = {"xterm-kitty", "alacritty"};

}  // namespace

namespace {

// é in UTF-8 at the probe row's start, the cursor's place asked, and the row
// blanked again; the cursor is saved and put back around it.
std::string CharsetProbe() {
  return "\0337\033[" + std::to_string(kProbeRow) + ";1H\xC3\xA9\033[6n\r\033[K\0338";
}

constexpr std::string_view kAttributesQuery = "\033[c";  // the last answer

}  // namespace

bool InsideTmux(const char* (*environment)(const char*)) {
  const char* tmux = environment("TMUX");
  return tmux != nullptr && *tmux != '\0';
}

std::string StartQueries(bool probe_charset) {
  std::string out = "\033[?u";        // kitty keyboard flags
  out += "\033[?1036$p\033[?1034$p";  // the Alt modes as found
  out += "\033P$q q\033\\";           // the cursor style (DECRQSS)
  if (probe_charset) out += CharsetProbe();
  out += kAttributesQuery;
  out += kAltPrefixOn;
  return out;
}

std::string CharsetQuery() {
  return CharsetProbe() + std::string(kAttributesQuery);
}

Charset CharsetOfCodeset(std::string_view codeset) {
  const std::string name = Normalised(codeset);
  if (name == "utf8") return Charset::kUtf8;
  for (const std::string_view latin1 : kLatin1Codesets) {
    if (name == latin1) return Charset::kLatin1;
  }
  return Charset::kAscii;
}

std::string LocaleCodeset() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (name == nullptr) return "ANSI_X3.4-1968";  // the C locale
  if (const locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  // Not installed: the name says it ("de_DE.ISO-8859-1@euro").
  const std::string_view text = name;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return "ANSI_X3.4-1968";
  return std::string(text.substr(dot + 1, text.find('@', dot) - dot - 1));
}

Charset ChooseCharset(Charset locale, const TerminalAnswers& answers) {
  if (locale == Charset::kUtf8) return Charset::kUtf8;
  // One column for two bytes: the terminal read them as one UTF-8 character.
  if (answers.position_row == kProbeRow && answers.position_column == 2) return Charset::kUtf8;
  return locale;
}

bool AltPrefixToGiveBack(const TerminalAnswers& answers) {
  // Found set (1, 3) or unchangeable (4), or unknown to the terminal (0):
  // asking changed nothing. Reset (2), or no answer: give it back.
  return answers.alt_sends_escape == 2 || answers.alt_sends_escape < 0;
}

bool AltSetsEighthBit(const TerminalAnswers& answers) {
  const bool prefix_taken = answers.alt_sends_escape >= 1 && answers.alt_sends_escape <= 3;
  const bool eighth_bit = answers.alt_sets_eighth_bit == 1 || answers.alt_sets_eighth_bit == 3;
  return !prefix_taken && eighth_bit;
}

CursorStyleChoice ChooseCursorStyle(const TerminalAnswers& answers,
                                    const char* (*environment)(const char*)) {
  CursorStyleChoice choice;
  if (answers.cursor_style >= 0) {
    choice = {true, true, answers.cursor_style};
    return choice;
  }
  if (!answers.attributes) return choice;  // not yet
  choice.decided = true;
  bool reads_zero_as_default = false;
  for (const std::string_view variable : kDefaultStyleVariables) {
    const char* value = environment(std::string(variable).c_str());
    if (value && *value) reads_zero_as_default = true;
  }
  const char* term = environment("TERM");
  for (const std::string_view name : kDefaultStyleTerms) {
    if (term && name == term) reads_zero_as_default = true;
  }
  if (reads_zero_as_default) {
    choice.may_change = true;
    choice.restore = 0;
  }
  return choice;
}

}  // namespace letrdril
