// The progress record's cost, each figure beside a floor taken in the same run:
//   pause   the pause after RIGHT (banner to the next drill screen) and the
//           answer's Enter to the next drill screen, with the record on and
//           off, in interleaved runs of the real binary in a pseudo-terminal;
//   write   one letter's write on the writer thread (a transaction with its
//           fsync), against a bare write and fdatasync in the same folder;
//   startup the real binary's start to its title screen, record on and off
//           interleaved, beside a shell that switches the pty to raw mode and
//           prints one character;
//           (pause and startup also run with the record on and LETRDRIL_CLASS
//           set, the runs sent to a stand-in class on 127.0.0.1, against the
//           record on alone: a device in a class keeps those figures)
//   report  a player's report over a record of 10,000 runs: opening the
//           file, loading, summing up and drawing it, against opening the
//           same file and counting its runs;
//   csv     `letrdril --progress=csv` over 100,000 runs (2.6 million rows)
//           and `--progress=csv kid7` (334 of them), time and peak memory,
//           against a bare SELECT of the same rows from the same file, in
//           interleaved rounds on one core.
//
//   progress_bench [--binary=PATH] [pause] [write] [startup] [report] [csv]
//
// The files go in a folder beside this program (on the build tree's disk,
// not a tmpfs), removed at the end.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "console/screen.h"
#include "progress/report_screen.h"
#include "stand_in_class.h"
#include "store/progress_db.h"
#include "store/progress_writer.h"
#include "vterm_harness.h"

namespace letrdril::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using std::chrono::milliseconds;

// Each measurement fills vectors of milliseconds, boils them down with Median and Spread, and
// prints a verdict against a goal through Line. The start-up and pause parts drive a program in a
// PtyTerminal, with Environment choosing its record and class, and stop the clock when a screen
// predicate such as Title or Waiting holds. The write and report parts call the store's classes
// directly, and the CSV part spawns the binary. main must set up g_folder, the null sound
// configuration and g_class before the first run, since Environment reads or names them. Where a
// part detects a failure it prints an "n/a" line and returns, so later parts still run.
std::string g_binary = LETRDRIL_BINARY;
std::string g_folder;
std::unique_ptr<StandInClass> g_class;  // for the runs in a class

// How the program is started: the record off, on, or on and in a class.
enum class Keeping { kOff, kOn, kInClass };

// Takes a copy, because sorting must not disturb the caller's order of rounds. An even count gives
// the mean of the middle two, so {10, 1, 3, 2} gives 2.5; an empty vector gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Needs at least one value, since the results of min_element and max_element are dereferenced
// unchecked. The count in brackets shows how many samples the figures rest on.
std::string Spread(const std::vector<double>& values, int decimals = 2) {
  char text[128];
  std::snprintf(text, sizeof text, "min %.*f / median %.*f / max %.*f ms (%zu)", decimals,
                *std::min_element(values.begin(), values.end()), decimals, Median(values), decimals,
                *std::max_element(values.begin(), values.end()), values.size());
  return text;
}

// `met` affects just the MISSED mark. Floors pass true with the goal "-", as they are there to be
// compared with and have no goal of their own.
void Line(const std::string& figure, const std::string& value, const std::string& goal, bool met) {
  std::printf("%s: %s (goal %s)%s\n", figure.c_str(), value.c_str(), goal.c_str(),
              met ? "" : "  MISSED");
  // Flushed line by line, so finished figures show while a long part is still running, even when
  // stdout is a pipe.
  std::fflush(stdout);
}

// Needs g_folder set, and for kInClass a live g_class as well. The kOn and kInClass runs name the
// same progress.sqlite, so the record they write to is shared across rounds and between the
// start-up and pause parts.
std::map<std::string, std::string> Environment(Keeping keeping) {
  std::map<std::string, std::string> environment = {
      {"ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf:" + g_folder + "/null.conf"},
      {"COLORTERM", "truecolor"},
      {"LETRDRIL_PRINTER", ""},
      {"LETRDRIL_PROGRESS", keeping != Keeping::kOff ? g_folder + "/progress.sqlite" : ""}};
  // A class run is a kOn run plus these two variables, so comparing the two isolates what the
  // class costs.
  if (keeping == Keeping::kInClass) {
    environment["LETRDRIL_CLASS"] = g_class->link();
    environment["LETRDRIL_CLASS_CA"] = g_class->ca_file();
  }
  return environment;
}

