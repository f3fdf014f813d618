// What the program makes of a terminal: the locale's codeset and the
// probe's answer to the charset, the Alt mode to give back, the cursor style
// to give back; and the characters drawn on a terminal that is not UTF-8.
#include "terminal/terminal_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "common/cp437.h"

namespace letrdril::testing {
namespace {

TerminalAnswers Answered(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.Feed(bytes, keys);
  EXPECT_TRUE(keys.empty());
  return decoder.answers();
}

TEST(TerminalProbeTest, CharsetFromTheLocaleAndTheTerminalsAnswer) {
  EXPECT_EQ(CharsetOfCodeset("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(CharsetOfCodeset("utf8"), Charset::kUtf8);
  EXPECT_EQ(CharsetOfCodeset("ISO-8859-1"), Charset::kLatin1);
  EXPECT_EQ(CharsetOfCodeset("ISO-8859-15"), Charset::kLatin1);
  EXPECT_EQ(CharsetOfCodeset("ANSI_X3.4-1968"), Charset::kAscii);  // the C locale
  EXPECT_EQ(CharsetOfCodeset("KOI8-R"), Charset::kAscii);

  const TerminalAnswers one_column = Answered("\033[2;2R\033[?1;2c");
  const TerminalAnswers two_columns = Answered("\033[2;3R\033[?1;2c");
  const TerminalAnswers silent = Answered("\033[?1;2c");
  // A UTF-8 locale is trusted; otherwise the terminal's answer decides, and
  // without one the locale's 8-bit set is used.
  EXPECT_EQ(ChooseCharset(Charset::kUtf8, two_columns), Charset::kUtf8);
  EXPECT_EQ(ChooseCharset(Charset::kAscii, one_column), Charset::kUtf8);
  EXPECT_EQ(ChooseCharset(Charset::kLatin1, two_columns), Charset::kLatin1);
  EXPECT_EQ(ChooseCharset(Charset::kAscii, two_columns), Charset::kAscii);
  EXPECT_EQ(ChooseCharset(Charset::kLatin1, silent), Charset::kLatin1);
  EXPECT_NE(StartQueries(true).find("\033[6n"), std::string::npos);
  EXPECT_EQ(StartQueries(false).find("\033[6n"), std::string::npos);
}

TEST(TerminalProbeTest, AltModeGivenBackOnlyWhereItWasChanged) {
  struct Case {
    const char* what;
    std::string answers;
    bool give_back;
    bool eighth_bit;
  };
  const Case cases[] = {
      {"xterm as it comes", "\033[?1036;2$y\033[?1034;1$y\033[?64c", true, false},
      {"already set", "\033[?1036;1$y\033[?1034;1$y\033[?64c", false, false},
      {"unknown mode, eighth bit set", "\033[?1036;0$y\033[?1034;1$y\033[?64c", false, true},
      {"permanently reset", "\033[?1036;4$y\033[?1034;4$y\033[?65c", false, false},
      {"no answer at all", "\033[?6c", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalAnswers answers = Answered(c.answers);
    EXPECT_EQ(AltPrefixToGiveBack(answers), c.give_back);
    EXPECT_EQ(AltSetsEighthBit(answers), c.eighth_bit);
  }
}

std::map<std::string, std::string> g_environment;
const char* FakeEnvironment(const char* name) {
  const auto found = g_environment.find(name);
  return found == g_environment.end() ? nullptr : found->second.c_str();
}

TEST(TerminalProbeTest, CursorStyleGivenBackAsFoundOrLeftAlone) {
  struct Case {
    const char* what;
    std::string answers;
    std::map<std::string, std::string> environment;
    CursorStyleChoice expected;
  };
  const Case cases[] = {
      {"not answered yet", "", {}, {false, false, -1}},
      {"answered: steady block", "\033P1$r2 q\033\\", {}, {true, true, 2}},
      {"answered: the default", "\033P1$r q\033\\\033[?65c", {}, {true, true, 0}},
      {"no answer: urxvt, st",
       "\033[?1;2c",
       {{"TERM", "rxvt-unicode-256color"}},
       {true, false, -1}},
      {"no answer, ignores 0: konsole",
       "\033[?62;1;4c",
       {{"KONSOLE_VERSION", "221201"}},
       {true, false, -1}},
      {"no answer, reads 0 as default: alacritty",
       "\033[?6c",
       {{"TERM", "alacritty"}},
       {true, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_environment = c.environment;
    const CursorStyleChoice choice = ChooseCursorStyle(Answered(c.answers), FakeEnvironment);
    EXPECT_EQ(choice.decided, c.expected.decided);
    EXPECT_EQ(choice.may_change, c.expected.may_change);
    EXPECT_EQ(choice.restore, c.expected.restore);
  }
}

// Entries of the kinds setupterm refuses, compiled into a folder of the
// test's own (Debian's ncurses-base lacks them): a generic one, two hard-copy
// ones, and one that is neither but has no cursor addressing.
constexpr char kRefusedEntries[] =
    "unknown|unknown terminal type,\n\tgn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "lpr|printer|line printer,\n\thc, os, cols#132, lines#66, bel=^G, cr=\\r, ff=^L,\n"
    "tty33|model 33 teletype,\n\thc, os, xon, cols#72, bel=^G, cr=\\r, ind=\\n,\n"
    "glass|no cursor addressing,\n\tcols#80, lines#24, bel=^G, cr=\\r, clear=^L,\n";

TEST(TerminalProbeTest, TerminalsWithoutCursorAddressingAreRefused) {
  char folder[] = "/tmp/letrdril-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string source = std::string(folder) + "/refused.ti";
  std::ofstream(source) << kRefusedEntries;
  ASSERT_EQ(std::system(("tic -o " + std::string(folder) + " " + source).c_str()), 0);
  const char* saved = std::getenv("TERMINFO");
  const std::string saved_value = saved ? saved : "";
  setenv("TERMINFO", folder, 1);

  struct Case {
    const char* term;
    bool addresses;
  };
  const Case cases[] = {
      {"dumb", false},
      {"unknown", false},  // generic
      {"lpr", false},      // hard copy
      {"printer", false},  // another name of the same entry
      {"tty33", false},    // hard copy
      {"glass", false},    // no cup
      {"xterm", true},
      {"vt100", true},
      {"no-such-terminal-anywhere", true},  // no entry here: the common sequences are tried
      {nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    EXPECT_EQ(TerminalAddressesCursor(c.term), c.addresses);
  }
  // A refused entry leaves nothing loaded behind it: the next look is sound.
  EXPECT_TRUE(TerminalAddressesCursor("xterm"));

  if (saved) {
    setenv("TERMINFO", saved_value.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
}

TEST(CharsetGlyphsTest, EightBitTerminalsGetOnlyTheirOwnBytes) {
  struct Case {
    std::uint8_t code;
    std::string latin1;
    std::string ascii;
  };
  const Case cases[] = {
      {'A', "A", "A"},
      {130, "\xE9", "e"},
      // Lines and corners: DEC special graphics, double lines as single.
      {179, "\x1b(0x\x1b(B", "\x1b(0x\x1b(B"},
      {186, "\x1b(0x\x1b(B", "\x1b(0x\x1b(B"},
      {196, "\x1b(0q\x1b(B", "\x1b(0q\x1b(B"},
      {205, "\x1b(0q\x1b(B", "\x1b(0q\x1b(B"},
      {201, "\x1b(0l\x1b(B", "\x1b(0l\x1b(B"},
      {185, "\x1b(0u\x1b(B", "\x1b(0u\x1b(B"},
      {188, "\x1b(0j\x1b(B", "\x1b(0j\x1b(B"},
      {210, "\x1b(0w\x1b(B", "\x1b(0w\x1b(B"},  // the banners' ╥
      {214, "\x1b(0l\x1b(B", "\x1b(0l\x1b(B"},  // ╓
      {177, "\x1b(0a\x1b(B", "\x1b(0a\x1b(B"},  // ▒: the checkerboard
      {220, "#", "#"},                            // ▄: no line for it
      {225, "\xDF", "B"},
      {1, "@", "@"},
      {219, "\x1b[7m \x1b[27m", "\x1b[7m \x1b[27m"},  // the full block: reverse video
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    std::string latin1, ascii;
    AppendGlyph(Charset::kLatin1, c.code, latin1);
    AppendGlyph(Charset::kAscii, c.code, ascii);
    EXPECT_EQ(latin1, c.latin1);
    EXPECT_EQ(ascii, c.ascii);
  }
  // Every code: ASCII gets printable ASCII only; Latin-1 never a C1 byte.
  for (int code = 0; code < 256; ++code) {
    std::string latin1, ascii;
    AppendGlyph(Charset::kLatin1, static_cast<std::uint8_t>(code), latin1);
    AppendGlyph(Charset::kAscii, static_cast<std::uint8_t>(code), ascii);
    for (const char c : ascii) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte == 0x1b || (byte >= 0x20 && byte < 0x7F)) << code;
    }
    for (const char c : latin1) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte >= 0x7F && byte < 0xA0) << code;
    }
    // The graphics set is never left on.
    if (ascii.find("\x1b(0") != std::string::npos) {
      EXPECT_TRUE(ascii.ends_with("\x1b(B")) << code;
    }
  }
}

}  // namespace
}  // namespace letrdril::testing
