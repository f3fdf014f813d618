// The key decoder: one table of byte sequences and the keys they make, fed
// whole, byte by byte and split at every point; the Esc timeout; sequences
// and strings that are swallowed; the terminal's answers to the start-up
// queries; and the request keys as the README lists them.
#include "terminal/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "key_print.h"
#include "terminal/keys/key_requests.h"

namespace letrdril::testing {
namespace {

using Keys = std::vector<KeyEvent>;

// Short names for the modifier bits, which the expected keys join with a bitwise or: kShift | kAlt
// | kCtrl stands for all three held at once.
constexpr std::uint8_t kShift = kShiftModifier;
constexpr std::uint8_t kAlt = kAltModifier;
constexpr std::uint8_t kCtrl = kControlModifier;

// The code is the PC's own character code, not Unicode: é is expected as 130 and the full block as
// 219. It is an int so that both char literals and plain numbers fit; the cast keeps only the low
// eight bits, so a code above 255 would turn silently into another character.
KeyEvent Ch(int code, std::uint8_t mods = 0) {
  return KeyEvent::Character(static_cast<std::uint8_t>(code), mods);
}
KeyEvent Nm(KeyName name, std::uint8_t mods = 0) {
  return KeyEvent::Named(name, mods);
}
// Function keys carry their number from 1, so F1 is Fn(1), and a modifier goes beside it: Shift-F3
// is Fn(3, kShift).
KeyEvent Fn(int number, std::uint8_t mods = 0) {
  return KeyEvent::Function(number, mods);
}

// Makes one unmodified key of each byte and decodes nothing, so it suits ASCII text only: é in
// UTF-8 would come out as two keys, where the decoder gives one.
Keys Typed(std::string_view text) {
  Keys keys;
  for (const char c : text) keys.push_back(Ch(static_cast<unsigned char>(c)));
  return keys;
}

// Feeds the chunks in turn, without a timeout between them.
Keys Decode(const std::vector<std::string>& chunks) {
  // One decoder takes all the chunks, so whatever it holds at the end of one chunk is still there
  // for the next. A new one is made on each call, so an unfinished sequence in one case can't
  // spoil the case after it.
  KeyDecoder decoder;
  Keys keys;
  // Feed adds to the end of keys and leaves earlier ones in place; the result is therefore the
  // keys of all chunks in order.
  for (const std::string& chunk : chunks) decoder.Feed(chunk, keys);
  return keys;
}

struct Case {
  const char* what;
  // A std::string and not a C string, because a case may hold a zero byte. Such a case has to give
  // its length, as the control byte case does with its 5, or the text would end at the zero.
  std::string bytes;
  // An empty list means that the bytes must be swallowed without a trace. Several swallowing cases
  // end in an ordinary letter instead, which also shows that the decoder is back to reading plain
  // text.
  Keys keys;
};

// Every case ends with its last byte: nothing is left waiting for a timeout.
const std::vector<Case>& Cases() {
  using K = KeyName;
  // Built once, on the first call, and then shared by the tests through the reference. Where a hex
  // escape is followed by a letter that is also a hex digit, the literal is split in two: "\xBF"
  // "a" is two bytes, while "\xBFa" would be read as one escape. In the kitty forms the modifier
  // parameter is again one more than its bits: in "\033[97;65u" 65 - 1 = 64 is caps lock, so 97
  // gives 'A'. A number after a colon there is the event: 3, a release, gives no key, while 2, a
  // repeat, gives one.
  static const std::vector<Case> cases = {
      // Plain bytes.
      {"letters and signs", "aZ 9~", Typed("aZ 9~")},
      {"CR is Enter", "\r", {Ch(13)}},
      {"LF is Ctrl-J", "\n", {Ch(10)}},
      {"Tab", "\t", {Ch(9)}},
      {"DEL is Backspace", "\x7f", {Ch(8)}},
      {"^H is Backspace", "\b", {Ch(8)}},
      {"control bytes are their codes",
       std::string("\001\003\022\037\0", 5),
       {Ch(1), Ch(3), Ch(18), Ch(31), Ch(0)}},
      // Cursor and editing keys in every common form.
      {"arrows CSI",
       "\033[A\033[B\033[C\033[D",
       {Nm(K::kUp), Nm(K::kDown), Nm(K::kRight), Nm(K::kLeft)}},
      {"arrows SS3",
       "\033OA\033OB\033OC\033OD",
       {Nm(K::kUp), Nm(K::kDown), Nm(K::kRight), Nm(K::kLeft)}},
      {"Home",
       "\033[H\033OH\033[1~\033[7~",
       {Nm(K::kHome), Nm(K::kHome), Nm(K::kHome), Nm(K::kHome)}},
      {"End", "\033[F\033OF\033[4~\033[8~", {Nm(K::kEnd), Nm(K::kEnd), Nm(K::kEnd), Nm(K::kEnd)}},
      {"Ins Del PgUp PgDn",
       "\033[2~\033[3~\033[5~\033[6~",
       {Nm(K::kInsert), Nm(K::kDelete), Nm(K::kPageUp), Nm(K::kPageDown)}},
      {"Shift-Tab", "\033[Z", {Nm(K::kShiftTab)}},
      // Function keys: xterm, rxvt, the Linux console.
      {"F1-F4 SS3", "\033OP\033OQ\033OR\033OS", {Fn(1), Fn(2), Fn(3), Fn(4)}},
      {"F1-F12 CSI ~",
       "\033[11~\033[12~\033[13~\033[14~\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~"
       "\033[23~\033[24~",
       {Fn(1), Fn(2), Fn(3), Fn(4), Fn(5), Fn(6), Fn(7), Fn(8), Fn(9), Fn(10), Fn(11), Fn(12)}},
      {"F1-F5 Linux console",
       "\033[[A\033[[B\033[[C\033[[D\033[[E",
       {Fn(1), Fn(2), Fn(3), Fn(4), Fn(5)}},
      {"F2-F4 CSI letters", "\033[Q\033[R\033[S", {Fn(2), Fn(3), Fn(4)}},
      {"modified F keys",
       "\033[1;2P\033[1;5R\033[15;3~\033[24;5~\033O2Q",
       {Fn(1, kShift), Fn(3, kCtrl), Fn(5, kAlt), Fn(12, kCtrl), Fn(2, kShift)}},
      // Modifiers from the parameter: 1 + (shift 1, alt 2, ctrl 4).
      {"Ctrl-Left Ctrl-Right", "\033[1;5D\033[1;5C", {Nm(K::kLeft, kCtrl), Nm(K::kRight, kCtrl)}},
      {"Ctrl-End Ctrl-Home", "\033[1;5F\033[1;5H", {Nm(K::kEnd, kCtrl), Nm(K::kHome, kCtrl)}},
      {"Ctrl-PgUp Ctrl-PgDn",
       "\033[5;5~\033[6;5~",
       {Nm(K::kPageUp, kCtrl), Nm(K::kPageDown, kCtrl)}},
      {"Shift Alt and all three",
       "\033[1;2A\033[1;3B\033[1;8D\033[3;4~",
       {Nm(K::kUp, kShift), Nm(K::kDown, kAlt), Nm(K::kLeft, kShift | kAlt | kCtrl),
        Nm(K::kDelete, kShift | kAlt)}},
      {"old form CSI mods letter", "\033[5D\033O5C", {Nm(K::kLeft, kCtrl), Nm(K::kRight, kCtrl)}},
      {"rxvt modified keys",
       "\033[a\033Od\033[2^\033[3$\033[5@",
       {Nm(K::kUp, kShift), Nm(K::kLeft, kCtrl), Nm(K::kInsert, kCtrl), Nm(K::kDelete, kShift),
        Nm(K::kPageUp, kCtrl | kShift)}},
      {"Alt as ESC ESC before a sequence", "\033\033[A", {Nm(K::kUp, kAlt)}},
      {"keypad application mode", "\033OM\033Oq\033Ok", {Ch(13), Ch('1'), Ch('+')}},
      // Alt as an Esc prefix.
      {"Alt with letters", "\033a\033A\033 ", {Ch('a', kAlt), Ch('A', kAlt), Ch(' ', kAlt)}},
      {"Alt with control bytes",
       "\033\001\033\x7f\033\r",
       {Ch(1, kAlt), Ch(8, kAlt), Ch(13, kAlt)}},
      {"Alt with UTF-8", "\033\xC3\xA9", {Ch(130, kAlt)}},
      {"C1 characters are Alt with a control character",
       "\xC2\x81\xC2\x89\xC2\x9F",
       {Ch(1, kAlt), Ch(9, kAlt), Ch(31, kAlt)}},
      // The three requests in every terminal.
      {"Ctrl-Alt-C is Ctrl-Break", "\033\003", {Nm(K::kBreakRequest)}},
      {"Ctrl-Alt-S is Ctrl-NumLock", "\033\023", {Nm(K::kHoldRequest)}},
      {"Ctrl-Alt-P is Ctrl-PrtSc", "\033\020", {Nm(K::kPrintCopyRequest)}},
      // UTF-8 to code page 437.
      {"accented letters", "\xC3\xA9\xC3\xBC\xC3\x87", {Ch(130), Ch(129), Ch(128)}},
      {"three and four byte forms", "\xE2\x96\x88\xCF\x80", {Ch(219), Ch(227)}},
      {"characters code page 437 lacks are refused",
       "\xE2\x82\xAC\xF0\x9F\x98\x80x",
       {Nm(KeyName::kRefusedCharacter), Nm(KeyName::kRefusedCharacter), Ch('x')}},
      {"control pictures are not typed back",
       "\xE2\x98\xBA\xE2\x8C\x82y",
       {Nm(KeyName::kRefusedCharacter), Nm(KeyName::kRefusedCharacter), Ch('y')}},
      {"a Latin letter the code page lacks is its base letter",
       "\xC5\x82\xC4\x9F",
       {Ch('l'), Ch('g')}},
      {"overlong forms", "\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAFz", {Ch('z')}},
      {"surrogates and past U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80\xF5\x80z", {Ch('z')}},
      {"stray continuation bytes",
       "\x80\xBF"
       "a",
       {Ch('a')}},
      {"a cut-off character drops, the next byte counts",
       "\xC3"
       "a\xE2\x96\r",
       {Ch('a'), Ch(13)}},
      // The kitty keyboard protocol.
      {"kitty text keys",
       "\033[97u\033[97;2;65u\033[97:65;2u\033[101;;233u",
       {Ch('a'), Ch('A'), Ch('A'), Ch(130)}},
      {"kitty shift and caps lock without text", "\033[49;2u\033[97;65u", {Ch('!'), Ch('A')}},
      {"kitty Ctrl and Alt",
       "\033[97;5u\033[99;5u\033[97;3u\033[49;5u\033[1089::99;5u",
       {Ch(1), Ch(3), Ch('a', kAlt), Nm(K::kOther), Ch(3)}},
      {"kitty Enter Tab Backspace Esc",
       "\033[13u\033[9u\033[9;2u\033[127u\033[27u\033[13;5u",
       {Ch(13), Ch(9), Nm(K::kShiftTab), Ch(8), Ch(27), Ch(13, kCtrl)}},
      {"kitty functional keys",
       "\033[1;5D\033[2~\033[13~\033[57399u\033[57414u\033[57417u",
       {Nm(K::kLeft, kCtrl), Nm(K::kInsert), Fn(3), Ch('0'), Ch(13), Nm(K::kLeft)}},
      {"kitty modifier keys alone",
       "\033[57441u\033[57448;5u\033[57443u\033[57358u\033[57360u\033[57359u",
       {Nm(K::kShift), Nm(K::kControl), Nm(K::kAlt), Nm(K::kCapsLock), Nm(K::kNumLock),
        Nm(K::kScrollLock)}},
      {"kitty requests",
       "\033[57362;5u\033[57359;5u\033[57360;5u\033[57362u\033[57361;5u\033[99;7u\033[115;7u",
       {Nm(K::kBreakRequest), Nm(K::kBreakRequest), Nm(K::kHoldRequest), Nm(K::kHoldRequest),
        Nm(K::kPrintCopyRequest), Nm(K::kBreakRequest), Nm(K::kHoldRequest)}},
      {"kitty keys the PC lacked",
       "\033[57361u\033[57376u\033[57428u\033[57444u",
       {Nm(K::kOther), Nm(K::kOther), Nm(K::kOther), Nm(K::kOther)}},
      {"kitty releases ignored, repeats kept",
       "\033[97;1:3u\033[1;1:3A\033[5;5:3~\033[57441;2:3u\033[98;1:2u\033[1;5:1D",
       {Ch('b'), Nm(K::kLeft, kCtrl)}},
      {"modified other keys",
       "\033[27;5;97~\033[27;2;65~\033[27;5;13~",
       {Ch(1), Ch('A'), Ch(13, kCtrl)}},
      // Swallowed: answers, strings, unknown sequences, paste markers.
      {"query answers are not typed",
       "\033[?29u\033[?62;22c\033[>1;10;0c\033[24;80R\033[?2004;2$y\033[?1036;1$y"
       "\033P1$r2 q\033\\\033P0$r\033\\",
       {}},
      {"OSC DCS APC PM strings",
       "\033]11;rgb:0000/0000/0000\a\033]0;t\033\\\033P>|term(1)\033\\"
       "\033_Gi=1;OK\033\\\033^x\033\\q",
       {Ch('q')}},
      {"unknown sequences are swallowed whole",
       "\033[?1049h\033[38;5;1m\033[1;2;3;4X\033[99~\033[1;5x\033O5z\033[ q\033[>u"
       "b",
       {Ch('b')}},
      {"a very long sequence",
       "\033[" + std::string(500, '1') + ";" + std::string(40, ';') + "Xc",
       {Ch('c')}},
      {"bracketed paste", "\033[200~hi\r\033[201~", {Ch('h'), Ch('i'), Ch(13)}},
      {"a control byte cuts a sequence short",
       "\033[1;\r\033[2\030d\033O\033[B",
       {Ch(13), Ch('d'), Nm(K::kDown)}},
      {"X10 mouse report", "\033[M !!e", {Ch('e')}},
  };
  return cases;
}

// The same bytes go in as a single read and then as reads of one byte, so that a decoder that
// works only when a sequence arrives in one piece fails here.
TEST(KeyDecoderTest, DecodesEachFormWholeAndByteByByte) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode({c.bytes}), c.keys);
    std::vector<std::string> bytes;
    // The count and character form makes a string of exactly one byte, even when that byte is
    // zero.
    for (const char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.keys) << "byte by byte";
  }
}

