// The code page 437 table.
#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "common/utf8.h"

namespace letrdril {
namespace {

// clang-format off
constexpr std::array<char32_t, 32> kControlPictures = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// The index is the code minus 128, and Cp437FromUnicode turns the place found here back into a
// code, so moving an entry changes both what is shown and what a typed character becomes. Values
// have to stay below 0x10000, as AppendUtf8ForCp437 writes no more than three bytes.
constexpr std::array<char32_t, 128> kUpperHalf = {
    // 128-143
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 144-159
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160-175
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176-191
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192-207
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208-223
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224-239
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240-255 (255, the no-break space, shows as a blank)
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};
// clang-format on

// Characters typed in place of the table's own: look-alikes that keyboards
// produce for the same letter or sign.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 4> kTypedAlikes = {{
    {U'\u00A0', 255},  // no-break space
    {U'\u03B2', 225},  // Greek beta for the sharp s
    {U'\u03BC', 230},  // Greek mu for the micro sign
    {U'\u2126', 234},  // ohm sign for omega
}};

// The base letter of every letter of Latin-1's upper half and Latin
// Extended-A, U+00C0 to U+017F, one a character from U+00C0 on: a typed
// letter that code page 437 lacks is kept as its base letter (ł as l, ğ as
// g). '-' marks a sign (× ÷) or a letter with no base letter (Þ þ): those
// are refused. Ligatures keep their first letter (Œ as O, Ĳ as I).
constexpr char32_t kFirstFolded = 0xC0;
constexpr std::string_view kBaseLetters =
    "AAAAAAACEEEEIIII"   // ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ
    "DNOOOOO-OUUUUY-s"   // ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß
    "aaaaaaaceeeeiiii"   // àáâãäåæçèéêëìíîï
    "dnooooo-ouuuuy-y"   // ðñòóôõö÷øùúûüýþÿ
    "AaAaAaCcCcCcCcDd"   // ĀāĂăĄąĆćĈĉĊċČčĎď
    "DdEeEeEeEeEeGgGg"   // ĐđĒēĔĕĖėĘęĚěĜĝĞğ
    "GgGgHhHhIiIiIiIi"   // ĠġĢģĤĥĦħĨĩĪīĬĭĮį
    "IiIiJjKkkLlLlLlL"   // İıĲĳĴĵĶķĸĹĺĻļĽľĿ
    "lLlNnNnNnnNnOoOo"   // ŀŁłŃńŅņŇňŉŊŋŌōŎŏ
    "OoOoRrRrRrSsSsSs"   // ŐőŒœŔŕŖŗŘřŚśŜŝŞş
    "SsTtTtTtUuUuUuUu"   // ŠšŢţŤťŦŧŨũŪūŬŭŮů
    "UuUuWwYyYZzZzZzs";  // ŰűŲųŴŵŶŷŸŹźŻżŽžſ
static_assert(kBaseLetters.size() == 0x180 - kFirstFolded);

// The code of a character the table has as itself (or as a look-alike).
std::optional<std::uint8_t> OwnCode(char32_t character) {
  if (character >= 32 && character < 127) return static_cast<std::uint8_t>(character);
  for (const auto& [alike, code] : kTypedAlikes) {
    if (alike == character) return code;
  }
  const auto* found = std::find(kUpperHalf.begin(), kUpperHalf.end() - 1, character);
  if (found != kUpperHalf.end() - 1)
    return static_cast<std::uint8_t>(128 + (found - kUpperHalf.begin()));
  return std::nullopt;
}

}  // namespace

char32_t UnicodeFromCp437(std::uint8_t code) {
  if (code < 32) return kControlPictures[code];
  // Has to come before the ASCII test below, which would hand back the DEL control character
  // instead of a picture.
  if (code == 127) return U'\u2302';
  if (code < 128) return code;
  return kUpperHalf[code - 128];
}

std::string PrinterTextFromCp437(std::string_view cp437) {
  std::string out;
  for (const unsigned char c : cp437) {
    // Dropping the carriage return leaves "\n" from "\r\n"; one standing alone vanishes too.
    if (c == '\r') continue;
    if (c == '\n' || c == '\b') {
      out += static_cast<char>(c);  // a line end; the head one column back
    } else {
      // The remaining control codes, tab included, come out as their pictures: 7 gives a bullet.
      AppendUtf8ForCp437(c, out);
    }
  }
  return out;
}

void AppendUtf8ForCp437(std::uint8_t code, std::string& out) {
  const char32_t c = UnicodeFromCp437(code);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes, the top five bits and then the low six: code 130 is U+00E9, written as C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes, split 4, 6 and 6 bits: code 219 is U+2588, written as E2 96 88.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& length) {
  length = 1;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  const std::optional<Utf8Start> start = Utf8Lead(lead);
  if (!start) return std::nullopt;
  const auto extra = static_cast<std::size_t>(start->continuation_bytes);
  if (text.size() <= extra) return std::nullopt;
  char32_t value = start->value;
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char low = i == 1 ? start->second_low : 0x80;
    const unsigned char high = i == 1 ? start->second_high : 0xBF;
    if (byte < low || byte > high) return std::nullopt;
    value = (value << 6) | (byte & 0x3Fu);
  }
  length = extra + 1;
  return value;
}

std::optional<std::uint8_t> Cp437FromUnicode(char32_t character) {
  if (const auto code = OwnCode(character)) return code;
  if (character < kFirstFolded || character - kFirstFolded >= kBaseLetters.size())
    return std::nullopt;
  const char base = kBaseLetters[character - kFirstFolded];
  if (base == '-') return std::nullopt;
  return static_cast<std::uint8_t>(base);
}

}  // namespace letrdril