// Compares code point by code point along one row. Rows and columns count from 1, as in the
// start-up floor, which looks for its first printed character at 1,1.
bool TextAt(PtyTerminal& t, int row, int column, std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (t.Cell(row, column + static_cast<int>(i)).ch != text[i]) return false;
  }
  return true;
}
// Checks the box's corner as well as the prompt, so a half-drawn title screen does not stop the
// clock early.
bool Title(PtyTerminal& t) {
  return t.Cell(20, 75).ch == U'╝' && TextAt(t, 12, 38, U"? ");
}
bool Banner(PtyTerminal& t) {
  return t.Cell(21, 32).ch == U'╥';
}
// A drill screen waiting for its answer: the prompt, no banner, `glyph` at 4,37.
bool Waiting(PtyTerminal& t) {
  // The two blank cells on row 21 tell this screen from the one with the banner. Without them the
  // wait after an answer could end at once, while the banner is still up, and the pause would come
  // out near zero.
  return TextAt(t, 16, 28, U"? ") && t.Cell(21, 32).ch == U' ' && t.Cell(21, 30).ch == U' ';
}

// ---- pause -------------------------------------------------------------------

struct PauseTimes {
  std::vector<double> pause;   // banner to next screen
  std::vector<double> answer;  // Enter to next screen
};

// Plays the first `letters` letters of one drill and appends one sample per letter to both
// vectors. Returns false as soon as an expected screen fails to appear within 5 seconds; samples
// taken up to then stay in `times`.
bool TimeLetters(Keeping keeping, int letters, PauseTimes& times) {
  PtyTerminal t(25, 80);
  t.Start({g_binary}, Environment(keeping));
  if (!t.WaitFor(Title, milliseconds(5000))) return false;
  // The carriage return is what the Enter key sends on a raw terminal; this answers the title
  // screen's prompt and starts the drill.
  t.Send("bench\r");
  for (int l = 0; l < letters; ++l) {
    if (!t.WaitFor(Waiting, milliseconds(5000))) return false;
    // Lets the screen settle before the clock starts, so late drawing of the previous screen is
    // not charged to this answer.
    t.Settle(milliseconds(30));
    // Read before the Send, so the answer's time covers the key's way through the terminal too.
    const auto enter = Clock::now();
    // The answers run a, b, c and so on, so with 8 letters the last is h. More than 26 would run
    // past z.
    t.Send(std::string(1, static_cast<char>('a' + l)) + "\r");
    if (!t.WaitFor(Banner, milliseconds(5000))) return false;
    const auto banner = Clock::now();
    if (!t.WaitFor(Waiting, milliseconds(5000))) return false;
    const auto next = Clock::now();
    // Both samples end at the same instant and differ in where they begin: the pause at the
    // banner's appearance, the answer at Enter. The answer's time therefore contains the whole
    // pause.
    times.pause.push_back(Millis(next - banner).count());
    times.answer.push_back(Millis(next - enter).count());
  }
  // The drill is stopped part-way, after the last timed screen, so shutting down is in no sample.
  t.Signal(SIGTERM);
  t.WaitExit();
  return true;
}

