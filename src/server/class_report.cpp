// The class's table and CSV.
#include "server/class_report.h"

#include <algorithm>
#include <array>

#include "console/number_text.h"
#include "progress/progress_csv.h"
#include "server/html_text.h"

namespace letrdril::server {

// Condenses the runs of a class into a table and writes them out as CSV. SummariseClass has
// SummarisePlayer work out each child's averages and then averages those, so a child with many
// runs weighs no more than one with few. ClassCsv works from the single runs instead and passes
// their text cells through GuardedCsvField.
ClassTable SummariseClass(const std::vector<ChildRuns>& children) {
  ClassTable table;
  std::array<double, kLetterCount> sum{};
  std::array<int, kLetterCount> count{};
  for (const ChildRuns& child : children) {
    std::vector<RunRecord> runs;
    runs.reserve(child.recent.size());
    for (const ClassRun& run : child.recent) runs.push_back(run.record);
    ChildRow row;
    row.report = SummarisePlayer(child.name, runs);
    // The summary saw just the recent runs, so its count is replaced with the child's total.
    row.report.runs = child.runs;
    row.last_received_utc = runs.empty() ? 0 : runs.back().started_utc;
    for (int l = 0; l < kLetterCount; ++l) {
      // A child without an average for a letter enters neither sum nor count, and so does not pull
      // the mean towards zero.
      if (!row.report.letters[l].average) continue;
      sum[l] += *row.report.letters[l].average;
      ++count[l];
    }
    table.children.push_back(std::move(row));
  }
  // The letters with the most misses per child, among those missed at all.
  std::vector<int> missed;
  for (int l = 0; l < kLetterCount; ++l) {
    // A count above 0 also keeps the division in the sort valid.
    if (count[l] > 0 && sum[l] > 0) missed.push_back(l);
  }
  // Sorted by mean, not by sum: 3.0 over two children (1.5) comes before 4.0 over four (1.0). Ties
  // stay in alphabetical order.
  std::stable_sort(missed.begin(), missed.end(),
                   [&](int a, int b) { return sum[a] / count[a] > sum[b] / count[b]; });
  if (missed.size() > 3) missed.resize(3);
  table.hardest = missed;
  return table;
}

std::string GuardedCsvField(const std::string& utf8) {
  const bool formula =
      !utf8.empty() && std::string_view("=+-@\t\r").find(utf8[0]) != std::string_view::npos;
  return CsvField(formula ? "'" + utf8 : utf8);
}

std::string ClassCsv(const std::vector<ClassRun>& runs) {
  std::string csv =
      "run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds,child,device,"
      "received_utc\r\n";
  int number = 0;
  for (const ClassRun& run : runs) {
    ++number;
    const std::string name = Utf8Name(run.record.name);
    const std::string head =
        std::to_string(number) + ',' + GuardedCsvField(name) + ',' +
        UtcTimestamp(run.device_started_utc) + ',' + GuardedCsvField(run.record.front_end) + ',' +
        GuardedCsvField(run.record.version) + ',' + std::string(RunEndName(run.record.end)) + ',';
    const std::string tail = ',' + GuardedCsvField(Utf8Name(PlayerKey(run.record.name))) + ',' +
                             GuardedCsvField(run.device) + ',';
    // A run without letters still gets a row, with its four letter columns empty.
    if (run.record.letters.empty()) {
      csv += head + ",,," + tail + UtcTimestamp(run.record.started_utc) + "\r\n";
    }
    for (std::size_t i = 0; i < run.record.letters.size(); ++i) {
      const LetterRecord& letter = run.record.letters[i];
      csv += head;
      csv += static_cast<char>('A' + letter.letter);
      // letter_received_utc runs parallel to letters and needs an entry for each.
      csv += ',' + std::to_string(letter.misses) + ',' + (letter.put_aside ? "yes" : "no") + ',' +
             (letter.seconds ? FixedThousandths(*letter.seconds) : "") + tail +
             UtcTimestamp(run.letter_received_utc[i]) + "\r\n";
    }
  }
  return csv;
}

}  // namespace letrdril::server
