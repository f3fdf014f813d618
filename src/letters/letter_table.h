// The 26 letters of the drill: each capital letter with its glyph colour, its
// block picture of 8 rows by 8 cells, and the letter after it.
#pragma once

#include <array>
#include <cstdint>

#include "console/text.h"

namespace letrdril {

class TextConsole;

inline constexpr int kGlyphRows = 8;
inline constexpr int kGlyphColumn = 37;  // every glyph row is drawn from column 37
inline constexpr int kNoNextLetter = -1;

// 8 rows of exactly 8 code page 437 characters: full blocks (219) and blanks.
using LetterGlyph = std::array<Text, kGlyphRows>;

struct LetterEntry {
  Text letter;  // the one-character string "A" to "Z"
  int colour;   // foreground colour of the glyph; 16 to 18 blink
  LetterGlyph glyph;
  int next_letter;  // position 0 to 25 of the following letter; kNoNextLetter for Z
};

inline constexpr int kLetterCount = 26;
using LetterTableType = std::array<LetterEntry, kLetterCount>;

// The table, A to Z in order.
const LetterTableType& LetterTable();

// Draws the entry's glyph on rows 4 to 11 from column 37 in the current colour.
// `row` is the letter's row counter: set to 3, raised by one before each row,
// left at 11.
void DrawLetterGlyph(TextConsole& console, const LetterEntry& entry, std::int16_t& row);

}  // namespace letrdril
