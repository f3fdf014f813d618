// The report's figures as a table of text.
#include "progress/report_table.h"

#include "console/number_text.h"
#include "letters/letter_table.h"
#include "progress/progress_csv.h"

namespace letrdril {
namespace {

// Misses to two decimals; none (the letter not drilled) is a dash.
std::string Misses(const std::optional<double>& misses) {
  if (!misses) return "-";
  // Adding half a hundredth and then cutting the third decimal rounds to two: 1.6667 becomes
  // 1.6717 and is shown as 1.67.
  const std::string thousandths = FixedThousandths(*misses + 0.005);  // "1.255"
  return thousandths.substr(0, thousandths.size() - 1);
}

}  // namespace

ReportTable PlayerReportTable(const PlayerReport& report) {
  ReportTable table;
  std::string hardest;
  for (const int letter : report.hardest) {
    hardest += (hardest.empty() ? "" : ", ") +
               std::string(LetterTable()[static_cast<std::size_t>(letter)].letter);
  }
  // The run count here covers all runs kept, while the average's column heading counts only the
  // window: 25 kept runs can stand above "last 10 runs".
  table.caption = "Progress of " + Utf8FromCp437(report.name) + ": " + std::to_string(report.runs) +
                  (report.runs == 1 ? " run" : " runs") + ", " + UtcDate(report.first_utc) +
                  " to " + UtcDate(report.last_utc) +
                  "; the last run ended: " + std::string(RunEndName(report.last_end)) +
                  "; hardest letters: " + (hardest.empty() ? "none, no misses" : hardest) + ".";
  table.header = {"Letter",
                  "Average misses, last " + std::to_string(report.window_starts.size()) + " runs",
                  "Misses in the last run"};
  // Undrilled letters get a row too, so a row's index is its letter's index. In the last column
  // "-" means the last run did not drill the letter, and "0" that it did without a miss.
  for (int letter = 0; letter < kLetterCount; ++letter) {
    const LetterSummary& summary = report.letters[static_cast<std::size_t>(letter)];
    table.rows.push_back({std::string(LetterTable()[static_cast<std::size_t>(letter)].letter),
                          Misses(summary.average),
                          summary.last ? std::to_string(*summary.last) : "-"});
  }
  return table;
}

ReportTable PlayerListTable(const std::vector<PlayerSummary>& players) {
  ReportTable table;
  // With no players the header is still filled in and rows stays empty, so the caption alone says
  // why.
  table.caption = players.empty() ? "No progress kept yet." : "Players";
  table.header = {"Player", "Runs", "Last run"};
  for (const PlayerSummary& player : players) {
    table.rows.push_back(
        {Utf8FromCp437(player.name), std::to_string(player.runs), UtcDate(player.last_utc)});
  }
  return table;
}

std::string TableText(const ReportTable& table) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string text;
    // The tab goes before each cell but the first, so a line has no trailing tab and an empty cell
    // still keeps its column.
    for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "\t" : "") + cells[i];
    return text + "\n";
  };
  std::string text = table.caption + "\n" + line(table.header);
  for (const auto& row : table.rows) text += line(row);
  return text;
}

}  // namespace letrdril
