// The line editor fed key by key: the key table, each editing key, insert
// mode, the 255-character limit and the refusal of a typed group, and the
// echo on the screen model across row ends, freed cells and scrolling.
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/line_echo.h"
#include "fakes.h"

namespace letrdril::testing {
namespace {

using Keys = std::vector<KeyEvent>;

// With the modifiers left at 0, a bare control code is fed just like a letter: Ch(8) is Backspace,
// Ch(13) is Enter. Keys known by a name rather than a code go through Named.
KeyEvent Ch(std::uint8_t code, std::uint8_t mods = 0) {
  return KeyEvent::Character(code, mods);
}
KeyEvent Named(KeyName name, std::uint8_t mods = 0) {
  return KeyEvent::Named(name, mods);
}

const KeyEvent kLeft = Named(KeyName::kLeft);
const KeyEvent kRight = Named(KeyName::kRight);
const KeyEvent kHome = Named(KeyName::kHome);
const KeyEvent kEnd = Named(KeyName::kEnd);
const KeyEvent kIns = Named(KeyName::kInsert);
const KeyEvent kDel = Named(KeyName::kDelete);
const KeyEvent kWordLeft = Named(KeyName::kLeft, kControlModifier);
const KeyEvent kWordRight = Named(KeyName::kRight, kControlModifier);
const KeyEvent kBackspace = Ch(8);
const KeyEvent kTab = Ch(9);
const KeyEvent kEsc = Ch(27);

Keys Typed(const std::string& text) {
  Keys keys;
  for (unsigned char c : text) keys.push_back(Ch(c));
  return keys;
}
// Joins key groups so that a case reads in the order of typing, as in Typed("abc") + Keys{kLeft} +
// Typed("X"). The left side is a copy, so appending to it changes neither operand.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Feeds the keys one by one; the number of beeps they gave.
int Feed(LineEditor& editor, const Keys& keys) {
  int beeps = 0;
  // Only the beep of each step is counted; its signal is dropped, so an Enter or Ctrl-C in the
  // list does not stop the keys after it from going in.
  for (const KeyEvent& key : keys) beeps += editor.Feed(key).beep ? 1 : 0;
  return beeps;
}

// The mapping is checked on its own, without an editor, so no line or mode can sway it. Several
// actions are reached both by a named key and by a control code: Ctrl-Left and code 2 both give
// kWordLeft. kBeep and kIgnore differ only in the sound: neither key does anything to the line.
TEST(LineKeysTest, KeysMapToTheirActions) {
  using A = LineAction;
  const struct {
    KeyEvent key;
    LineAction action;
  } cases[] = {
      {Ch('a'), A::kType},
      {Ch(' '), A::kType},
      {Ch(255), A::kType},
      {Ch(1, kControlModifier), A::kType},  // Ctrl-A types its code
      {Ch(26), A::kType},                   // Ctrl-Z
      {Ch(0), A::kBeep},
      {Ch(2), A::kWordLeft},
      {Ch(3), A::kBreak},
      {Ch(5), A::kEraseToEnd},
      {Ch(6), A::kWordRight},
      {Ch(7), A::kBeep},
      {Ch(8), A::kBackspace},
      {Ch(9), A::kTab},
      {Ch(10), A::kLineFeed},
      {Ch(11), A::kHome},
      {Ch(12), A::kBeep},
      {Ch(13), A::kEnter},
      {Ch(14), A::kEnd},
      {Ch(18), A::kToggleInsert},
      {Ch(20), A::kToggleKeyLabels},
      {Ch(21), A::kEraseLine},
      {Ch(27), A::kEraseLine},
      {Ch(28), A::kRight},
      {Ch(29), A::kLeft},
      {Ch(30), A::kBeep},
      {Ch(31), A::kBeep},
      {Ch('x', kAltModifier), A::kBeep},
      {Ch('7', kAltModifier), A::kBeep},
      {Ch('-', kAltModifier), A::kIgnore},
      {kLeft, A::kLeft},
      {Named(KeyName::kLeft, kShiftModifier), A::kLeft},
      {Named(KeyName::kLeft, kAltModifier), A::kIgnore},
      {kWordLeft, A::kWordLeft},
      {kWordRight, A::kWordRight},
      {Named(KeyName::kHome, kControlModifier), A::kBeep},
      {Named(KeyName::kEnd, kControlModifier), A::kEraseToEnd},
      {Named(KeyName::kUp), A::kBeep},
      {Named(KeyName::kDown), A::kBeep},
      {Named(KeyName::kUp, kControlModifier), A::kIgnore},
      {Named(KeyName::kPageUp), A::kBeep},
      {Named(KeyName::kPageDown, kControlModifier), A::kBeep},
      {Named(KeyName::kShiftTab, kShiftModifier), A::kBeep},
      {kIns, A::kToggleInsert},
      {kDel, A::kDelete},
      {KeyEvent::Function(1), A::kIgnore},
      {KeyEvent::Function(12), A::kIgnore},
      {KeyEvent::Function(3, kShiftModifier), A::kBeep},
      {KeyEvent::Function(10, kControlModifier), A::kBeep},
      {KeyEvent::Function(5, kAltModifier), A::kBeep},
      {Named(KeyName::kPrintCopyRequest, kControlModifier), A::kBeep},
      {Named(KeyName::kEndOfInput), A::kEndOfInput},
      {Named(KeyName::kOther), A::kIgnore},
  };
  for (const auto& c : cases) {
    // The casts make the message show numbers; a byte-sized code streamed as it is would come out
    // as a raw character.
    EXPECT_EQ(ActionForKey(c.key), c.action) << "name " << int(c.key.name) << " code "
                                             << int(c.key.code) << " mods " << int(c.key.modifiers);
  }
}

// The position counts the characters before the cursor, from 0 up to the length of the line. In
// "overwrite", two Lefts go from 3 to 1, X replaces the b and the position becomes 2. A Tab goes
// on to the next multiple of 8: from 3 it writes 5 blanks, from 8 a full 8. Backspace at position
// 0 takes the character under the cursor, so "abc" becomes "bc".
TEST(LineEditorTest, EditingKeysChangeTheLineAndPosition) {
  const struct {
    const char* what;
    Keys keys;
    Text line;
    std::size_t position;
  } cases[] = {
      {"typing", Typed("abc"), "abc", 3},
      {"overwrite", Typed("abc") + Keys{kLeft, kLeft} + Typed("X"), "aXc", 2},
      {"overwrite past the end", Typed("abc") + Keys{kLeft} + Typed("XY"), "abXY", 4},
      {"insert", Typed("abc") + Keys{kHome, kIns} + Typed("XY"), "XYabc", 2},
      {"Ctrl-A types its code", Keys{Ch(1), Ch(26)}, "\x01\x1a", 2},
      {"Tab at the start", Keys{kTab}, "        ", 8},
      {"Tab after three", Typed("abc") + Keys{kTab}, "abc     ", 8},
      {"Tab at a stop", Typed("abcdefgh") + Keys{kTab}, "abcdefgh        ", 16},
      {"Tab overwrites", Typed("abcdefghij") + Keys{kHome, kTab}, "        ij", 8},
      {"Tab inserts", Typed("ab") + Keys{kHome, kIns, Ch(9)}, "        ab", 8},
      {"Right at the end adds a blank", Typed("ab") + Keys{kRight}, "ab ", 3},
      {"Right inside moves", Typed("ab") + Keys{kHome, kRight}, "ab", 1},
      {"Ctrl-backslash and Ctrl-bracket", Typed("ab") + Keys{Ch(29), Ch(29), Ch(28)}, "ab", 1},
      {"Left at the start", Keys{kLeft}, "", 0},
      {"Backspace", Typed("abc") + Keys{kBackspace}, "ab", 2},
      {"Backspace inside", Typed("abc") + Keys{kLeft, kBackspace}, "ac", 1},
      {"Backspace at the start", Typed("abc") + Keys{kHome, kBackspace}, "bc", 0},
      {"Backspace on nothing", Keys{kBackspace}, "", 0},
      {"Del", Typed("abc") + Keys{kLeft, kDel}, "ab", 2},
      {"Del at the end", Typed("abc") + Keys{kDel}, "abc", 3},
      {"Home and End", Typed("abc") + Keys{kHome, Ch(14), kLeft, Ch(11)}, "abc", 0},
      {"Ctrl-End", Typed("abc") + Keys{kLeft, kLeft, Named(KeyName::kEnd, kControlModifier)}, "a",
       1},
      {"Ctrl-E", Typed("abc") + Keys{kHome, Ch(5)}, "", 0},
      {"Esc", Typed("abc") + Keys{kLeft, kEsc}, "", 0},
      {"Ctrl-U", Typed("abc") + Keys{Ch(21)} + Typed("d"), "d", 1},
      {"keys without use",
       Typed("ab") +
           Keys{Ch(10), Ch(7), Named(KeyName::kUp), KeyEvent::Function(1), Named(KeyName::kOther)},
       "ab", 2},
  };
  for (const auto& c : cases) {
    // A new editor for each row, since text, position and insert mode would otherwise carry over
    // into the next one.
    LineEditor editor;
    Feed(editor, c.keys);
    EXPECT_EQ(editor.line(), c.line) << c.what;
    EXPECT_EQ(editor.position(), c.position) << c.what;
  }
}

// The words start at 0, 4 and 10, and the line is 12 long. The comma, the dot and the underscore
// at 6 to 8 start no word: Ctrl-Right from 6 goes on to 10, and Ctrl-Left from 10 goes back to 4.
// With no further word to the right, the move ends behind the last character, at 12.
TEST(LineEditorTest, WordMovesStopAtTheStartsOfWords) {
  // Positions:      0123456789012
  const Text line = "ab  c1,._ EF";
  const struct {
    std::size_t from;
    KeyEvent key;
    std::size_t to;
  } cases[] = {
      {12, kWordLeft, 10}, {10, kWordLeft, 4},  {5, kWordLeft, 4},    {4, kWordLeft, 0},
      {1, kWordLeft, 0},   {0, kWordLeft, 0},   {0, kWordRight, 4},   {1, kWordRight, 4},
      {4, kWordRight, 10}, {6, kWordRight, 10}, {10, kWordRight, 12}, {12, kWordRight, 12},
      {12, Ch(2), 10},     {0, Ch(6), 4},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    // Home and then one Right per position reaches the starting point without a change to the
    // text. The start may not be above 12, the length of the line: a Right at the end adds a
    // blank, and the check of the line below would fail.
    Feed(editor, Typed(line) + Keys{kHome} + Keys(c.from, kRight) + Keys{c.key});
    EXPECT_EQ(editor.position(), c.to) << "from " << c.from << " code " << int(c.key.code);
    EXPECT_EQ(editor.line(), line);
  }
}

// Leaving insert mode does not depend on the line changing: Ctrl-J (10) ends the mode though it
// leaves text and position alone, while Backspace, Del and Tab edit the line and keep it. Keys
// that only beep or are ignored keep it too.
TEST(LineEditorTest, MovesAndErasuresEndInsertModeOtherKeysKeepIt) {
  const struct {
    KeyEvent key;
    bool keeps_insert;
  } cases[] = {
      {Ch(13), false},
      {kLeft, false},
      {Ch(29), false},
      {kRight, false},
      {Ch(28), false},
      {kHome, false},
      {Ch(11), false},
      {kEnd, false},
      {Ch(14), false},
      {kWordLeft, false},
      {Ch(2), false},
      {kWordRight, false},
      {Ch(6), false},
      {Named(KeyName::kEnd, kControlModifier), false},
      {Ch(5), false},
      {kEsc, false},
      {Ch(21), false},
      {Ch(10), false},
      {Ch(3), false},
      {kBackspace, true},
      {kDel, true},
      {kTab, true},
      {Ch(20), true},
      {Ch('a'), true},
      {Ch(1), true},
      {Named(KeyName::kUp), true},
      {KeyEvent::Function(2), true},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    // Position 2 of 4 leaves characters on both sides, so each move and erasure has something to
    // work on.
    Feed(editor, Typed("abcd") + Keys{kLeft, kLeft, kIns});
    // An assertion, because the rows that expect the mode to end would pass without proof if it
    // had not been on.
    ASSERT_TRUE(editor.insert_mode());
    editor.Feed(c.key);
    EXPECT_EQ(editor.insert_mode(), c.keeps_insert)
        << "name " << int(c.key.name) << " code " << int(c.key.code);
  }
  LineEditor editor;
  Feed(editor, {kIns, Ch(18)});  // Ins and Ctrl-R switch it
  EXPECT_FALSE(editor.insert_mode());
}

TEST(LineEditorTest, KeysThatConcernTheConsoleAreSignalled) {
  const struct {
    KeyEvent key;
    LineStep step;
  } cases[] = {
      {Ch(13), {LineSignal::kEnter, false}},
      {Ch(3), {LineSignal::kBreak, false}},
      {Ch(20), {LineSignal::kToggleKeyLabels, false}},
      {Named(KeyName::kEndOfInput), {LineSignal::kEndOfInput, false}},
      {Named(KeyName::kPrintCopyRequest), {LineSignal::kNone, true}},
      {Ch('a', kAltModifier), {LineSignal::kNone, true}},
      {KeyEvent::Function(1), {LineSignal::kNone, false}},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    // The comparison covers the signal and the beep together. The editor only reports such a key,
    // and acting on it is left to the caller; the line stays empty.
    EXPECT_EQ(editor.Feed(c.key), c.step) << "name " << int(c.key.name);
    EXPECT_EQ(editor.line(), "");
  }
}

TEST(LineEditorTest, TheLineNeverPasses255Characters) {
  LineEditor editor;
  EXPECT_EQ(Feed(editor, Typed(Text(255, 'x'))), 0);
  EXPECT_EQ(Feed(editor, Typed("y")), 1);
  EXPECT_EQ(Feed(editor, {kRight}), 1);  // no room for the blank at the end
  EXPECT_EQ(editor.line(), Text(255, 'x'));
  EXPECT_EQ(editor.position(), 255u);

  // Overwriting inside a full line is fine; inserting is not.
  EXPECT_EQ(Feed(editor, {kHome, Ch('y'), kTab}), 0);
  // Insert mode would lengthen the line, so both keys are refused with a beep each, and the text
  // from the step before must still stand: 1 + 7 + 247 = 255 characters.
  EXPECT_EQ(Feed(editor, {kIns, Ch('z'), kTab}), 2);
  Text expected = "y";
  expected.append(7, ' ').append(247, 'x');
  EXPECT_EQ(editor.line(), expected);

  // A Tab that would pass the limit gives no blanks at all.
  LineEditor tabs;
  Feed(tabs, Typed(Text(250, 'x')));
  // From 250 the next stop is 256, one past the limit, so all 6 blanks are refused, though 5 would
  // have fitted.
  EXPECT_EQ(Feed(tabs, {kTab}), 1);
  EXPECT_EQ(tabs.line().size(), 250u);
  Feed(tabs, {kBackspace, kBackspace, kBackspace});  // 247: one blank to 248
  EXPECT_EQ(Feed(tabs, {kTab}), 0);
  EXPECT_EQ(tabs.line().size(), 248u);
}

// Type takes its characters as one unit, unlike keys fed singly, which would fill the line up to
// the limit and beep for the rest. Here 250 + 6 = 256 is refused and 250 + 5 = 255 goes in.
TEST(LineEditorTest, AGroupThatDoesNotFitIsRefusedWhole) {
  LineEditor editor;
  Feed(editor, Typed(Text(250, 'x')));
  EXPECT_EQ(editor.Type("abcdef"), (LineStep{LineSignal::kNone, true}));
  EXPECT_EQ(editor.line(), Text(250, 'x'));
  EXPECT_EQ(editor.Type("abcde"), LineStep{});
  EXPECT_EQ(editor.line(), Text(250, 'x') + "abcde");

  // Overwriting from position 240: 15 fit in the 255, 16 would lengthen it.
  for (int i = 0; i < 15; ++i) editor.Feed(kLeft);
  // The refused group must leave the position at 240 as well, or the 15 characters of the next
  // call would not land on 240 to 254.
  EXPECT_TRUE(editor.Type(Text(16, 'o')).beep);
  EXPECT_FALSE(editor.Type(Text(15, 'o')).beep);
  EXPECT_EQ(editor.line(), Text(240, 'x') + Text(15, 'o'));
}

// The echo of an editor on a bare screen model.
class LineEchoTest : public ::testing::Test {
 protected:
  void Start(int row, int column) {
    screen.MoveCursor(row, column);
    // The cursor has to be placed before the echo is made, because the line begins where the
    // cursor stands. Hence the optional: the echo cannot be built along with the fixture.
    echo.emplace(screen);
    // The empty line is shown at once, so the cursor is settled before the first key.
    echo->Show(editor.line(), editor.position());
  }
  void Press(const std::vector<KeyEvent>& keys) {
    // The echo is brought up to date after each key, so it passes through all the states between
    // and not just the last one.
    for (const KeyEvent& key : keys) {
      editor.Feed(key);
      echo->Show(editor.line(), editor.position());
    }
  }
  ScreenPosition Cursor() const { return {screen.row(), screen.column()}; }

