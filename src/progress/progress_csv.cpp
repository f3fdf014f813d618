// The CSV writer of the progress record.
#include "progress/progress_csv.h"

#include <charconv>

#include "common/cp437.h"
#include "console/number_text.h"

namespace letrdril {
namespace {

// The first characters by which a spreadsheet takes a cell for a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

}  // namespace

// Builds the whole CSV text in memory from run records. Each run's columns are made once and
// repeated before each of its letters; player names are converted from code page 437 to UTF-8
// before CsvField quotes them.
std::string Utf8FromCp437(const Text& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendUtf8ForCp437(static_cast<std::uint8_t>(c), out);
  return out;
}

std::string CsvField(const std::string& utf8) {
  const bool formula = !utf8.empty() && kFormulaStarts.find(utf8[0]) != std::string_view::npos;
  const std::string text = formula ? "'" + utf8 : utf8;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvHeader() {
  return "run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds\r\n";
}

void AppendCsvRows(const RunRecord& run, std::string& out) {
  // Appended piece by piece, with no strings made on the way: the CSV of a
  // large record is millions of rows.
  std::string head = std::to_string(run.id);
  head += ',';
  head += CsvField(Utf8FromCp437(run.name));
  head += ',';
  head += UtcTimestamp(run.started_utc);
  head += ',';
  head += CsvField(run.front_end);
  head += ',';
  head += CsvField(run.version);
  head += ',';
  head += RunEndName(run.end);
  head += ',';
  if (run.letters.empty()) {
    out += head;
    out += ",,,\r\n";
  }
  char number[24];
  for (const LetterRecord& letter : run.letters) {
    out += head;
    out += static_cast<char>('A' + (letter.letter >= 0 && letter.letter < 26 ? letter.letter : 0));
    out += ',';
    const auto [end, error] = std::to_chars(number, number + sizeof number, letter.misses);
    out.append(number, error == std::errc() ? end : number);
    out += letter.put_aside ? ",yes," : ",no,";
    if (letter.seconds) out += FixedThousandths(*letter.seconds);
    out += "\r\n";
  }
}

std::string ProgressCsv(const std::vector<RunRecord>& runs, bool bom) {
  std::string csv = bom ? std::string(kUtf8ByteOrderMark) : "";
  csv += CsvHeader();
  for (const RunRecord& run : runs) AppendCsvRows(run, csv);
  return csv;
}

}  // namespace letrdril
