// The progress report on the PC text screen, in the drill's colours: for one
// player a bar per letter A to Z in the letter's own colour (misses per run,
// the average over the last runs beside the last run), the hardest letters,
// the number of runs and their dates; and the list of players to pick from.
// Drawn straight into the screen model's cells, so any display shows it.
#pragma once

#include <vector>

#include "console/screen.h"
#include "progress/history.h"

namespace letrdril {

// The chart: rows kChartTop to kChartBottom; letter l's average bar in column
// kChartColumn + 3 l, its last-run bar in the column after it.
inline constexpr int kChartTop = 5;
inline constexpr int kChartBottom = 18;
inline constexpr int kChartColumn = 3;
// Names on the player list, at once.
inline constexpr int kListRows = 18;
// The row below the frame that says which keys leave or forget; a page with
// no keys to press shows the rows above it only.
inline constexpr int kKeyRow = 25;

void DrawPlayerReport(Screen& screen, const PlayerReport& report);
// The key that forgets, on a player's report where it may be pressed.
void DrawForgetHint(Screen& screen);
// The question over the report: forget every record of the player?
void DrawForgetQuestion(Screen& screen, const PlayerReport& report);
// `selected` is highlighted; `top` is the first one shown.
void DrawPlayerList(Screen& screen, const std::vector<PlayerSummary>& players, int selected,
                    int top);

}  // namespace letrdril
