// The PC palette mapped onto the colour modes of terminals.
#include "terminal/palette.h"

#include <cstring>

namespace letrdril {
namespace {

// The xterm 256-colour palette from entry 16 on: a 6x6x6 cube, then 24 greys.
constexpr PaletteRgb Entry256(int index) {
  if (index >= 232) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {level, level, level};
  }
  constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

constexpr int Distance(PaletteRgb a, PaletteRgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr std::array<std::uint8_t, 16> MakeCubeTable() {
  std::array<std::uint8_t, 16> table{};
  for (int colour = 0; colour < 16; ++colour) {
    int best = 16;
    for (int index = 16; index < 256; ++index) {
      if (Distance(Entry256(index), kPcPalette[colour]) <
          Distance(Entry256(best), kPcPalette[colour])) {
        best = index;
      }
    }
    table[colour] = static_cast<std::uint8_t>(best);
  }
  return table;
}
constexpr std::array<std::uint8_t, 16> kCubeTable = MakeCubeTable();

// PC colour order (blue first) to the ANSI order (red first), low 3 bits.
constexpr std::uint8_t kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(int value, std::string& out) {
  out += std::to_string(value);
}

void AppendRgb(PaletteRgb rgb, std::string& out) {
  AppendNumber(rgb.r, out);
  out += ';';
  AppendNumber(rgb.g, out);
  out += ';';
  AppendNumber(rgb.b, out);
}

void AppendParameters(ColourMode mode, int colour, bool background, std::string& out) {
  colour &= 15;
  switch (mode) {
    case ColourMode::kTrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendRgb(kPcPalette[colour], out);
      return;
    case ColourMode::kCube256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(kCubeTable[colour], out);
      return;
    case ColourMode::kBasic16: {
      const int ansi = kAnsiOrder[colour & 7];
      const int base = background ? 40 : (colour >= 8 ? 90 : 30);
      AppendNumber(base + ansi, out);
      return;
    }
  }
}

}  // namespace

ColourMode ColourModeFor(const char* term, const char* colorterm) {
  // The Linux console shows only the 16 colours, whatever a COLORTERM
  // inherited from elsewhere (a login from a desktop) claims.
  if (term != nullptr && std::strcmp(term, "linux") == 0) return ColourMode::kBasic16;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  return ColourMode::kCube256;
}

int NearestCubeEntry(int colour) {
  return kCubeTable[colour & 15];
}

void AppendForegroundParameters(ColourMode mode, int colour, std::string& out) {
  AppendParameters(mode, colour, false, out);
}
void AppendBackgroundParameters(ColourMode mode, int colour, std::string& out) {
  AppendParameters(mode, colour, true, out);
}

}  // namespace letrdril
