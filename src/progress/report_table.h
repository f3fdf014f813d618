// The report as a table of text, for readers that cannot see the screen (a
// screen reader in the page): the same figures the report screen draws,
// cell by cell, in UTF-8. A player's report has a row per letter; the list
// a row per player.
#pragma once

#include <string>
#include <vector>

#include "progress/history.h"

namespace letrdril {

struct ReportTable {
  std::string caption;  // what the table is, and the figures beside it
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const ReportTable&) const = default;
};

ReportTable PlayerReportTable(const PlayerReport& report);
ReportTable PlayerListTable(const std::vector<PlayerSummary>& players);

// One line for the caption, one for the header, one per row; cells apart by
// tabs. Names cannot hold a tab or a line end: control codes are shown as
// their code page 437 pictures.
std::string TableText(const ReportTable& table);

}  // namespace letrdril