// Covers what the test above can't: a read that ends in the middle of a sequence and a next one
// that brings several bytes at once, such as "\033[" followed by "1;5D\033[1;5C".
TEST(KeyDecoderTest, EverySplitPointGivesTheSameKeys) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Runs from 1 to one less than the size, so neither half is empty; a case of one byte, such as
    // CR, has no split and is passed over. The very long sequence has 545 bytes and so 544 splits.
    for (std::size_t at = 1; at < c.bytes.size(); ++at) {
      // ASSERT and not EXPECT: the first wrong split ends the test, where a fault in the long case
      // could otherwise print hundreds of failures.
      ASSERT_EQ(Decode({c.bytes.substr(0, at), c.bytes.substr(at)}), c.keys) << "split at " << at;
    }
  }
}

// A new case in the table must be complete by its last byte. One that ends in a bare Esc or an
// open sequence belongs in the timeout table below, as it would still be pending here.
TEST(KeyDecoderTest, NothingIsLeftPendingAfterACompleteCase) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    Keys keys;
    decoder.Feed(c.bytes, keys);
    EXPECT_FALSE(decoder.pending());
    // Called although nothing is pending: the comparison after it shows both that Feed alone gave
    // all the keys and that a needless timeout is harmless.
    decoder.Timeout(keys);
    EXPECT_EQ(keys, c.keys) << "a timeout added keys";
  }
}

