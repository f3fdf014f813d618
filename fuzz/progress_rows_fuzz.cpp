// Fuzz target: the progress record's reading. The bytes become the rows of a
// record as a store reads them back (any integer a start time can hold, any
// double for the seconds, letters and misses out of range), taken in as the
// store takes them, then summed up, drawn as the list and a player's report,
// and written as CSV. Every date is 10 characters, so the list's dates end
// inside the frame, and every CSV row has its ten columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "console/screen.h"
#include "progress/history.h"
#include "progress/progress_csv.h"
#include "progress/report_screen.h"

using namespace letrdril;

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t Word() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
    return value;
  }
  // Small values most of the time, the ends of the range some of the time.
  std::int64_t Integer() {
    switch (Byte() % 4) {
      case 0:
        return static_cast<std::int8_t>(Byte());
      case 1:
        return std::int64_t{1796083200} + static_cast<std::int32_t>(Word() & 0xFFFFFFFF);
      default:
        return static_cast<std::int64_t>(Word());
    }
  }
  double Real() {
    const std::uint64_t bits = Word();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  Text Name() {
    Text name;
    for (std::size_t length = Byte() % 12; length > 0; --length) name += static_cast<char>(Byte());
    return name;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr const char* kEnds[] = {"finished", "break", "hang-up", "bogus", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  std::vector<RunRecord> runs;
  while (!in.empty() && runs.size() < 40) {
    const std::int64_t id = in.Integer();
    Text name = in.Name();
    const std::int64_t started = in.Integer();
    RunRecord run = RunFromRow(id, std::move(name), started, "terminal", "1",
                               kEnds[in.Byte() % std::size(kEnds)]);
    if (run.started_utc < kEarliestUtc || run.started_utc > kLatestUtc) std::abort();
    for (int letters = in.Byte() % 30; letters > 0; --letters) {
      LetterRow row{in.Integer(), in.Integer(), in.Byte() % 3, std::nullopt};
      if (in.Byte() % 2) row.seconds = in.Real();
      if (const std::optional<LetterRecord> letter = LetterFromRow(row)) {
        if (letter->letter < 0 || letter->letter >= kLetterCount || letter->misses < 0)
          std::abort();
        run.letters.push_back(*letter);
      }
    }
    runs.push_back(std::move(run));
  }

  Screen screen;
  const std::vector<PlayerSummary> players = SummarisePlayers(runs);
  DrawPlayerList(screen, players, 0, 0);
  for (int row = 2; row < 24; ++row) {
    if (screen.cell(row, kScreenColumns).code != 186) std::abort();  // the frame stays whole
  }
  for (const PlayerSummary& player : players) {
    DrawPlayerReport(screen, SummarisePlayer(player.name, RunsOfPlayer(runs, player.name)));
    if (UtcDate(player.last_utc).size() != 10) std::abort();
  }
  const std::string csv = ProgressCsv(runs, true);
  // Ten columns a row: nine commas outside quotes.
  int commas = 0;
  bool quoted = false;
  for (const char c : csv) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') ++commas;
    if (!quoted && c == '\n') {
      if (commas != 9) std::abort();
      commas = 0;
    }
  }
  return 0;
}
