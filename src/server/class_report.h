// A class as the teacher sees it, drawn from the same summaries as the
// drill's own report: a row per child with the average misses per letter
// over the child's last runs, the class's hardest letters, and the class's
// runs as CSV (the drill's --progress=csv columns, then child, device and
// received time; cells a spreadsheet would run as a formula are guarded).
#pragma once

#include <string>
#include <vector>

#include "progress/history.h"
#include "server/server_store.h"

namespace letrdril::server {

struct ChildRow {
  PlayerReport report;  // report.runs: all the child's runs
  std::int64_t last_received_utc = 0;
};

struct ClassTable {
  std::vector<ChildRow> children;  // in the order of their names' keys
  std::vector<int> hardest;        // up to three letters, hardest first
};

ClassTable SummariseClass(const std::vector<ChildRuns>& children);

// "'" before a cell that starts with = + - @, a tab or CR, then quoted as
// the drill's CSV quotes.
std::string GuardedCsvField(const std::string& utf8);

// Header: run,player,started_utc,front_end,version,ended,letter,wrong,
// put_aside,seconds,child,device,received_utc. Runs are numbered from 1 in
// the order they were received.
std::string ClassCsv(const std::vector<ClassRun>& runs);

}  // namespace letrdril::server
