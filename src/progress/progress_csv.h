// The progress record as CSV for a spreadsheet: RFC 4180 quoting, UTF-8,
// "\r\n" line ends, a header row, then one row per run and letter (a run with
// no letter recorded gets one row with the letter's columns empty).
#pragma once

#include <string>
#include <vector>

#include "progress/history.h"

namespace letrdril {

// The header: run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds
std::string ProgressCsv(const std::vector<RunRecord>& runs);

// A name as typed (code page 437) as the screen shows it, in UTF-8.
std::string Utf8FromCp437(const Text& text);

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& utf8);

}  // namespace letrdril
