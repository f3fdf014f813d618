// The display renderer as a pure function: frames in, terminal bytes out.
// The bytes are read back through libvterm where the picture matters, and
// counted where the cost matters.
#include "terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "console/blink.h"
#include "console/screen.h"
#include "letters/letter_table.h"
#include "terminal/palette.h"

namespace letrdril::testing {
namespace {

// A terminal that reads the renderer's bytes, for what they show.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns) : vt_(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void Feed(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  char32_t Char(int row, int column) {
    const VTermScreenCell cell = Cell(row, column);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  PaletteRgb Foreground(int row, int column) { return Rgb(Cell(row, column).fg); }
  PaletteRgb Background(int row, int column) { return Rgb(Cell(row, column).bg); }
  void Resize(int rows, int columns) { vterm_set_size(vt_.get(), rows, columns); }

 private:
  VTermScreenCell Cell(int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  PaletteRgb Rgb(VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
};

int Count(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// A drill-like screen: light grey everywhere, a block letter, a prompt.
Screen DrillScreen() {
  Screen screen;
  screen.SetColourState(1, 15);
  screen.BlankRows(1, 25);
  for (int row = 4; row <= 11; ++row) {
    for (int column = 37; column <= 43; column += 2) screen.cell(row, column) = {219, 0x74};
  }
  screen.SetColourState(12, 15);
  screen.MoveCursor(16, 12);
  screen.DrawText(Text("ENTER LETTER ="));
  return screen;
}

class RendererTest : public ::testing::Test {
 protected:
  std::string Render(const Screen& screen, CursorView cursor = {}, bool blink_visible = true,
                     TerminalSize size = {}) {
    std::string out;
    renderer.Render(
        {&screen.cells(), cursor, cursor.visible ? cursor.row : screen.row(), blink_visible}, size,
        out);
    return out;
  }
  Renderer renderer{ColourMode::kTrueColour};
};

TEST_F(RendererTest, FirstFrameClearsAndPaintsTheWholeScreen) {
  Screen screen = DrillScreen();
  const std::string out = Render(screen);
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J", 0), 0u)
      << "hidden, no wrap, cleared";
  VirtualTerminal vt(25, 80);
  vt.Feed(out);
  EXPECT_EQ(vt.Char(4, 37), U'█');
  EXPECT_EQ(vt.Char(16, 12), U'E');
  EXPECT_EQ(vt.Char(16, 25), U'=');
  EXPECT_EQ(vt.Foreground(16, 12), kPcPalette[12]);
  EXPECT_EQ(vt.Foreground(4, 37), kPcPalette[4]);
  for (int row : {1, 4, 25}) EXPECT_EQ(vt.Background(row, 80), kPcPalette[7]) << row;
  // Colours are sent only where they change: a handful of runs, not 2000 cells.
  EXPECT_LT(Count(out, "m"), 80);
  EXPECT_LT(out.size(), 3000u);
  EXPECT_EQ(Render(screen), "") << "an unchanged frame costs nothing";
}

TEST_F(RendererTest, OneChangedCellCostsOneCellUpdate) {
  Screen screen = DrillScreen();
  Render(screen);
  screen.cell(16, 30) = {'Q', 0x7C};
  EXPECT_EQ(Render(screen), "\x1b[16;30HQ") << "light red on grey is still in force";
  screen.cell(16, 31) = {'R', 0x7C};
  EXPECT_EQ(Render(screen), "R") << "the cursor is already there, the colours in force";
  screen.cell(16, 34) = {'S', 0x7C};
  EXPECT_EQ(Render(screen), "  S") << "a short gap is rewritten, cheaper than a move";
  screen.cell(2, 2) = {'B', 0x71};
  EXPECT_EQ(Render(screen), "\x1b[2;2H\x1b[38;2;0;0;170mB") << "a colour change where needed";
}

TEST_F(RendererTest, BlankCellsIgnoreTheirForeground) {
  Screen screen = DrillScreen();
  Render(screen);
  for (int column = 1; column <= 80; ++column) screen.cell(20, column).attribute = 0x7E;
  EXPECT_EQ(Render(screen), "") << "blanks look the same in any foreground";
}

struct ColourCase {
  ColourMode mode;
  std::uint8_t attribute;
  std::string expected;
};

TEST(RendererColours, EachModeSelectsThePcColours) {
  const ColourCase cases[] = {
      {ColourMode::kTrueColour, 0x71, "\x1b[38;2;0;0;170;48;2;170;170;170mA"},
      {ColourMode::kTrueColour, 0x0E, "\x1b[38;2;255;255;85;48;2;0;0;0mA"},
      {ColourMode::kCube256, 0x71, "\x1b[38;5;19;48;5;248mA"},
      {ColourMode::kCube256, 0x4C, "\x1b[38;5;203;48;5;124mA"},
      {ColourMode::kCube256, 0x06, "\x1b[38;5;130;48;5;16mA"},
      {ColourMode::kBasic16, 0x71, "\x1b[34;47mA"},
      {ColourMode::kBasic16, 0x1C, "\x1b[91;44mA"},
      {ColourMode::kBasic16, 0x68, "\x1b[90;43mA"},
      {ColourMode::kFewXterm, 0x7F, "\x1b[22;90;47mA"},  // white: xterm's grey on its 47
      {ColourMode::kFewXterm, 0x76, "\x1b[2;33;47mA"},   // brown: faint yellow
      {ColourMode::kFewXterm, 0x74, "\x1b[22;31;47mA"},
  };
  for (const ColourCase& c : cases) {
    Screen screen;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) screen.cell(row, column) = {32, 0x50};
    }
    Renderer renderer(c.mode);
    std::string out;
    renderer.Render({&screen.cells(), {}, 1, true}, {}, out);
    screen.cell(5, 5) = {'A', c.attribute};
    out.clear();
    renderer.Render({&screen.cells(), {}, 1, true}, {}, out);
    EXPECT_EQ(out, "\x1b[5;5H" + c.expected) << static_cast<int>(c.attribute);
  }
}

TEST(RendererColours, ModeComesFromTermAndColorterm) {
  EXPECT_EQ(ColourModeFor("xterm-256color", "truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm", "24bit"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm-256color", nullptr), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor(nullptr, "yes"), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor("linux", nullptr), ColourMode::kBasic16);
  EXPECT_EQ(ColourModeFor("linux", "truecolor"), ColourMode::kBasic16);  // an inherited COLORTERM
  // A multiplexer's terminfo colours are believed; any other terminal's are not.
  EXPECT_EQ(ColourModeFor("screen", nullptr, 8), ColourMode::kFewXterm);
  EXPECT_EQ(ColourModeFor("tmux", nullptr, 16), ColourMode::kFewXterm);
  EXPECT_EQ(ColourModeFor("screen.xterm-new", nullptr, 8), ColourMode::kFewXterm);
  EXPECT_EQ(ColourModeFor("screen.linux", nullptr, 8), ColourMode::kBasic16);  // the PC's palette
  EXPECT_EQ(ColourModeFor("screen-256color", nullptr, 256), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor("tmux-256color", nullptr, 256), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor("screen", nullptr, -1), ColourMode::kCube256);  // no entry
  EXPECT_EQ(ColourModeFor("screenful", nullptr, 8), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor("xterm", nullptr, 8), ColourMode::kCube256);
  EXPECT_EQ(ColourModeFor("screen", "truecolor", 8), ColourMode::kTrueColour);
  // The nearest cube entries: exact where the cube has the colour, greys for the greys.
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(NearestCubeEntry(colour), expected[colour]);
}

// WCAG's contrast ratio of two colours 0xRRGGBB.
double Contrast(std::uint32_t a, std::uint32_t b) {
  const auto luminance = [](std::uint32_t rgb) {
    const auto channel = [](std::uint32_t value) {
      const double c = static_cast<double>(value & 0xFF) / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What xterm shows for the foreground parameters of the few-colour mode:
// its own 16 colours, faint ones at two thirds.
std::uint32_t XtermShows(const std::string& parameters) {
  constexpr std::uint32_t kXterm[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                        0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  const bool faint = parameters.starts_with("2;");
  const int sgr = std::stoi(parameters.substr(parameters.find(';') + 1));
  std::uint32_t rgb = kXterm[sgr >= 90 ? sgr - 90 + 8 : sgr - 30];
  if (!faint) return rgb;
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) out |= (((rgb >> shift) & 0xFF) * 2 / 3) << shift;
  return out;
}

// Where only xterm's 16 colours are to be had (GNU screen inside an xterm),
// every letter is at least as legible on the light grey as on the cube's
// grey, and letters of different colours stay apart.
TEST(RendererColours, FewColoursKeepEveryLetterLegibleAndApart) {
  const auto cube = [](int colour) {
    const int entry = NearestCubeEntry(colour);
    if (entry >= 232) return 0x010101u * static_cast<std::uint32_t>(8 + 10 * (entry - 232));
    constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = entry - 16;
    return kLevels[i / 36] << 16 | kLevels[(i / 6) % 6] << 8 | kLevels[i % 6];
  };
  std::string background;
  AppendBackgroundParameters(ColourMode::kFewXterm, 7, background);
  ASSERT_EQ(background, "47");
  std::map<std::uint32_t, int> shown;  // each shown colour, and the PC colour it stands for
  for (const LetterEntry& entry : LetterTable()) {
    const int colour = entry.colour & 15;
    std::string parameters;
    AppendForegroundParameters(ColourMode::kFewXterm, colour, parameters);
    const std::uint32_t rgb = XtermShows(parameters);
    SCOPED_TRACE(entry.letter + " " + parameters);
    EXPECT_GE(Contrast(rgb, 0xE5E5E5), Contrast(cube(colour), cube(7)));
    const auto [at, added] = shown.emplace(rgb, colour);
    EXPECT_EQ(at->second, colour) << "two letter colours look the same";
  }
}

TEST_F(RendererTest, BlinkingCellsShowAndHideWithThePhase) {
  Screen screen = DrillScreen();
  screen.cell(6, 10) = {219, 0xF0};  // blinking black full block on grey
  EXPECT_TRUE(HasBlinkingCells(screen.cells()));
  VirtualTerminal vt(25, 80);
  vt.Feed(Render(screen, {}, true));
  EXPECT_EQ(vt.Char(6, 10), U'█');
  const std::string hidden = Render(screen, {}, false);
  vt.Feed(hidden);
  EXPECT_EQ(vt.Char(6, 10), U' ');
  EXPECT_EQ(vt.Background(6, 10), kPcPalette[7]);
  EXPECT_LT(hidden.size(), 20u) << "only the blinking cell is redrawn";
  vt.Feed(Render(screen, {}, true));
  EXPECT_EQ(vt.Char(6, 10), U'█');

  // Blinking blanks look the same in both phases: no reason to wake up.
  Screen quiet = DrillScreen();
  quiet.cell(6, 10) = {32, 0xF0};
  quiet.cell(6, 11) = {'X', 0xF7};  // grey on grey
  EXPECT_FALSE(HasBlinkingCells(quiet.cells()));
}

TEST_F(RendererTest, CodePageCharactersGoOutAsUtf8) {
  Screen screen;
  const std::uint8_t codes[] = {201, 205, 187, 186, 219, 1, 8, 127, 130, 0};
  for (int i = 0; i < 10; ++i) screen.cell(1, i + 1) = {codes[i], 0x07};
  const std::string out = Render(screen);
  EXPECT_NE(out.find("╔═╗║█☺◘⌂é "), std::string::npos);
  VirtualTerminal vt(25, 80);
  vt.Feed(out);
  EXPECT_EQ(vt.Char(1, 1), U'╔');
  EXPECT_EQ(vt.Char(1, 6), U'☺');
}

TEST_F(RendererTest, CursorShownOnlyWhereAndAsTold) {
  Screen screen = DrillScreen();
  Render(screen);
  std::string out = Render(screen, {true, CursorShape::kUnderline, 16, 30});
  EXPECT_EQ(out, "\x1b[16;30H\x1b[3 q\x1b[?25h");
  EXPECT_EQ(Render(screen, {true, CursorShape::kHalfBlock, 16, 30}), "\x1b[1 q");
  screen.cell(16, 30) = {'A', 0x7C};
  out = Render(screen, {true, CursorShape::kHalfBlock, 16, 31});
  EXPECT_EQ(out.back(), 'A') << "a character typed at the cursor moves it by itself";
  EXPECT_EQ(out.find("\x1b[?25"), std::string::npos);
  screen.cell(5, 5) = {'B', 0x7C};
  out = Render(screen, {true, CursorShape::kHalfBlock, 16, 31});
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u) << "hidden while drawing elsewhere";
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
  EXPECT_EQ(Render(screen, {}), "\x1b[?25l");
}

TEST(RendererEcho, ATypedKeyCostsItsCharacterWhetherOrNotShapesAreSent) {
  // In both shapes, in terminals that take cursor shapes and in those that
  // keep their own: the cursor stands where the key goes, and moves on by
  // itself as the character is written.
  for (const bool shapes : {true, false}) {
    for (const CursorShape shape : {CursorShape::kUnderline, CursorShape::kHalfBlock}) {
      SCOPED_TRACE(std::string(shapes ? "shapes sent" : "no shapes") +
                   (shape == CursorShape::kUnderline ? ", underline" : ", half block"));
      Renderer renderer(ColourMode::kTrueColour);
      renderer.set_cursor_shapes(shapes);
      Screen screen = DrillScreen();
      std::string out;
      renderer.Render({&screen.cells(), {true, shape, 16, 30}, 16, true}, {}, out);
      for (int column = 30; column < 34; ++column) {
        screen.cell(16, column) = {static_cast<std::uint8_t>('A' + column - 30), 0x7C};
        out.clear();
        renderer.Render({&screen.cells(), {true, shape, 16, column + 1}, 16, true}, {}, out);
        EXPECT_EQ(out, std::string(1, static_cast<char>('A' + column - 30))) << column;
      }
    }
  }
}

TEST_F(RendererTest, SmallTerminalGetsANoticeAndTheScreenComesBack) {
  Screen screen = DrillScreen();
  Render(screen);
  const std::string notice = Render(screen, {}, true, {20, 60});
  EXPECT_NE(notice.find("letrdril needs at least 80x24: this one is 60x20"), std::string::npos);
  EXPECT_EQ(notice.find("ENTER"), std::string::npos);
  EXPECT_EQ(Render(screen, {}, true, {20, 60}), "") << "shown once per size";
  // Too narrow for the line: broken at blanks, nothing past the last column.
  VirtualTerminal narrow(10, 20);
  narrow.Feed(Render(screen, {}, true, {10, 20}));
  EXPECT_EQ(narrow.Char(1, 1), U'l');
  EXPECT_EQ(narrow.Char(2, 1), U'l');  // "least 80x24: this"
  // Large enough again: everything is painted afresh.
  VirtualTerminal vt(30, 100);
  vt.Feed(Render(screen, {}, true, {30, 100}));
  EXPECT_EQ(vt.Char(16, 12), U'E');
  EXPECT_EQ(vt.Char(4, 37), U'█');
}

TEST_F(RendererTest, SmallTerminalShowsTheStopMessagesAndHandsOverOnALineOfItsOwn) {
  Screen screen = DrillScreen();
  VirtualTerminal vt(7, 36);
  vt.Feed(Render(screen, {}, true, {7, 36}));
  // An error report longer than the width, then the key wait with its cursor:
  // under the notice (two lines at this width) and a blank row, eight rows
  // in all, so the first is left out.
  renderer.set_stop_text(
      "\r\nIllegal function call in module LETRDRIL at address 0000:1234\r\n"
      "\r\nHit any key to return to system");
  vt.Feed(Render(screen, {true, CursorShape::kUnderline, 25, 32}, true, {7, 36}));
  EXPECT_EQ(vt.Char(1, 1), U'o');  // "one is 36x7"
  EXPECT_EQ(vt.Char(4, 1), U'I');
  EXPECT_EQ(vt.Char(5, 1), U'D');  // the report cut at the width goes on below
  EXPECT_EQ(vt.Char(7, 1), U'H');
  std::string out;
  renderer.HandOver(25, 32, {7, 36}, out);
  vt.Feed(out + "PROMPT");
  EXPECT_EQ(vt.Char(7, 1), U'P') << "the prompt on a line of its own, below the wait";
  EXPECT_EQ(vt.Char(6, 1), U'H');
}

TEST_F(RendererTest, TwentyFourRowsScrollToKeepTheCursorInSight) {
  Screen screen = DrillScreen();
  screen.cell(25, 1) = {'K', 0x71};
  screen.cell(1, 1) = {'T', 0x71};
  VirtualTerminal vt(24, 80);
  vt.Feed(Render(screen, {true, CursorShape::kUnderline, 16, 30}, true, {24, 80}));
  EXPECT_EQ(vt.Char(1, 1), U'T');
  vt.Feed(Render(screen, {true, CursorShape::kUnderline, 25, 2}, true, {24, 80}));
  EXPECT_EQ(vt.Char(24, 1), U'K') << "row 25 on the terminal's last row";
  EXPECT_EQ(vt.Char(15, 12), U'E') << "everything one row up";
}

TEST_F(RendererTest, HandOverPlacesTheCursorWithPlainAttributes) {
  Screen screen = DrillScreen();
  Render(screen);
  std::string out;
  renderer.HandOver(17, 5, {}, out);
  // Plain attributes and autowrap, and the cursor moved: nothing else, so
  // what the shell writes next is in its own colours.
  EXPECT_EQ(out, "\x1b[0m\x1b[?7h\x1b[17;5H");
  screen.cell(1, 1) = {'Z', 0x71};
  EXPECT_EQ(Render(screen).rfind("\x1b[?7l", 0), 0u) << "autowrap off again before drawing";
}

}  // namespace
}  // namespace letrdril::testing

namespace letrdril::testing {
namespace {

// A banner taken off again: erased in place where the terminal erases in the
// background colour, written as blanks where it may not.
TEST(RendererErase, RunsOfBlanksAreErasedInTheBackgroundColourWhereTheTerminalCan) {
  for (const bool can_erase : {true, false}) {
    Renderer renderer(ColourMode::kTrueColour, can_erase);
    Screen screen = DrillScreen();
    screen.SetColourState(11, 15);
    screen.MoveCursor(21, 32);
    screen.DrawText(Text(19, static_cast<char>(210)));
    std::string all;
    renderer.Render({&screen.cells(), {}, 1, true}, {}, all);
    screen.SetColourState(12, 15);
    screen.BlankRows(21, 21);
    std::string erase;
    renderer.Render({&screen.cells(), {}, 1, true}, {}, erase);
    EXPECT_EQ(erase.find("\x1b[19X") != std::string::npos, can_erase) << erase;
    EXPECT_LT(erase.size(), can_erase ? 20u : 40u);
    VirtualTerminal vt(25, 80);
    vt.Feed(all + erase);
    for (int column = 30; column <= 52; ++column) {
      EXPECT_EQ(vt.Char(21, column), U' ') << column;
      EXPECT_EQ(vt.Background(21, column), kPcPalette[7]) << column;
    }
  }
  EXPECT_TRUE(TerminalErasesInBackground("xterm-256color", nullptr));
  EXPECT_TRUE(TerminalErasesInBackground("screen-256color", "/tmp/tmux-0/default,1,0"));
  EXPECT_FALSE(TerminalErasesInBackground("screen", nullptr));
  EXPECT_FALSE(TerminalErasesInBackground("dumb", nullptr));
  EXPECT_FALSE(TerminalErasesInBackground(nullptr, nullptr));
}

}  // namespace
}  // namespace letrdril::testing
