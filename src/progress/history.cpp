// The progress record's summaries: players, one player's report, and dates.
#include "progress/history.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "console/number_text.h"

namespace letrdril {
namespace {

// RunEndName casts a RunEnd to an index here and RunEndFromName casts the index back, so this
// order must follow the enum's values. Changing a word also changes which stored rows are
// recognised.
constexpr std::array<std::string_view, 5> kRunEndNames = {"unknown", "finished", "break", "error",
                                                          "hang-up"};

// By start time, then by id, so that runs begun in the same second still have a definite order.
// Two runs equal in both are older neither way, as std::sort needs.
bool Older(const RunRecord& a, const RunRecord& b) {
  return a.started_utc != b.started_utc ? a.started_utc < b.started_utc : a.id < b.id;
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of a counted year. Day 0
  // becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of that year, month 10
  // from March, which is 1 January 1970.
  days += 719468;
  // 146097 days make 400 years. Division truncates towards zero, so negative days are first moved
  // down to get the floor.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the year that began in March, so they belong to the next calendar
  // year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // Rounds down for a positive b: -1 / 86400 gives -1, the day before the epoch, where plain
  // division gives 0.
  return a / b - (a % b < 0 ? 1 : 0);
}

}  // namespace

std::string_view RunEndName(RunEnd end) {
  return kRunEndNames[static_cast<std::size_t>(end)];
}

std::optional<RunEnd> RunEndFromName(std::string_view name) {
  for (std::size_t i = 0; i < kRunEndNames.size(); ++i) {
    if (kRunEndNames[i] == name) return static_cast<RunEnd>(i);
  }
  return std::nullopt;
}

std::int64_t ClampedUtc(std::int64_t seconds) {
  return std::clamp(seconds, kEarliestUtc, kLatestUtc);
}

RunRecord RunFromRow(std::int64_t id, Text name, std::int64_t started_utc, std::string front_end,
                     std::string version, std::string_view ended) {
  RunRecord run;
  run.id = id;
  run.name = std::move(name);
  run.started_utc = ClampedUtc(started_utc);
  run.front_end = std::move(front_end);
  run.version = std::move(version);
  // An unrecognised word becomes kUnknown, so the run is kept.
  run.end = RunEndFromName(ended).value_or(RunEnd::kUnknown);
  return run;
}

std::optional<LetterRecord> LetterFromRow(const LetterRow& row) {
  // Checked before the casts below narrow the 64-bit values; one bad field here drops the whole
  // row.
  if (row.letter < 0 || row.letter >= kLetterCount || row.wrong < 0 ||
      (row.put_aside != 0 && row.put_aside != 1))
    return std::nullopt;
  LetterRecord letter;
  letter.letter = static_cast<int>(row.letter);
  letter.misses =
      static_cast<int>(std::min<std::int64_t>(row.wrong, std::numeric_limits<int>::max()));
  letter.put_aside = row.put_aside == 1;
  // A missing, negative or non-finite time leaves seconds at its default, but the letter still
  // counts.
  if (row.seconds && std::isfinite(*row.seconds) && *row.seconds >= 0)
    letter.seconds = std::min(*row.seconds, kMostSeconds);
  return letter;
}

Text PlayerKey(const Text& name) {
  return UpperCase(name);
}

std::vector<PlayerSummary> SummarisePlayers(const std::vector<RunRecord>& runs) {
  // Keyed by the upper-case name, so spellings that differ only in case are one player, and the
  // list comes out in key order. The pointers reach into `runs`.
  std::map<Text, std::pair<PlayerSummary, const RunRecord*>> players;
  for (const RunRecord& run : runs) {
    auto [it, added] = players.try_emplace(PlayerKey(run.name));
    PlayerSummary& player = it->second.first;
    const RunRecord*& latest = it->second.second;
    // The first run seeds both dates; otherwise the minimum would be taken against a default
    // value.
    if (added) {
      player.first_utc = player.last_utc = run.started_utc;
      latest = &run;
    }
    ++player.runs;
    player.first_utc = std::min(player.first_utc, run.started_utc);
    player.last_utc = std::max(player.last_utc, run.started_utc);
    if (Older(*latest, run)) latest = &run;
  }
  std::vector<PlayerSummary> list;
  list.reserve(players.size());
  for (auto& [key, entry] : players) {
    entry.first.name = entry.second->name;
    list.push_back(std::move(entry.first));
  }
  return list;
}

std::vector<RunRecord> RunsOfPlayer(const std::vector<RunRecord>& runs, const Text& name) {
  const Text key = PlayerKey(name);
  // The player's runs in order, found by address and copied once: equal
  // runs keep the order they came in, their addresses deciding.
  std::vector<const RunRecord*> found;
  for (const RunRecord& run : runs) {
    if (PlayerKey(run.name) == key) found.push_back(&run);
  }
  std::sort(found.begin(), found.end(), [](const RunRecord* a, const RunRecord* b) {
    return Older(*a, *b) || (!Older(*b, *a) && a < b);
  });
  std::vector<RunRecord> mine;
  mine.reserve(found.size());
  for (const RunRecord* run : found) mine.push_back(*run);
  return mine;
}

// Expects one player's runs, oldest first, as RunsOfPlayer returns them: front and back are taken
// as the first and latest run.
PlayerReport SummarisePlayer(const Text& name, const std::vector<RunRecord>& runs) {
  PlayerReport report;
  report.name = runs.empty() ? name : runs.back().name;
  report.runs = static_cast<int>(runs.size());
  if (runs.empty()) return report;
  report.first_utc = runs.front().started_utc;
  report.last_utc = runs.back().started_utc;
  report.last_end = runs.back().end;

  // Compared before subtracting, because an unsigned difference would wrap when there are fewer
  // runs than the window.
  const std::size_t first = runs.size() > kReportWindow ? runs.size() - kReportWindow : 0;
  std::array<int, kLetterCount> drilled{};
  std::array<long long, kLetterCount> misses{};
  for (std::size_t i = first; i < runs.size(); ++i) {
    report.window_starts.push_back(runs[i].started_utc);
    for (const LetterRecord& letter : runs[i].letters) {
      if (letter.letter < 0 || letter.letter >= kLetterCount) continue;
      ++drilled[letter.letter];
      misses[letter.letter] += letter.misses;
    }
  }
  for (const LetterRecord& letter : runs.back().letters) {
    if (letter.letter >= 0 && letter.letter < kLetterCount)
      report.letters[letter.letter].last = letter.misses;
  }
  std::vector<int> missed;
  for (int l = 0; l < kLetterCount; ++l) {
    // Avoids dividing by zero. Every letter put in `missed` has its average set, which the sort
    // below dereferences.
    if (drilled[l] == 0) continue;
    // The divisor is the runs that drilled the letter, not the window: misses of 3, 0 and 4
    // average 7 / 3, about 2.33.
    report.letters[l].average = static_cast<double>(misses[l]) / drilled[l];
    if (misses[l] > 0) missed.push_back(l);
  }
  // Hardest first; equal averages in alphabetical order (by insertion: 26
  // letters at most, and a letter passes only a lower average).
  const auto average = [&](int letter) { return *report.letters[letter].average; };
  for (std::size_t i = 1; i < missed.size(); ++i) {
    for (std::size_t j = i; j > 0 && average(missed[j]) > average(missed[j - 1]); --j) {
      std::swap(missed[j], missed[j - 1]);
    }
  }
  if (missed.size() > 3) missed.resize(3);
  report.hardest = std::move(missed);
  return report;
}

std::string UtcDate(std::int64_t seconds) {
  seconds = ClampedUtc(seconds);
  int year = 0, month = 0, day = 0;
  CivilFromDays(FloorDiv(seconds, 86400), year, month, day);
  return PaddedDecimal(year, 4) + '-' + PaddedDecimal(month, 2) + '-' + PaddedDecimal(day, 2);
}

std::string UtcTimestamp(std::int64_t seconds) {
  seconds = ClampedUtc(seconds);
  // The floor keeps this within 0 to 86399 even for a negative time; 3661 prints as 01:01:01.
  const std::int64_t in_day = seconds - FloorDiv(seconds, 86400) * 86400;
  return UtcDate(seconds) + 'T' + PaddedDecimal(in_day / 3600, 2) + ':' +
         PaddedDecimal(in_day / 60 % 60, 2) + ':' + PaddedDecimal(in_day % 60, 2) + 'Z';
}

}  // namespace letrdril
