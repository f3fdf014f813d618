// Code page 437 on Latin-1 and ASCII terminals: the stand-in table.
#include "terminal/charset_glyphs.h"

#include <string_view>

#include "common/cp437.h"

namespace letrdril {
namespace {

// Stand-ins for codes 0 to 31 (the control pictures: faces, suits, arrows).
constexpr std::string_view kControlStandIns = " @@****.ooomf!#*><|!PS-|^v><L-^v";
// Stand-ins for codes 128 to 255, sixteen a row: accented letters, signs,
// shades, single and double lines and corners, blocks, Greek and maths.
constexpr std::string_view kUpperStandIns =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++ ####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(kControlStandIns.size() == 32 && kUpperStandIns.size() == 128);

constexpr std::uint8_t kFullBlock = 219;

// The DEC special graphics character for codes 176 to 223, sixteen a row
// (' ': none): the medium shade as its checkerboard, each line or corner as
// the single-line one it comes nearest to (q ─, x │, l ┌, k ┐, m └, j ┘,
// t ├, u ┤, w ┬, v ┴, n ┼).
constexpr std::uint8_t kFirstGraphic = 176;
constexpr std::string_view kDecGraphics =
    " a xuuukkuxkjjjk"   // ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"   // └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl     ";  // ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
static_assert(kDecGraphics.size() == 48);
constexpr std::string_view kGraphicsOn = "\x1b(0";
constexpr std::string_view kGraphicsOff = "\x1b(B";

}  // namespace

char AsciiStandIn(std::uint8_t code) {
  if (code < 32) return kControlStandIns[code];
  if (code == 127) return '^';  // the house
  if (code < 128) return static_cast<char>(code);
  return kUpperStandIns[code - 128];
}

void AppendGlyph(Charset charset, std::uint8_t code, std::string& out) {
  if (charset == Charset::kUtf8) {
    AppendUtf8ForCp437(code, out);
    return;
  }
  if (code >= kFirstGraphic && code < kFirstGraphic + kDecGraphics.size() &&
      kDecGraphics[code - kFirstGraphic] != ' ') {
    out += kGraphicsOn;
    out += kDecGraphics[code - kFirstGraphic];
    out += kGraphicsOff;
    return;
  }
  if (code == kFullBlock) {
    // A blank in reverse video shows the foreground colour over the whole cell.
    out += "\x1b[7m \x1b[27m";
    return;
  }
  const char32_t unicode = UnicodeFromCp437(code);
  if (charset == Charset::kLatin1 && unicode >= 0xA0 && unicode <= 0xFF) {
    out += static_cast<char>(unicode);
    return;
  }
  out += AsciiStandIn(code);
}

}  // namespace letrdril
