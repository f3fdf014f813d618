// Draws the progress report and the player list into the screen model.
//
// The look is the drill's title screen: a light grey page with a red double
// frame, labels in light red and text in blue. Rows:
//   1 frame   2 the name   3 runs and dates   4 the legend
//   5-18 the bars   19 the letters   20 the last run's misses
//   21 how the last run ended   22 the hardest letters   23 the runs' dates
//   24 frame   25 the key that leaves.
#include "progress/report_screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace letrdril {
namespace {

constexpr int kPaper = 7;  // the page: light grey
constexpr int kFrameColour = 4;
constexpr int kLabelColour = 12;
constexpr int kTextColour = 1;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalf = 220;
constexpr std::uint8_t kShade = 177;
constexpr int kTextWidth = 76;  // columns 3 to 78

std::uint8_t Ink(int colour) {
  return AttributeFor(colour % 16, kPaper);
}

// Writes `text` from (row, column), clipped at column 80.
void Put(Screen& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    if (column > kScreenColumns) break;
    screen.cell(row, column++) = {static_cast<std::uint8_t>(c), attribute};
  }
}

// A name on one line of `width` cells: cut with ">" at the end when longer.
// A name left empty (or only blanks) would be a blank row no one can pick:
// it shows as kNoName.
constexpr std::string_view kNoName = "(NO NAME)";
Text Fitted(const Text& name, std::size_t width) {
  if (name.find_first_not_of(' ') == Text::npos) return Text(kNoName.begin(), kNoName.end());
  if (name.size() <= width) return name;
  return name.substr(0, width - 1) + ">";
}

void DrawPage(Screen& screen) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) screen.cell(r, c) = {32, Ink(kTextColour)};
  }
  const std::uint8_t frame = Ink(kFrameColour);
  for (int c = 2; c < kScreenColumns; ++c) {
    screen.cell(1, c) = {205, frame};
    screen.cell(24, c) = {205, frame};
  }
  for (int r = 2; r < 24; ++r) {
    screen.cell(r, 1) = {186, frame};
    screen.cell(r, kScreenColumns) = {186, frame};
  }
  screen.cell(1, 1) = {201, frame};
  screen.cell(1, kScreenColumns) = {187, frame};
  screen.cell(24, 1) = {200, frame};
  screen.cell(24, kScreenColumns) = {188, frame};
}

void PutCentred(Screen& screen, int row, std::string_view text, std::uint8_t attribute) {
  Put(screen, row, 1 + (kScreenColumns - static_cast<int>(text.size())) / 2, text, attribute);
}

// The chart's scale: `rows` chart rows stand for `misses` misses, the
// finest of 4, 2 or 1 rows per miss, or 1 row per 2, 5, 10, 20 ... misses,
// at which the most misses still fit.
struct Scale {
  int rows = 1;
  long long misses = 1;
  // A value's height in half rows.
  int Halves(double value) const {
    return static_cast<int>(std::lround(value * 2 * rows / static_cast<double>(misses)));
  }
  // Whole rows for a count, rounded up so that one miss always shows.
  int RowsFor(int count) const {
    return static_cast<int>((static_cast<long long>(count) * rows + misses - 1) / misses);
  }
  std::string Legend() const {
    if (rows > 1) return std::to_string(rows) + " ROWS = 1 MISS";
    return "ROW = " + std::to_string(misses) + (misses == 1 ? " MISS" : " MISSES");
  }
};

Scale ScaleFor(double most) {
  constexpr int kRows = kChartBottom - kChartTop + 1;
  for (const int rows : {4, 2}) {
    if (most * rows <= kRows) return {rows, 1};
  }
  for (long long step = 1;; step *= 10) {
    for (const long long factor : {1, 2, 5}) {
      if (most <= static_cast<double>(kRows * step * factor) || step > 100000000)
        return {1, step * factor};
    }
  }
}

// A bar from the chart's bottom up, `halves` half rows high (at most the chart).
void DrawBar(Screen& screen, int column, int halves, std::uint8_t full, std::uint8_t attribute) {
  constexpr int kRows = kChartBottom - kChartTop + 1;
  halves = std::clamp(halves, 0, 2 * kRows);
  int row = kChartBottom;
  for (; halves >= 2; halves -= 2) screen.cell(row--, column) = {full, attribute};
  if (halves == 1) screen.cell(row, column) = {kLowerHalf, attribute};
}

std::string TwoDigits(int value) {
  if (value > 99) return "++";
  std::string text = std::to_string(value);
  return text.size() < 2 ? " " + text : text;
}

}  // namespace

