// The progress record as CSV for a spreadsheet: RFC 4180 quoting, UTF-8,
// "\r\n" line ends, a header row, then one row per run and letter (a run with
// no letter recorded gets one row with the letter's columns empty).
//
// A spreadsheet runs a cell that begins with =, +, -, @, a tab or a carriage
// return as a formula, and children's names reach it here: such a text cell
// is written with a leading ' so that it stays text. The file may begin with
// a UTF-8 byte order mark, by which spreadsheets know the text is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "progress/history.h"

namespace letrdril {

// The UTF-8 byte order mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A name as typed (code page 437) as the screen shows it, in UTF-8.
std::string Utf8FromCp437(const Text& text);

// The header: run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds
std::string CsvHeader();
// The rows of one run, appended to `out`.
void AppendCsvRows(const RunRecord& run, std::string& out);
// The header and the rows of `runs`, after a byte order mark when `bom`.
std::string ProgressCsv(const std::vector<RunRecord>& runs, bool bom = false);

// One text field: guarded with a leading ' when it would start a formula, and
// quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& utf8);

}  // namespace letrdril
