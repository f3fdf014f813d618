// The progress record as data: runs with their letters, as a store loads
// them, and the summaries the report and the player list are drawn from.
// Pure C++ with no storage of its own, shared by every front-end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.h"
#include "flow/run_recorder.h"
#include "letters/letter_table.h"

namespace letrdril {

// The stored and shown names: "unknown", "finished", "break", "error", "hang-up".
std::string_view RunEndName(RunEnd end);
std::optional<RunEnd> RunEndFromName(std::string_view name);

struct RunRecord {
  std::int64_t id = 0;
  Text name;                     // as typed, code page 437
  std::int64_t started_utc = 0;  // seconds since 1970-01-01 UTC
  std::string front_end;         // "terminal", "window" or "page"
  std::string version;
  RunEnd end = RunEnd::kUnknown;
  std::vector<LetterRecord> letters;  // in the order they were recorded
  bool operator==(const RunRecord&) const = default;
};

// The start times a record shows: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
inline constexpr std::int64_t kEarliestUtc = -62167219200;
inline constexpr std::int64_t kLatestUtc = 253402300799;
// The most seconds a letter shows (some 31 years).
inline constexpr double kMostSeconds = 1e9;

// A start time brought into the range above: a record can hold any integer.
std::int64_t ClampedUtc(std::int64_t seconds);

// A run's row as a store reads it back: its start clamped, an end it does
// not know read as "unknown".
RunRecord RunFromRow(std::int64_t id, Text name, std::int64_t started_utc, std::string front_end,
                     std::string version, std::string_view ended);

// A letter's row as a store reads it back. In a sound record the letter is
// 0 to 25, the wrong answers not negative and put_aside 0 or 1: a row that
// breaks one of these is damage, and gives nullopt. The misses are capped at
// the largest int; seconds that are not a finite time of at least 0 read as
// none, and more than kMostSeconds as kMostSeconds.
struct LetterRow {
  std::int64_t letter = 0;
  std::int64_t wrong = 0;
  std::int64_t put_aside = 0;
  std::optional<double> seconds;
};
std::optional<LetterRecord> LetterFromRow(const LetterRow& row);

// Names that differ only in the case of a to z belong to one player (the
// drill shows every name in capitals).
Text PlayerKey(const Text& name);

struct PlayerSummary {
  Text name;  // as typed in the player's latest run
  int runs = 0;
  std::int64_t first_utc = 0;
  std::int64_t last_utc = 0;
  bool operator==(const PlayerSummary&) const = default;
};

// One summary per player, in the order of PlayerKey.
std::vector<PlayerSummary> SummarisePlayers(const std::vector<RunRecord>& runs);
// The runs of the player `name` stands for, oldest first.
std::vector<RunRecord> RunsOfPlayer(const std::vector<RunRecord>& runs, const Text& name);

// The report of one player over the last `kReportWindow` runs.
inline constexpr int kReportWindow = 10;

struct LetterSummary {
  std::optional<double> average;  // misses per run, over the window's runs that drilled it
  std::optional<int> last;        // misses in the last run, if it drilled the letter
};

struct PlayerReport {
  Text name;
  int runs = 0;  // all runs kept for the player
  std::int64_t first_utc = 0;
  std::int64_t last_utc = 0;
  RunEnd last_end = RunEnd::kUnknown;
  std::vector<std::int64_t> window_starts;  // the window's runs, oldest first
  std::array<LetterSummary, kLetterCount> letters{};
  std::vector<int> hardest;  // up to three letters with the most misses per run, hardest first
};

// `runs`: one player's runs, oldest first (as RunsOfPlayer gives them).
PlayerReport SummarisePlayer(const Text& name, const std::vector<RunRecord>& runs);

// "2026-12-24" and "2026-12-24T05:12:14Z" for a time in seconds since 1970
// UTC, clamped as ClampedUtc does (always 10 and 20 characters).
std::string UtcDate(std::int64_t seconds);
std::string UtcTimestamp(std::int64_t seconds);

}  // namespace letrdril
