// The letter table and the drawing of a glyph.
//
// The pictures are written here with '#' for the full block (code 219) so they
// read as the letters they are; they are turned into code page 437 once.
#include "letters/letter_table.h"

#include "console/text_console.h"

namespace letrdril {
namespace {

// Holds the 26 letter pictures as readable source rows and turns them into the entries the drill
// uses. The conversion runs on the first call of LetterTable, and later calls get the same
// finished table. The drill looks an entry up by letter index, sets its colour, and passes it to
// DrawLetterGlyph, which places the picture row by row. Entry order matters, because the index is
// also what links a letter to the next one.
struct LetterSource {
  char letter;
  int colour;
  const char* rows[kGlyphRows];
};

// clang-format off
constexpr LetterSource kLetterSources[kLetterCount] = {
    {'A', 12, {" #####  ", "##   ## ", "##   ## ", "####### ", "##   ## ", "##   ## ", "##   ## ", "        "}},
    {'B', 2, {"######  ", " ##  ## ", " ##  ## ", " #####  ", " ##  ## ", " ##  ## ", "######  ", "        "}},
    {'C', 2, {" #####  ", "##   ## ", "##      ", "##      ", "##      ", "##   ## ", " #####  ", "        "}},
    {'D', 6, {"######  ", " ##  ## ", " ##  ## ", " ##  ## ", " ##  ## ", " ##  ## ", "######  ", "        "}},
    {'E', 9, {"####### ", " ##   # ", " ## #   ", " ####   ", " ## #   ", " ##   # ", "####### ", "        "}},
    {'F', 11, {"####### ", " ##   # ", " ## #   ", " ####   ", " ## #   ", " ##     ", "####    ", "        "}},
    {'G', 13, {" #####  ", "##   ## ", "##   ## ", "##      ", "## #### ", "##   ## ", " #####  ", "        "}},
    {'H', 15, {"##   ## ", "##   ## ", "##   ## ", "####### ", "##   ## ", "##   ## ", "##   ## ", "        "}},
    {'I', 15, {"  ####  ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "  ####  ", "        "}},
    {'J', 2, {"   #### ", "    ##  ", "    ##  ", "    ##  ", "    ##  ", "##  ##  ", " ####   ", "        "}},
    {'K', 6, {"##   ## ", "##  ##  ", "## ##   ", "####    ", "## ##   ", "##  ##  ", "##   ## ", "        "}},
    {'L', 4, {"####    ", " ##     ", " ##     ", " ##     ", " ##     ", " ##   # ", "####### ", "        "}},
    {'M', 18, {"##   ## ", "### ### ", "####### ", "## # ## ", "##   ## ", "##   ## ", "##   ## ", "        "}},
    {'N', 3, {"##   ## ", "###  ## ", "#### ## ", "## #### ", "##  ### ", "##   ## ", "##   ## ", "        "}},
    {'O', 17, {" #####  ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", " #####  ", "        "}},
    {'P', 5, {"######  ", " ##  ## ", " ##  ## ", " #####  ", " ##     ", " ##     ", "####    ", "        "}},
    {'Q', 4, {" #####  ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", " #####  ", "    ##  "}},
    {'R', 6, {"######  ", " ##  ## ", " ##  ## ", " #####  ", " ##  ## ", " ##  ## ", "###  ## ", "        "}},
    {'S', 12, {" #####  ", "##   ## ", "##      ", " #####  ", "     ## ", "##   ## ", " #####  ", "        "}},
    {'T', 9, {" ###### ", " # ## # ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "  ####  ", "        "}},
    {'U', 10, {"##   ## ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", " #####  ", "        "}},
    {'V', 11, {"##   ## ", "##   ## ", "##   ## ", "##   ## ", "##   ## ", " ## ##  ", "  ###   ", "        "}},
    {'W', 16, {"##   ## ", "##   ## ", "##   ## ", "##   ## ", "## # ## ", "### ### ", "##   ## ", "        "}},
    {'X', 3, {"##   ## ", " ## ##  ", "  ###   ", "  ###   ", "  ###   ", " ## ##  ", "##   ## ", "        "}},
    {'Y', 5, {" ##  ## ", " ##  ## ", " ##  ## ", "  ####  ", "   ##   ", "   ##   ", "  ####  ", "        "}},
    {'Z', 12, {"####### ", "##   ## ", "    ##  ", "   ##   ", "  ##    ", " ##  ## ", "####### ", "        "}},
};
// clang-format on

constexpr char kFullBlock = static_cast<char>(219);

// Relies on the sources standing in order from A to Z: entry i is the letter the drill calls
// number i, and its successor is simply i + 1.
LetterTableType BuildLetterTable() {
  LetterTableType table{};
  for (int i = 0; i < kLetterCount; ++i) {
    const LetterSource& source = kLetterSources[i];
    LetterEntry& entry = table[i];
    // A text of one capital letter, because DrillLetter compares it with the answer after
    // UpperCase.
    entry.letter = Text(1, source.letter);
    // Values above 15, such as 18 for M, are kept as they are; SetColour accepts foregrounds from
    // 0 to 31.
    entry.colour = source.colour;
    for (int r = 0; r < kGlyphRows; ++r) {
      Text row = source.rows[r];
      // Anything but '#' becomes a blank, so the width stays the same: "  ###   " gives two
      // blanks, three blocks and three blanks.
      for (char& c : row) c = c == '#' ? kFullBlock : ' ';
      entry.glyph[r] = row;
    }
    // Z, at index 25, has no successor and gets the marker instead of an index. DrillLetter tests
    // for Z before it follows this field, so the marker is not used to index the table.
    entry.next_letter = i + 1 < kLetterCount ? i + 1 : kNoNextLetter;
  }
  return table;
}

}  // namespace

const LetterTableType& LetterTable() {
  static const LetterTableType table = BuildLetterTable();
  return table;
}

// The caller must set the colour first, as DrawDrillScreen does, since nothing here changes it.
// The row counter is the caller's own variable, the letter's DrillState field, so its final value
// outlasts the call.
void DrawLetterGlyph(TextConsole& console, const LetterEntry& entry, std::int16_t& row) {
  row = 3;
  for (const Text& glyph_row : entry.glyph) {
    // Counting starts at 3 and rises before each use, so the eight picture rows land on screen
    // rows 4 to 11, clear of the name on row 15.
    ++row;
    // Needed for each row, because PrintLine ends the line and so leaves the cursor away from the
    // glyph's column.
    console.Locate(row, kGlyphColumn);
    console.PrintLine(glyph_row);
  }
}

}  // namespace letrdril