void Pause() {
  PauseTimes on, off, in_class;
  // The three ways take turns within each round, so a slow spell of the machine falls on all of
  // them instead of on one.
  for (int round = 0; round < 3; ++round) {
    if (!TimeLetters(Keeping::kOff, 8, off) || !TimeLetters(Keeping::kOn, 8, on) ||
        !TimeLetters(Keeping::kInClass, 8, in_class)) {
      return Line("pause after RIGHT", "n/a: the drill did not show what was waited for", "",
                  false);
    }
  }
  // Both extremes must lie in the range, so a single pause outside it misses the goal even if the
  // median is fine.
  auto within = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end()) >= 933.7 &&
           *std::max_element(v.begin(), v.end()) <= 988.7;
  };
  Line("pause after RIGHT, record off (floor)", Spread(off.pause, 1), "933.7 to 988.7 ms",
       within(off.pause));
  Line("pause after RIGHT, record on", Spread(on.pause, 1), "933.7 to 988.7 ms", within(on.pause));
  Line("answer to next screen, record off (floor)", Spread(off.answer, 1), "-", true);
  // to_string gives six decimals and substr keeps the first five characters: medians of 1003 and
  // 1000 ms give 1.003000, shown as 1.003, which is within the 1.01 limit.
  const double ratio = Median(on.answer) / Median(off.answer);
  Line("answer to next screen, record on",
       Spread(on.answer, 1) + ", " + std::to_string(ratio).substr(0, 5) + "x the floor",
       "same as off", ratio < 1.01);
  Line("pause after RIGHT, record on and in a class", Spread(in_class.pause, 1),
       "933.7 to 988.7 ms", within(in_class.pause));
  // The class runs are judged against the runs with the record on, not against the floor, so the
  // record's own cost is not counted twice.
  const double class_ratio = Median(in_class.answer) / Median(on.answer);
  Line("answer to next screen, record on and in a class",
       Spread(in_class.answer, 1) + ", " + std::to_string(class_ratio).substr(0, 5) + "x record on",
       "same as record on", class_ratio < 1.01);
  // The runs in a class did send: each letter as it was kept.
  const std::size_t letters = g_class->LetterPosts().size();
  // The 24 is 3 rounds of 8 letters from the loop above; changing either number there means
  // changing it here as well.
  Line("letters the class received from the runs in a class", std::to_string(letters),
       "24 (3 runs of 8)", letters == 24);
}

// ---- write -------------------------------------------------------------------