  Screen screen;
  LineEditor editor;
  // Declared after the screen it draws on, so that it is destroyed first.
  std::optional<LineEcho> echo;
};

// Columns 78 to 80 take "abc" and the rest goes on in column 1 of row 17. Position 3 is therefore
// (17, 1) and position 2 is (16, 80).
TEST_F(LineEchoTest, TheLineWrapsAndTheCursorCrossesRowEndsBothWays) {
  Start(16, 78);
  Press(Typed("abcde"));
  EXPECT_EQ(RowText(screen, 16, 78, 3), "abc");
  EXPECT_EQ(RowText(screen, 17, 1, 3), "de ");
  EXPECT_EQ(Cursor(), (ScreenPosition{17, 3}));
  Press({kLeft, kLeft});
  EXPECT_EQ(Cursor(), (ScreenPosition{17, 1}));
  Press({kLeft});
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 80}));
  Press({kRight});
  EXPECT_EQ(Cursor(), (ScreenPosition{17, 1}));
}

TEST_F(LineEchoTest, FreedCellsAreBlankedInTheCurrentAttribute) {
  screen.cell(16, 36) = {'Z', 7};  // beyond the line: left alone
  screen.SetColourState(1, 15);
  Start(16, 30);
  Press(Typed("abcde"));
  // 113 is 7 * 16 + 1 and the later 124 is 7 * 16 + 12: the first colour argument shows in the low
  // part, and the second, 15 both times, gives the same 112.
  EXPECT_EQ(screen.cell(16, 30), (ScreenCell{'a', 113}));
  screen.SetColourState(12, 15);
  // Five characters become three, which frees columns 33 and 34. The Z in column 36 shows that the
  // blanking does not run on along the row.
  Press({kHome, kDel, kDel});
  EXPECT_EQ(RowText(screen, 16, 30, 7), "cde   Z");
  EXPECT_EQ(screen.cell(16, 34), (ScreenCell{' ', 124}));
  EXPECT_EQ(screen.cell(16, 30), (ScreenCell{'c', 124}));  // redrawn in the current colour
  EXPECT_EQ(Cursor(), (ScreenPosition{16, 30}));
}

