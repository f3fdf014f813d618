// The PC palette mapped onto the colour modes of terminals.
#include "terminal/palette.h"

#include <array>
#include <cstring>
#include <string_view>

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

// The foreground of each PC colour where only xterm's 16 are to be had. The
// drill's light grey background is 47 there, xterm's e5e5e5, on which the
// light colours would fade (white at 1.26:1). Each colour keeps at least the
// contrast it has on the cube's grey (entries 231 on 248: 2.38:1 for white),
// and the letters' colours stay apart: white is xterm's grey (3.18:1), and
// brown, light green and light cyan, with no colour of their own left, are
// faint yellow, green and cyan (xterm draws faint at two thirds: 898900 at
// 2.92:1, 008900 at 3.62:1, 008989 at 3.36:1). "22" (normal) comes with
// every other colour, so a faint one does not stay.
constexpr std::array<std::string_view, 16> kFewXtermForeground = {
    "22;30", "22;34", "22;32", "22;36", "22;31", "22;35", "2;33",  "22;37",
    "22;90", "22;94", "2;32",  "2;36",  "22;91", "22;95", "22;33", "22;90",
};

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
    case ColourMode::kFewXterm:
      if (background) {
        AppendNumber(40 + kAnsiOrder[colour & 7], out);
      } else {
        out += kFewXtermForeground[static_cast<std::size_t>(colour)];
      }
      return;
  }
}

}  // namespace

bool IsMultiplexerTerm(const char* term) {
  if (term == nullptr) return false;
  const std::string_view name = term;
  for (const std::string_view family : {"screen", "tmux"}) {
    if (name == family) return true;
    if (name.size() > family.size() && name.starts_with(family) &&
        (name[family.size()] == '-' || name[family.size()] == '.')) {
      return true;
    }
  }
  return false;
}

ColourMode ColourModeFor(const char* term, const char* colorterm, int colours) {
  // The Linux console shows only the 16 colours, whatever a COLORTERM
  // inherited from elsewhere (a login from a desktop) claims.
  if (term != nullptr && std::strcmp(term, "linux") == 0) return ColourMode::kBasic16;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  // A multiplexer's entry says what it passes on. Other entries are not
  // trusted for colours: TERM=xterm says 8, and every xterm shows 256.
  // Inside the Linux console (screen.linux) the few colours are the PC's own.
  if (IsMultiplexerTerm(term) && colours >= 0 && colours < 256) {
    return std::string_view(term).ends_with(".linux") ? ColourMode::kBasic16
                                                      : ColourMode::kFewXterm;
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
