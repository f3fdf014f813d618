// The screen in words: each part is found where the drill draws it.
#include "web/screen_words.h"

#include <array>
#include <string_view>

#include "letters/letter_table.h"

namespace letrdril {
namespace {

constexpr std::uint8_t kFullBlock = 219;

// The screen's codes, one char per cell, row after row.
using ScreenCodes = std::array<char, kScreenRows * kScreenColumns>;

// The letter whose block picture is on rows 4 to 11 from column 37, if any.
const LetterEntry* LetterShown(const ScreenCells& cells) {
  // No block there (the title, the stop messages): no letter to look for.
  bool any_block = false;
  for (int r = 0; r < kGlyphRows && !any_block; ++r) {
    for (int c = 0; c < 8 && !any_block; ++c)
      any_block = cells[(3 + r) * kScreenColumns + kGlyphColumn - 1 + c].code == kFullBlock;
  }
  if (!any_block) return nullptr;
  for (const LetterEntry& entry : LetterTable()) {
    bool same = true;
    for (int r = 0; r < kGlyphRows && same; ++r) {
      for (int c = 0; c < 8 && same; ++c) {
        const std::uint8_t want = static_cast<std::uint8_t>(entry.glyph[r][c]);
        const std::uint8_t shown = cells[(3 + r) * kScreenColumns + kGlyphColumn - 1 + c].code;
        same = (want == kFullBlock) == (shown == kFullBlock);
      }
    }
    if (same) return &entry;
  }
  return nullptr;
}

// The banners by the start of their first row (row 21) and their column.
struct BannerMark {
  int column;
  std::array<std::uint8_t, 6> codes;
  std::string_view word;
};
constexpr std::array<BannerMark, 2> kBanners = {{
    {32, {210, 196, 183, 32, 32, 210}, "RIGHT"},
    {30, {183, 32, 32, 214, 32, 210}, "WRONG"},
}};

// The refusal and the stop messages, wherever the console wrote them;
// `whole_row` says the row is the message (the error report, whose text
// varies). Everything the screen says in words a child can hear as well.
struct StopMark {
  std::string_view text;
  bool whole_row;
};
constexpr std::array<StopMark, 4> kStops = {{
    {"Redo from start", false},
    {"*Break*", false},
    {" in module LETRDRIL at address ", true},
    {"Hit any key to return to system", false},
}};

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string ScreenWords(const ScreenCells& cells) {
  std::string words;
  const auto add = [&](std::string_view part) {
    if (part.empty()) return;
    if (!words.empty()) words += ". ";
    words += part;
  };
  ScreenCodes codes;
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<char>(cells[i].code);
  std::array<std::string_view, kScreenRows> rows;
  for (std::size_t row = 0; row < rows.size(); ++row)
    rows[row] = std::string_view(codes.data() + row * kScreenColumns, kScreenColumns);

  for (const std::string_view row : rows) {
    if (row.find("Enter your Name:") != std::string_view::npos) add("Enter your Name:");
  }
  if (const LetterEntry* entry = LetterShown(cells)) add("Letter " + entry->letter);
  for (const BannerMark& banner : kBanners) {
    const std::string_view start = rows[20].substr(banner.column - 1, banner.codes.size());
    if (start ==
        std::string_view(reinterpret_cast<const char*>(banner.codes.data()), banner.codes.size()))
      add(banner.word);
  }
  for (const StopMark& stop : kStops) {
    for (const std::string_view row : rows) {
      if (row.find(stop.text) == std::string_view::npos) continue;
      add(stop.whole_row ? Trimmed(row) : std::string(stop.text));
      break;
    }
  }
  return words;
}

}  // namespace letrdril