TEST_F(LineEchoTest, ControlCharactersAreStoredAsCodesNotActedOn) {
  Start(5, 10);
  // Type puts the codes straight into the line; fed as keys, 13 would be Enter and 27 would erase
  // the line. They reach the screen with the redraw after the next key.
  editor.Type("\x07\x0d\x0a\x08\x1b");
  Press({Ch(1)});
  EXPECT_EQ(RowText(screen, 5, 10, 6), "\x07\x0d\x0a\x08\x1b\x01");
  EXPECT_EQ(Cursor(), (ScreenPosition{5, 16}));
}

TEST_F(LineEchoTest, PassingRow24ScrollsTheWindowAndTheLineMovesUp) {
  screen.cell(1, 1) = {'T', 7};
  screen.cell(24, 1) = {'M', 7};
  screen.cell(25, 1) = {'L', 7};
  Start(24, 70);
  Press(Typed("abcdefghijklmno"));  // 11 on row 24, then 4 more
  // The scroll carries the start of the line from row 24 to row 23, and the echo has to follow it,
  // or the next redraw would begin one row too low.
  EXPECT_EQ(RowText(screen, 23, 70, 11), "abcdefghijk");
  EXPECT_EQ(RowText(screen, 24, 1, 5), "lmno ");
  EXPECT_EQ(screen.cell(23, 1).code, 'M');
  EXPECT_EQ(screen.cell(1, 1).code, ' ');   // row 1 scrolled away
  EXPECT_EQ(screen.cell(25, 1).code, 'L');  // row 25 never scrolls
  Press({kEsc});                            // shorter again: the line stays where it is
  EXPECT_EQ(RowText(screen, 23, 70, 11), Text(11, ' '));
  EXPECT_EQ(Cursor(), (ScreenPosition{23, 70}));
}

