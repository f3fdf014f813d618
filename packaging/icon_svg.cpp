// Writes the program's icon as SVG: the drill's letter A, drawn from its own
// block picture in its own colour on the drill's light grey background, one
// square per full block. Each run of blocks in a row is one rectangle, so no
// seam shows between neighbouring blocks at any size.
//
//   letrdril_icon_svg OUTPUT.svg
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/pc_palette.h"
#include "letters/letter_table.h"

namespace {

constexpr char kIconLetter = 'A';
constexpr int kBackgroundColour = 7;  // background 15 shows as 7 on the PC
constexpr int kIconUnits = 16;        // the view box: 16 by 16, two units a block
constexpr int kBlockUnits = 2;
constexpr char kFullBlock = static_cast<char>(219);

std::string Hex(const letrdril::PaletteRgb& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return text;
}

struct Box {
  int first_row = letrdril::kGlyphRows, last_row = -1, first_column = 1 << 20, last_column = -1;
};

// The rows and columns the blocks of the picture take.
Box BlockBox(const letrdril::LetterGlyph& glyph) {
  Box box;
  for (int r = 0; r < letrdril::kGlyphRows; ++r) {
    for (int c = 0; c < static_cast<int>(glyph[r].size()); ++c) {
      if (glyph[r][c] != kFullBlock) continue;
      box.first_row = std::min(box.first_row, r);
      box.last_row = std::max(box.last_row, r);
      box.first_column = std::min(box.first_column, c);
      box.last_column = std::max(box.last_column, c);
    }
  }
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: letrdril_icon_svg OUTPUT.svg\n");
    return 2;
  }
  const letrdril::LetterEntry* entry = nullptr;
  for (const auto& candidate : letrdril::LetterTable()) {
    if (candidate.letter == std::string(1, kIconLetter)) entry = &candidate;
  }
  if (!entry) return 1;
  const Box box = BlockBox(entry->glyph);
  const int width = (box.last_column - box.first_column + 1) * kBlockUnits;
  const int height = (box.last_row - box.first_row + 1) * kBlockUnits;
  // Centred; an odd margin would put every block edge between two pixels.
  if (box.last_row < 0 || width > kIconUnits || height > kIconUnits ||
      (kIconUnits - width) % 2 != 0 || (kIconUnits - height) % 2 != 0) {
    std::fprintf(stderr, "letrdril_icon_svg: the picture does not centre on whole units\n");
    return 1;
  }
  const int left = (kIconUnits - width) / 2;
  const int top = (kIconUnits - height) / 2;

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 " +
         std::to_string(kIconUnits) + " " + std::to_string(kIconUnits) +
         "\" shape-rendering=\"crispEdges\">\n";
  svg += "  <title>letrdril</title>\n";
  svg += "  <rect width=\"" + std::to_string(kIconUnits) + "\" height=\"" +
         std::to_string(kIconUnits) + "\" fill=\"" + Hex(letrdril::kPcPalette[kBackgroundColour]) +
         "\"/>\n";
  // Colours 16 to 31 are the blinking forms of 0 to 15.
  svg += "  <g fill=\"" + Hex(letrdril::kPcPalette[entry->colour % 16]) + "\">\n";
  for (int r = box.first_row; r <= box.last_row; ++r) {
    const std::string& row = entry->glyph[r];
    for (int c = box.first_column; c <= box.last_column;) {
      if (row[c] != kFullBlock) {
        ++c;
        continue;
      }
      int end = c;
      while (end <= box.last_column && row[end] == kFullBlock) ++end;
      svg += "    <rect x=\"" + std::to_string(left + (c - box.first_column) * kBlockUnits) +
             "\" y=\"" + std::to_string(top + (r - box.first_row) * kBlockUnits) + "\" width=\"" +
             std::to_string((end - c) * kBlockUnits) + "\" height=\"" +
             std::to_string(kBlockUnits) + "\"/>\n";
      c = end;
    }
  }
  svg += "  </g>\n</svg>\n";

  std::ofstream out(argv[1], std::ios::binary);
  out << svg;
  out.close();
  if (!out) {
    std::fprintf(stderr, "letrdril_icon_svg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