// An Esc byte may be the key itself or the start of a longer form, and the byte alone can't tell
// which. The decoder therefore gives no key and reports pending until either more bytes or a
// timeout decides.
TEST(KeyDecoderTest, LoneEscIsTheEscKeyOnlyAfterTheTimeout) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\033", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.Timeout(keys);
  EXPECT_EQ(keys, Keys{Ch(27)});
  EXPECT_FALSE(decoder.pending());
  decoder.Timeout(keys);  // nothing held: nothing more
  EXPECT_EQ(keys, Keys{Ch(27)});

  // The same Esc with the rest of a sequence in the next read is that key.
  EXPECT_EQ(Decode({"\033", "[A"}), Keys{Nm(KeyName::kUp)});
  // The parameters are gathered across reads too: "1;5" comes alone in the third chunk, and 5 - 1
  // = 4 is still applied as Ctrl when the final D arrives in the fourth.
  EXPECT_EQ(Decode({"\033", "[", "1;5", "D"}), Keys{Nm(KeyName::kLeft, kCtrl)});
}

// What a timeout does depends on how far the sequence got. An introducer alone, such as ESC [, can
// still have been typed and becomes the Alt chord; once parameters or text have followed, it can't
// be a key and is dropped.
TEST(KeyDecoderTest, TimeoutSettlesWhatWasHeld) {
  struct TimeoutCase {
    const char* what;
    std::string before;
    std::string after;  // fed after the timeout
    Keys keys;
  };
  // The timeout changes the meaning of what follows: "\033[1;" and "5D" fed without a pause are
  // Ctrl-Left, but with the timeout between them the first part is lost and '5' and 'D' are typed
  // as characters. An Esc inside a string drops the string and leaves only the Esc key.
  const TimeoutCase cases[] = {
      {"Esc Esc is Alt-Esc", "\033\033", "", {Ch(27, kAlt)}},
      {"Esc then a letter later is Esc, letter", "\033", "a", {Ch(27), Ch('a')}},
      {"ESC [ alone is Alt-[", "\033[", "A", {Ch('[', kAlt), Ch('A')}},
      {"ESC O alone is Alt-O", "\033O", "", {Ch('O', kAlt)}},
      {"ESC ] alone is Alt-]", "\033]", "x", {Ch(']', kAlt), Ch('x')}},
      {"ESC P alone is Alt-P", "\033P", "", {Ch('P', kAlt)}},
      {"a sequence cut short is dropped", "\033[1;", "5D", {Ch('5'), Ch('D')}},
      {"a string cut short is dropped", "\033]0;title", "x", {Ch('x')}},
      {"Esc inside a string is the Esc key", "\033]0;t\033", "", {Ch(27)}},
      {"a UTF-8 character waits through it", "\xC3", "\xA9", {Ch(130)}},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    Keys keys;
    decoder.Feed(c.before, keys);
    decoder.Timeout(keys);
    // Holds for the UTF-8 case as well, although its first byte is still kept for the next Feed:
    // pending() tells of what a timeout would settle, not of every byte held.
    EXPECT_FALSE(decoder.pending());
    // For several cases this is an empty string, which must add no key.
    decoder.Feed(c.after, keys);
    EXPECT_EQ(keys, c.keys);
  }
}