TEST_F(LineEchoTest, TheCursorPassingRow24ScrollsToo) {
  Start(24, 71);
  Press(Typed("abcdefghi"));
  EXPECT_EQ(Cursor(), (ScreenPosition{24, 80}));
  // The tenth character still fits in column 80, but the position behind it does not, so the
  // cursor alone causes the scroll.
  Press(Typed("j"));  // the line ends at column 80; the cursor goes below it
  EXPECT_EQ(RowText(screen, 23, 71, 10), "abcdefghij");
  EXPECT_EQ(Cursor(), (ScreenPosition{24, 1}));
}

TEST_F(LineEchoTest, AMarkEndingInColumn80PutsTheLineOnTheNextRow) {
  // Column 81 is the state after printing into column 80, with the wrap still pending. Showing the
  // empty line resolves it to column 1 of the next row.
  Start(10, 81);
  EXPECT_EQ(Cursor(), (ScreenPosition{11, 1}));
  Press(Typed("a"));
  EXPECT_EQ(screen.cell(11, 1).code, 'a');
}

TEST_F(LineEchoTest, ALineStartingOnRow25GoesOnOnRow24) {
  Start(25, 79);
  Press(Typed("abcd"));
  EXPECT_EQ(RowText(screen, 25, 79, 2), "ab");
  EXPECT_EQ(RowText(screen, 24, 1, 2), "cd");
  // Three Lefts go from position 4 to 1, back from row 24 to row 25, so the cursor follows the
  // same unusual order of rows as the text.
  Press({kLeft, kLeft, kLeft});
  EXPECT_EQ(Cursor(), (ScreenPosition{25, 80}));
}

}  // namespace
}  // namespace letrdril::testing