void DrawPlayerReport(Screen& screen, const PlayerReport& report) {
  DrawPage(screen);
  const std::uint8_t label = Ink(kLabelColour);
  const std::uint8_t text = Ink(kTextColour);
  Put(screen, 2, 3, "PLAYER ", label);
  Put(screen, 2, 10, Fitted(report.name, kTextWidth - 7), text);
  PutCentred(screen, kKeyRow, "Press any key", AttributeFor(kTextColour, kPaper));
  if (report.runs == 0) {
    PutCentred(screen, 11, "NO RUNS KEPT FOR THIS NAME", label);
    return;
  }
  std::string runs = std::to_string(report.runs) + (report.runs == 1 ? " RUN" : " RUNS");
  runs += report.runs == 1 ? ", " + UtcDate(report.first_utc)
                           : ", " + UtcDate(report.first_utc) + " TO " + UtcDate(report.last_utc);
  Put(screen, 3, 3, runs, text);

  double most = 0;
  for (const LetterSummary& letter : report.letters) {
    most =
        std::max({most, letter.average.value_or(0), static_cast<double>(letter.last.value_or(0))});
  }
  const Scale scale = ScaleFor(most);
  const std::string window = std::to_string(report.window_starts.size());
  std::string legend = "MISSES PER RUN, LAST " + window + (window == "1" ? " RUN: " : " RUNS: ");
  Put(screen, 4, 3, legend, label);
  int column = 3 + static_cast<int>(legend.size());
  screen.cell(4, column) = {kFullBlock, text};
  Put(screen, 4, column + 1, " AVERAGE  ", label);
  screen.cell(4, column + 11) = {kShade, text};
  Put(screen, 4, column + 12, " LAST RUN  " + scale.Legend(), label);

  const LetterTableType& table = LetterTable();
  for (int l = 0; l < kLetterCount; ++l) {
    const LetterSummary& letter = report.letters[l];
    const int bar = kChartColumn + 3 * l;
    const std::uint8_t ink = Ink(table[l].colour);
    if (letter.average && *letter.average > 0) {
      DrawBar(screen, bar, std::max(scale.Halves(*letter.average), 1), kFullBlock, ink);
    }
    if (letter.last && *letter.last > 0) {
      DrawBar(screen, bar + 1, 2 * scale.RowsFor(*letter.last), kShade, ink);
    }
    screen.cell(kChartBottom + 1, bar) = {static_cast<std::uint8_t>(table[l].letter[0]), ink};
    if (letter.last) Put(screen, kChartBottom + 2, bar, TwoDigits(*letter.last), text);
  }

  Put(screen, 21, 3, "LAST RUN ", label);
  Put(screen, 21, 12, "ENDED: " + std::string(RunEndName(report.last_end)), text);
  Put(screen, 22, 3, "HARDEST ", label);
  if (report.hardest.empty()) {
    Put(screen, 22, 11, "NONE: NO MISSES", text);
  } else {
    column = 11;
    for (const int l : report.hardest) {
      screen.cell(22, column) = {static_cast<std::uint8_t>(table[l].letter[0]),
                                 Ink(table[l].colour)};
      column += 3;
    }
  }
  Put(screen, 23, 3, "RUN DATES ", label);
  column = 13;
  for (const std::int64_t start : report.window_starts) {
    Put(screen, 23, column, UtcDate(start).substr(5), text);
    column += 6;
  }
}

void DrawPlayerList(Screen& screen, const std::vector<PlayerSummary>& players, int selected,
                    int top) {
  DrawPage(screen);
  const std::uint8_t label = Ink(kLabelColour);
  const std::uint8_t text = Ink(kTextColour);
  Put(screen, 2, 3, "PLAYERS", label);
  if (players.empty()) {
    PutCentred(screen, 11, "NO PROGRESS KEPT YET", label);
    PutCentred(screen, kKeyRow, "Press any key", text);
    return;
  }
  Put(screen, 2, 58, " RUNS  LAST RUN", label);
  const int count = static_cast<int>(players.size());
  for (int i = 0; i < kListRows && top + i < count; ++i) {
    const PlayerSummary& player = players[static_cast<std::size_t>(top + i)];
    const int row = 4 + i;
    const std::uint8_t ink = top + i == selected ? AttributeFor(kPaper, kTextColour) : text;
    for (int c = 3; c <= 78; ++c) screen.cell(row, c) = {32, ink};
    Put(screen, row, 4, Fitted(player.name, 52), ink);
    std::string runs = std::to_string(player.runs);
    runs.insert(0, runs.size() < 5 ? 5 - runs.size() : 0, ' ');
    Put(screen, row, 58, runs, ink);
    Put(screen, row, 65, UtcDate(player.last_utc), ink);
  }
  if (top > 0) Put(screen, 3, 4, "\x18 MORE", label);
  if (top + kListRows < count) Put(screen, 22, 4, "\x19 MORE", label);
  Put(screen, 23, 3, "\x18\x19 CHOOSE   ENTER SHOW   ESC LEAVE", label);
}

void DrawForgetHint(Screen& screen) {
  Put(screen, kKeyRow, 3, "F FORGET", AttributeFor(kTextColour, kPaper));
}

void DrawForgetQuestion(Screen& screen, const PlayerReport& report) {
  const std::uint8_t box = AttributeFor(15, kFrameColour);
  const std::string runs = std::to_string(report.runs) + (report.runs == 1 ? " RUN" : " RUNS") +
                           ". THIS CANNOT BE UNDONE.";
  const std::string name = Fitted(report.name, 40);
  const std::string lines[] = {"", "FORGET EVERY RECORD OF " + name + "?", runs,
                               "Y FORGET      ANY OTHER KEY KEEPS THEM", ""};
  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size() + 4);
  const int left = 1 + (kScreenColumns - static_cast<int>(width)) / 2;
  int row = 9;
  for (const std::string& line : lines) {
    for (int c = 0; c < static_cast<int>(width); ++c) screen.cell(row, left + c) = {32, box};
    Put(screen, row, left + 2, line, box);
    ++row;
  }
}

}  // namespace letrdril