// Answers are stored in the decoder and never show up as keys. The two answers are noted apart,
// because a terminal may give the second without the first.
TEST(KeyDecoderTest, NotesTheAnswersToTheStartUpQuery) {
  KeyDecoder kitty;
  Keys keys;
  kitty.Feed("\033[?0u", keys);
  EXPECT_TRUE(kitty.kitty_answered());
  // An answer of 0 flags is still an answer: the terminal knows the protocol but has nothing
  // switched on. Without an answer the flags are -1, as the plain decoder below shows, so the two
  // must not be confused.
  EXPECT_EQ(kitty.kitty_flags(), 0);
  EXPECT_FALSE(kitty.attributes_answered());
  kitty.Feed("\033[?62;4c", keys);
  EXPECT_TRUE(kitty.attributes_answered());
  kitty.Feed("\033[?29u", keys);
  // A later answer replaces the earlier one, here 0 by 29.
  EXPECT_EQ(kitty.kitty_flags(), 29);
  EXPECT_TRUE(keys.empty());

  KeyDecoder plain;
  plain.Feed("\033[?1;2c", keys);
  EXPECT_TRUE(plain.attributes_answered());
  EXPECT_FALSE(plain.kitty_answered());
  EXPECT_EQ(plain.kitty_flags(), -1);
  EXPECT_TRUE(keys.empty());

  // The answers the terminal gives about itself.
  KeyDecoder xterm;
  // Two forms share the final R. "\033[2;3R" is a position, row 2 and column 3, but "\033[1;2R" is
  // F3 with 2 - 1 = 1, Shift. A position answer from row 1 would thus be taken for a key, and the
  // stored row stays 2.
  xterm.Feed("\033[?1036;2$y\033[?1034;1$y\033P1$r2 q\033\\\033[2;3R\033[1;2R", keys);
  EXPECT_EQ(xterm.answers().alt_sends_escape, 2);
  EXPECT_EQ(xterm.answers().alt_sets_eighth_bit, 1);
  EXPECT_EQ(xterm.answers().cursor_style, 2);
  EXPECT_EQ(xterm.answers().position_row, 2);  // row 1 is Shift-F3, not a position
  EXPECT_EQ(xterm.answers().position_column, 3);
  EXPECT_EQ(keys, Keys{Fn(3, kShift)});
  // The Shift-F3 from above has to go, since the same list is expected to be empty after the next
  // decoder.
  keys.clear();
  KeyDecoder refused;
  // Neither answer may set a style: the first reports 0 where the accepted one above had 1, and
  // the second carries a number too large for an int. The field keeps its -1.
  refused.Feed("\033P0$r\033\\\033P1$r12345678901234567890 q\033\\", keys);
  EXPECT_EQ(refused.answers().cursor_style, -1);
  EXPECT_TRUE(keys.empty());

  // The query itself is what the decoder reads back as the two answers.
  EXPECT_EQ(kKittyQuery.substr(0, 4), "\033[?u");
  // Taking the rest of the string also proves that nothing follows the second request. The order
  // matters: a terminal without the protocol answers only this one, so its answer marks the end of
  // the wait for the first.
  EXPECT_EQ(kKittyQuery.substr(4), "\033[c");
}

