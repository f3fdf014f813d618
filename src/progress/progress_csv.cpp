// The CSV writer of the progress record.
#include "progress/progress_csv.h"

#include "common/cp437.h"
#include "console/number_text.h"

namespace letrdril {

std::string Utf8FromCp437(const Text& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8ForCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

namespace {

std::string Seconds(double seconds) {
  return FixedThousandths(seconds);
}

}  // namespace

std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (const char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string ProgressCsv(const std::vector<RunRecord>& runs) {
  std::string csv =
      "run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds\r\n";
  for (const RunRecord& run : runs) {
    const std::string head = std::to_string(run.id) + ',' + CsvField(Utf8FromCp437(run.name)) +
                             ',' + UtcTimestamp(run.started_utc) + ',' + CsvField(run.front_end) +
                             ',' + CsvField(run.version) + ',' + std::string(RunEndName(run.end)) +
                             ',';
    if (run.letters.empty()) csv += head + ",,,\r\n";
    for (const LetterRecord& letter : run.letters) {
      csv += head;
      csv +=
          static_cast<char>('A' + (letter.letter >= 0 && letter.letter < 26 ? letter.letter : 0));
      csv += ',' + std::to_string(letter.misses) + ',' + (letter.put_aside ? "yes" : "no") + ',' +
             (letter.seconds ? Seconds(*letter.seconds) : "") + "\r\n";
    }
  }
  return csv;
}

}  // namespace letrdril