void Write() {
  // Eight full alphabets, 208 letters, so that the samples also cover letters written just after a
  // new run has begun.
  constexpr int kLetters = 26 * 8;
  const std::string path = g_folder + "/writes.sqlite";
  std::vector<double> writes;
  {
    ProgressWriter writer(path, "terminal", "bench");
    writer.RunStarted("bench");
    // Waits for the run's start to be dealt with first, so it is not still queued when the first
    // letter arrives.
    writer.Finish(milliseconds(10000));
    for (int i = 0; i < kLetters; ++i) {
      writer.LetterAnswered({i % 26, 1, false, 1.5});
      writer.Finish(milliseconds(10000));  // one at a time, as a player answers
      // True at i = 25, 51 and so on up to 207: after a whole alphabet the run is ended and the
      // next one begun, so the following letters belong to a new run.
      if (i % 26 == 25) {
        writer.RunEnded(RunEnd::kFinished, {});
        writer.RunStarted("bench");
        writer.Finish(milliseconds(10000));
      }
    }
    const std::string line = writer.Finish(milliseconds(10000));
    // Finish hands back a line of text when something went wrong; that is printed in place of
    // figures.
    if (!line.empty()) return Line("letter write", "n/a: " + line, "", false);
    // The times are the writer's own, in nanoseconds, so the hand-over from this thread and the
    // wait in Finish are not added here. Dividing by 1e6 turns 1,500,000 ns into 1.5 ms.
    for (const std::int64_t ns : writer.WriteTimes())
      writes.push_back(static_cast<double>(ns) / 1e6);
  }
  std::vector<double> floor;
  // With O_APPEND each write makes the file longer, so fdatasync has to bring the new size to disk
  // along with the data, not just overwrite a block.
  const int fd = ::open((g_folder + "/floor").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const std::string record(100, 'r');
  for (int i = 0; i < kLetters; ++i) {
    const auto start = Clock::now();
    // The clock spans both calls: the write alone may end in the page cache, and the sync is what
    // waits for the disk.
    if (::write(fd, record.data(), record.size()) < 0 || ::fdatasync(fd) != 0) break;
    floor.push_back(Millis(Clock::now() - start).count());
  }
  ::close(fd);
  Line("write and fdatasync of 100 bytes (floor)", Spread(floor, 3), "-", true);
  Line("letter write (WAL, synchronous=FULL)", Spread(writes, 3) + " in " + g_folder,
       "median < 2 ms", Median(writes) < 2.0);
}

// ---- startup -----------------------------------------------------------------

double StartOnce(const std::vector<std::string>& argv, Keeping keeping,
                 const std::function<bool(PtyTerminal&)>& shown) {
  PtyTerminal t(25, 80);
  const auto start = Clock::now();
  t.Start(argv, Environment(keeping));
  if (!t.WaitFor(shown, milliseconds(5000))) return -1;
  const double took = Millis(Clock::now() - start).count();
  // Stopping the program comes after the time is taken, and WaitExit keeps it from overlapping the
  // next start.
  t.Signal(SIGTERM);
  t.WaitExit();
  return took;
}

void StartUp() {
  constexpr int kRounds = 20;
  std::vector<double> on, off, in_class, floor;
  // The `exec cat` keeps the process alive after the X until it is signalled, and replaces the
  // shell instead of leaving a second process behind it.
  const std::vector<std::string> shell = {"/bin/sh", "-c", "stty raw -echo; printf X; exec cat"};
  for (int round = 0; round < kRounds; ++round) {
    floor.push_back(
        StartOnce(shell, Keeping::kOff, [](PtyTerminal& t) { return t.Cell(1, 1).ch == U'X'; }));
    off.push_back(StartOnce({g_binary}, Keeping::kOff, Title));
    on.push_back(StartOnce({g_binary}, Keeping::kOn, Title));
    in_class.push_back(StartOnce({g_binary}, Keeping::kInClass, Title));
  }
  for (const auto* times : {&on, &off, &in_class, &floor}) {
    // One failed start voids the whole part, as a -1 among the samples would pull down the minimum
    // and the median. Comparing doubles for equality is exact here, because StartOnce returns the
    // literal -1.
    if (std::count(times->begin(), times->end(), -1.0) > 0)
      return Line("start-up", "n/a: the title screen was not shown", "", false);
  }
  Line("start-up, shell in raw mode printing one character (floor)", Spread(floor), "-", true);
  Line("start-up, record off", Spread(off), "-", true);
  const double ratio = Median(on) / Median(off);
  Line("start-up, record on", Spread(on) + ", " + std::to_string(ratio).substr(0, 5) + "x off",
       "at most 1.05x off", ratio <= 1.05);
  const double class_ratio = Median(in_class) / Median(on);
  Line("start-up, record on and in a class",
       Spread(in_class) + ", " + std::to_string(class_ratio).substr(0, 5) + "x record on",
       "at most 1.05x record on", class_ratio <= 1.05);
}

// ---- report ------------------------------------------------------------------

void Report() {
  constexpr int kRuns = 10000;
  const std::string path = g_folder + "/report.sqlite";
  {
    // The database is closed at the end of this block, so the timed rounds below open the file
    // anew.
    auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
    sqlite3* handle = db->handle();
    // One transaction for all 270,000 rows (10,000 runs and 260,000 letters). Without it SQLite
    // would commit each insert by itself, with a sync for each.
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* run = nullptr;
    sqlite3_stmt* letter = nullptr;
    sqlite3_prepare_v2(handle,
                       "INSERT INTO runs (id, name, started_utc, front_end, version, ended, player)"
                       " VALUES (?1, CAST('Ann' AS BLOB), ?2, 'terminal', '1', 'finished',"
                       " CAST('ANN' AS BLOB))",
                       -1, &run, nullptr);
    sqlite3_prepare_v2(handle,
                       "INSERT INTO letters (run, letter, wrong, put_aside, seconds)"
                       " VALUES (?1, ?2, ?3, 0, 2.5)",
                       -1, &letter, nullptr);
    for (int r = 1; r <= kRuns; ++r) {
      sqlite3_bind_int(run, 1, r);
      // Runs are an hour apart. The sum is worked out as an int and peaks at 1,736,000,000 for run
      // 10,000, below the limit of 2,147,483,647; many more runs would need a 64-bit sum.
      sqlite3_bind_int64(run, 2, 1700000000 + r * 3600);
      sqlite3_step(run);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(run);
      for (int l = 0; l < 26; ++l) {
        sqlite3_bind_int(letter, 1, r);
        sqlite3_bind_int(letter, 2, l);
        // Spreads the wrong answers over 0 to 4 in a repeatable pattern: run 1 gives 2 for letter
        // 0, 0 for letter 1 and 3 for letter 2.
        sqlite3_bind_int(letter, 3, (r * 7 + l * 3) % 5);
        sqlite3_step(letter);
        sqlite3_reset(letter);
      }
    }
    sqlite3_finalize(run);
    sqlite3_finalize(letter);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  }
  std::vector<double> report, list, floor;
  for (int round = 0; round < 20; ++round) {
    auto start = Clock::now();
    {
      // In all three timings the database lives in an inner block, so closing it is counted each
      // time, in the floor as in the reports.
      auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
      sqlite3_stmt* count = nullptr;
      sqlite3_prepare_v2(db->handle(), "SELECT count(*) FROM runs", -1, &count, nullptr);
      sqlite3_step(count);
      sqlite3_finalize(count);
    }
    floor.push_back(Millis(Clock::now() - start).count());

    // Made before the clock restarts, so setting up the screen model is not part of the report's
    // time.
    Screen screen;
    start = Clock::now();
    {
      auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
      // The whole path of a player's report: load the player's runs, sum them up, draw the result
      // on the screen model.
      DrawPlayerReport(screen, SummarisePlayer("ann", db->LoadPlayer("ann", kReportWindow)));
    }
    report.push_back(Millis(Clock::now() - start).count());

    start = Clock::now();
    {
      auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
      DrawPlayerList(screen, SummarisePlayers(db->LoadRunHeads()), 0, 0);
    }
    list.push_back(Millis(Clock::now() - start).count());
  }
  Line("10,000 runs: open and count them (floor)", Spread(floor), "-", true);
  Line("10,000 runs: a player's report opened, loaded and drawn", Spread(report), "median < 50 ms",
       Median(report) < 50);
  Line("10,000 runs: the player list opened, loaded and drawn", Spread(list), "median < 50 ms",
       Median(list) < 50);
}

// ---- csv ---------------------------------------------------------------------

// 100,000 runs of 26 letters, by 300 players kid0 ... kid299 in turn.
void MakeLargeRecord(const std::string& path, int runs) {
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
  sqlite3* handle = db->handle();
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* run = nullptr;
  sqlite3_stmt* letter = nullptr;
  sqlite3_prepare_v2(handle,
                     "INSERT INTO runs (id, name, started_utc, front_end, version, ended, player)"
                     " VALUES (?1, ?2, ?3, 'terminal', '1.0.0', 'finished', upper(?2))",
                     -1, &run, nullptr);
  sqlite3_prepare_v2(handle,
                     "INSERT INTO letters (run, letter, wrong, put_aside, seconds)"
                     " VALUES (?1, ?2, ?3, 0, 2.5)",
                     -1, &letter, nullptr);
  for (int r = 1; r <= runs; ++r) {
    // Run r belongs to kid r % 300, so kid7 owns runs 7, 307 and so on up to 99,907: 334 runs, or
    // 8,684 letter rows.
    const std::string name = "kid" + std::to_string(r % 300);
    sqlite3_bind_int(run, 1, r);
    // SQLITE_TRANSIENT makes SQLite keep its own copy. `name` dies at the end of each turn of the
    // loop, while the binding outlasts sqlite3_reset.
    sqlite3_bind_blob(run, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(run, 3, 1700000000 + std::int64_t{r} * 600);
    sqlite3_step(run);
    sqlite3_reset(run);
    for (int l = 0; l < 26; ++l) {
      sqlite3_bind_int(letter, 1, r);
      sqlite3_bind_int(letter, 2, l);
      sqlite3_bind_int(letter, 3, (r * 7 + l * 3) % 5);
      sqlite3_step(letter);
      sqlite3_reset(letter);
    }
  }
  sqlite3_finalize(run);
  sqlite3_finalize(letter);
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
}

// The floor: the CSV's rows (a run and each of its letters) selected and
// every column read, nothing written.
double BareSelect(const std::string& path, const char* player, long* rows) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX drops the connection's locking, which is allowed as long as one thread at
  // a time uses it, as here.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* select = nullptr;
  std::string sql =
      "SELECT r.id, r.name, r.started_utc, r.front_end, r.version, r.ended, l.letter, l.wrong,"
      " l.put_aside, l.seconds FROM runs r LEFT JOIN letters l ON l.run = r.id";
  // upper() folds the name as MakeLargeRecord did when it filled the player column, so kid7 finds
  // the rows stored under KID7.
  sql += player ? " WHERE r.player = upper(?1) ORDER BY r.started_utc, r.id, l.letter"
                : " ORDER BY r.id, l.letter";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
  // SQLITE_STATIC makes no copy, so the caller's string must stay valid until the statement is
  // finalized below.
  if (player) sqlite3_bind_text(select, 1, player, -1, SQLITE_STATIC);
  // `sum` takes part in the returned row count so that the column values are really used. It adds
  // ids, times and sizes, none negative in this record, so it does not reach -1 and the count
  // stays exact.
  long count = 0, sum = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    ++count;
    sum += sqlite3_column_int64(select, 0) + sqlite3_column_bytes(select, 1) +
           sqlite3_column_int64(select, 2) + sqlite3_column_bytes(select, 3) +
           sqlite3_column_bytes(select, 4) + sqlite3_column_bytes(select, 5) +
           sqlite3_column_int64(select, 6) + sqlite3_column_int64(select, 7) +
           sqlite3_column_int64(select, 8) + static_cast<long>(sqlite3_column_double(select, 9));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  *rows = count + (sum == -1 ? 1 : 0);
  return Millis(Clock::now() - start).count();
}

// The real binary writing the CSV to /dev/null: its time, and its peak
// resident memory in kilobytes.
double CsvRun(const std::string& path, const char* player, long* peak_kb) {
  std::vector<std::string> text = {g_binary, "--progress=csv"};
  if (player) text.emplace_back(player);
  std::vector<char*> argv;
  // The pointers lead into the strings of `text`, so that vector must be complete before this loop
  // and stay unchanged until the spawn.
  for (std::string& t : text) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::string variable = "LETRDRIL_PROGRESS=" + path;
  // This one variable is the child's whole environment; nothing set in the caller's shell reaches
  // the program.
  char* env[] = {variable.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so g_binary has to be a path to the file.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, so the peak is not mixed with that of earlier runs.
  wait4(pid, &status, 0, &usage);
  const double took = Millis(Clock::now() - start).count();
  *peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

void Csv() {
  constexpr int kRuns = 100000;
  constexpr int kRounds = 10;
  const std::string path = g_folder + "/large.sqlite";
  MakeLargeRecord(path, kRuns);
  // One core for the program and its floor, as the rounds interleave.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
  // Child processes inherit the affinity, so the programs started by CsvRun share this core with
  // BareSelect. It is not undone afterwards.
  sched_setaffinity(0, sizeof one, &one);
  std::vector<double> floor, csv, ratio, player_floor, player, player_ratio;
  long rows = 0, player_rows = 0, peak = 0, player_peak = 0, empty_peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    floor.push_back(BareSelect(path, nullptr, &rows));
    long kb = 0;
    csv.push_back(CsvRun(path, nullptr, &kb));
    peak = std::max(peak, kb);
    // Each ratio pairs two timings from the same round, so a slowdown that lasts the round largely
    // cancels out: 1,300 ms over a floor of 1,000 ms gives 1.30.
    ratio.push_back(csv.back() / floor.back());
    player_floor.push_back(BareSelect(path, "kid7", &player_rows));
    player.push_back(CsvRun(path, "kid7", &kb));
    player_peak = std::max(player_peak, kb);
    player_ratio.push_back(player.back() / player_floor.back());
  }
  // No such file was made in the folder, so this peak shows what the program uses without rows to
  // write.
  CsvRun(g_folder + "/none.sqlite", nullptr, &empty_peak);
  // Checked before anything is printed, since a -1 would also have spoiled the ratios taken in the
  // loop.
  if (std::count(csv.begin(), csv.end(), -1.0) + std::count(player.begin(), player.end(), -1.0))
    return Line("CSV of 100,000 runs", "n/a: the program failed", "", false);
  auto ratios = [](const std::vector<double>& values) {
    char text[128];
    std::snprintf(text, sizeof text, "ratio min %.2f / median %.2f / max %.2f",
                  *std::min_element(values.begin(), values.end()), Median(values),
                  *std::max_element(values.begin(), values.end()));
    return std::string(text);
  };
  Line("100,000 runs: bare SELECT of the CSV's " + std::to_string(rows) + " rows (floor)",
       Spread(floor, 0), "-", true);
  Line("100,000 runs: letrdril --progress=csv", Spread(csv, 0) + ", " + ratios(ratio),
       "median within 1.5x the floor", Median(ratio) <= 1.5);
  // The figures are in kilobytes and the division rounds down, while the goal compares the
  // kilobytes: a peak of 16,383 prints as 15 MB and meets it, 16,384 prints as 16 MB and does not.
  Line("100,000 runs: letrdril --progress=csv, peak resident memory",
       std::to_string(peak / 1024) +
           " MB (the program on no record: " + std::to_string(empty_peak / 1024) + " MB)",
       "under 16 MB", peak < 16 * 1024);
  Line("one player of 100,000 runs: bare SELECT of kid7's " + std::to_string(player_rows) +
           " rows (floor)",
       Spread(player_floor, 1), "-", true);
  // The limit is a tenth of the full SELECT's median: if that takes 2,000 ms, kid7's CSV must take
  // under 200 ms. His rows are about a third of a percent of the record.
  Line("one player of 100,000 runs: letrdril --progress=csv kid7",
       Spread(player, 1) + ", " + ratios(player_ratio) + ", peak " +
           std::to_string(player_peak / 1024) + " MB",
       "what the player's rows cost, not the record's", Median(player) < Median(floor) / 10);
}

}  // namespace
}  // namespace letrdril::testing