// The same byte means different keys under different settings: E1 is the letter á in Latin-1, but
// Alt-a once the eighth bit stands for Alt.
TEST(KeyDecoderTest, EightBitTerminalsAndEighthBitAlt) {
  struct CharsetCase {
    const char* what;
    Charset charset;
    bool eighth_bit_alt;
    std::string bytes;
    Keys keys;
  };
  // With eighth-bit Alt the character loses 0x80: U+00E1 becomes 0x61, 'a', and U+00FF becomes
  // 0x7F, which is Backspace, code 8. The C1 range is read as Alt even with the setting off: 0x93
  // becomes 0x13, Ctrl-S, and with Alt that is the hold request.
  const CharsetCase cases[] = {
      {"Latin-1 bytes are their letters",
       Charset::kLatin1,
       false,
       "\xE9\xFC\xC7",
       {Ch(130), Ch(129), Ch(128)}},
      {"Latin-1 C1 bytes are Alt with a control",
       Charset::kLatin1,
       false,
       "\x93\x83",
       {Nm(KeyName::kHoldRequest), Nm(KeyName::kBreakRequest)}},
      {"an unknown 8-bit set types ASCII only, and refuses the rest",
       Charset::kAscii,
       false,
       "a\xE9\xFF"
       "b",
       {Ch('a'), Nm(KeyName::kRefusedCharacter), Nm(KeyName::kRefusedCharacter), Ch('b')}},
      {"eighth-bit Alt in UTF-8",
       Charset::kUtf8,
       true,
       "\xC3\xA1\xC3\xB3\xC3\xBF",
       {Ch('a', kAlt), Ch('s', kAlt), Ch(8, kAlt)}},
      {"eighth-bit Alt in Latin-1",
       Charset::kLatin1,
       true,
       "\xE1\xC1",
       {Ch('a', kAlt), Ch('A', kAlt)}},
      {"Esc prefix still works", Charset::kLatin1, true, "\033\023", {Nm(KeyName::kHoldRequest)}},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    decoder.set_charset(c.charset);
    // Both settings are made before the first byte, because Feed decodes at once and keys already
    // given are not changed afterwards.
    decoder.set_eighth_bit_alt(c.eighth_bit_alt);
    Keys keys;
    decoder.Feed(c.bytes, keys);
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
}  // namespace letrdril::testing