// An unknown argument ends the program with status 2 before the folder is made, so there is
// nothing to clean up. The order of the names given does not matter, as the parts run in the fixed
// order below.
int main(int argc, char** argv) {
  using namespace letrdril::testing;
  std::set<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--binary=", 0) == 0) {
      g_binary = arg.substr(9);
    } else if (arg == "pause" || arg == "write" || arg == "startup" || arg == "report" ||
               arg == "csv") {
      chosen.insert(arg);
    } else {
      std::fprintf(stderr, "usage: %s [--binary=PATH] [pause] [write] [startup] [report] [csv]\n",
                   argv[0]);
      return 2;
    }
  }
  if (chosen.empty()) chosen = {"pause", "write", "startup", "report", "csv"};
  // The process id in the name keeps two benches started side by side out of each other's files.
  g_folder = (fs::canonical("/proc/self/exe").parent_path() /
              ("progress_bench." + std::to_string(getpid())))
                 .string();
  fs::create_directories(g_folder);
  // ALSA_CONFIG_PATH names this file after the system's own, so the default sound device becomes
  // the null one and the timed programs need no sound card.
  std::ofstream(g_folder + "/null.conf") << "pcm.!default { type null }\n";
  fs::create_directories(g_folder + "/class");
  if (chosen.count("startup") || chosen.count("pause"))
    g_class = std::make_unique<StandInClass>(g_folder + "/class");
  if (chosen.count("startup")) StartUp();
  if (chosen.count("write")) Write();
  if (chosen.count("report")) Report();
  if (chosen.count("pause")) Pause();
  // The class goes before its folder is removed, and before the CSV part, which has no use for it.
  g_class.reset();
  if (chosen.count("csv")) Csv();  // last: it holds the process to one core
  fs::remove_all(g_folder);
  // A missed goal does not change the exit status; it shows just in the printed lines.
  return 0;
}
