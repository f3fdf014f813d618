// The SQLite progress file.
//
// Schema (user_version 3):
//   runs(id, name BLOB as typed, started_utc, front_end, version, ended, player BLOB,
//        uuid, class, acked)
//   letters(run, letter 0-25, wrong, put_aside, seconds, acked) keyed by (run, letter)
//   device(id)
// `player` is the name with a to z in capitals, indexed, for one player's runs.
// The outbox (store/progress_outbox.h): `uuid` is the run's own random id,
// `class` the class link it was made under (NULL: in no class, never sent),
// `acked` the end the class last acknowledged ('refused': never to be sent),
// and a letter's `acked` 1 once the class has it; `device` holds this
// record's random device id, made when first asked for.
//
// Durability: WAL with synchronous=FULL, so each committed letter survives a
// power cut (NORMAL would keep the file sound but could lose the last
// commits). The cost, one fsync of the log per letter, is paid on the writer
// thread, never in the drill's.
#include "store/progress_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "store/random_ids.h"
#include "store/sqlite_statement.h"

namespace letrdril {
namespace {

constexpr int kBusyTimeoutMs = 5000;

std::optional<RunEnd> EndOf(Statement& statement, int column) {
  const std::string name = statement.Bytes(column);
  return RunEndFromName(name);
}

constexpr const char* kRunColumns = "id, name, started_utc, front_end, version, ended";

RunRecord ReadRun(Statement& statement) {
  RunRecord run;
  run.id = statement.Int(0);
  run.name = statement.Bytes(1);
  run.started_utc = statement.Int(2);
  run.front_end = statement.Bytes(3);
  run.version = statement.Bytes(4);
  run.end = EndOf(statement, 5).value_or(RunEnd::kUnknown);
  return run;
}

}  // namespace

void ApplyProgressSchemaStep(sqlite3* db, int from_version) {
  switch (from_version) {
    case 0:
      Execute(db,
              "CREATE TABLE runs (id INTEGER PRIMARY KEY, name BLOB NOT NULL,"
              " started_utc INTEGER NOT NULL, front_end TEXT NOT NULL, version TEXT NOT NULL,"
              " ended TEXT NOT NULL DEFAULT 'unknown');"
              "CREATE TABLE letters (run INTEGER NOT NULL REFERENCES runs(id),"
              " letter INTEGER NOT NULL CHECK (letter BETWEEN 0 AND 25),"
              " wrong INTEGER NOT NULL CHECK (wrong >= 0),"
              " put_aside INTEGER NOT NULL CHECK (put_aside IN (0, 1)), seconds REAL,"
              " PRIMARY KEY (run, letter)) WITHOUT ROWID;");
      break;
    case 1: {
      Execute(db, "ALTER TABLE runs ADD COLUMN player BLOB;");
      // The key is made here, not by SQL's upper(), so that it is the same
      // byte for byte as the program's (a to z only, every other byte kept).
      Statement names(db, "SELECT id, name FROM runs");
      Statement update(db, "UPDATE runs SET player = ?2 WHERE id = ?1");
      while (names.Step()) {
        update.Bind(1, names.Int(0)).Bind(2, PlayerKey(names.Bytes(1)), true).Run();
      }
      Execute(db, "CREATE INDEX runs_by_player ON runs (player, started_utc);");
      break;
    }
    case 2: {
      // Runs kept before get a UUID and no class: they were made in none,
      // and are never sent to one joined later.
      Execute(db,
              "ALTER TABLE runs ADD COLUMN uuid TEXT;"
              "ALTER TABLE runs ADD COLUMN class TEXT;"
              "ALTER TABLE runs ADD COLUMN acked TEXT;"
              "ALTER TABLE letters ADD COLUMN acked INTEGER NOT NULL DEFAULT 0"
              " CHECK (acked IN (0, 1));"
              "CREATE TABLE device (id TEXT NOT NULL);");
      Statement runs(db, "SELECT id FROM runs");
      Statement update(db, "UPDATE runs SET uuid = ?2 WHERE id = ?1");
      while (runs.Step()) update.Bind(1, runs.Int(0)).Bind(2, RandomUuid()).Run();
      Execute(db,
              "CREATE UNIQUE INDEX runs_by_uuid ON runs (uuid);"
              "CREATE INDEX runs_by_class ON runs (class) WHERE class IS NOT NULL;");
      break;
    }
    default:
      throw StoreError("no schema step from version " + std::to_string(from_version));
  }
}

std::unique_ptr<ProgressDb> ProgressDb::Open(const std::string& path, Mode mode) {
  if (mode == Mode::kWrite) {
    // Made here with 0600 (the names are children's): SQLite would make it
    // 0644, and gives its -wal and -shm files the mode of the file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError(std::strerror(errno));
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    if (!regular) throw StoreError("not a regular file");
  }
  sqlite3* db = nullptr;
  const int flags = mode == Mode::kWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::unique_ptr<ProgressDb> opened(new ProgressDb(db, path));
  if (code != SQLITE_OK) opened->Fail(code);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  opened->CheckAndUpgrade(mode);
  return opened;
}

ProgressDb::~ProgressDb() {
  sqlite3_close_v2(db_);
}

void ProgressDb::Fail(int code) {
  throw StoreError(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void ProgressDb::CheckAndUpgrade(Mode mode) {
  // Read first, write nothing, until the file is known to be ours.
  std::int64_t application_id = 0, version = 0, objects = 0;
  try {
    application_id = Pragma(db_, "PRAGMA application_id");
    version = Pragma(db_, "PRAGMA user_version");
    objects = Pragma(db_, "SELECT count(*) FROM sqlite_schema");
  } catch (const StoreError& error) {
    const int code = sqlite3_errcode(db_) & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
      throw StoreError("not a progress file (left as it is)");
    throw;
  }
  const bool empty = application_id == 0 && version == 0 && objects == 0;
  if (!empty && application_id != kProgressApplicationId)
    throw StoreError("not a progress file (left as it is)");
  if (version > kProgressSchemaVersion)
    throw StoreError("made by a newer letrdril (schema " + std::to_string(version) +
                     "; left as it is)");
  version_ = static_cast<int>(version);
  if (mode == Mode::kRead) return;  // a damaged page shows as an error where it is read
  if (!empty) {
    // A damaged page is found before anything is written over it (on the
    // writer thread: some tens of milliseconds for ten thousand runs).
    bool sound = false;
    try {
      Statement check(db_, "PRAGMA quick_check(1)");
      sound = check.Step() && check.Bytes(0) == "ok";
    } catch (const StoreError&) {
      if ((sqlite3_errcode(db_) & 0xff) != SQLITE_CORRUPT) throw;
    }
    if (!sound) throw StoreError("damaged (left as it is)");
  }

  {
    Statement journal(db_, "PRAGMA journal_mode = WAL");
    if (!journal.Step() || journal.Bytes(0) != "wal")
      throw StoreError("cannot use a write-ahead log");
  }
  Execute(db_, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
  if (version == kProgressSchemaVersion) return;
  Transaction upgrade(db_);
  // Another program may have made or upgraded the file meanwhile.
  version = Pragma(db_, "PRAGMA user_version");
  if (version == 0 && Pragma(db_, "SELECT count(*) FROM sqlite_schema") != 0)
    throw StoreError("not a progress file (left as it is)");
  if (version == 0)
    Execute(db_, ("PRAGMA application_id = " + std::to_string(kProgressApplicationId)).c_str());
  for (; version < kProgressSchemaVersion; ++version) ApplyProgressSchemaStep(db_, int(version));
  Execute(db_, ("PRAGMA user_version = " + std::to_string(kProgressSchemaVersion)).c_str());
  upgrade.Commit();
  version_ = kProgressSchemaVersion;
}

std::int64_t ProgressDb::BeginRun(const Text& name, std::int64_t started_utc,
                                  const std::string& front_end, const std::string& version,
                                  const std::string& class_link) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT INTO runs (name, started_utc, front_end, version, player, uuid, class)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.Bind(1, name, true).Bind(2, started_utc).Bind(3, front_end).Bind(4, version);
  insert.Bind(5, PlayerKey(name), true).Bind(6, RandomUuid());
  if (class_link.empty()) {
    insert.BindNull(7);
  } else {
    insert.Bind(7, class_link);
  }
  insert.Run();
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  transaction.Commit();
  return id;
}

void ProgressDb::AddLetter(std::int64_t run, const LetterRecord& letter) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT OR REPLACE INTO letters (run, letter, wrong, put_aside, seconds)"
                   " VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.Bind(1, run).Bind(2, letter.letter).Bind(3, letter.misses);
  insert.Bind(4, letter.put_aside ? 1 : 0).Bind(5, letter.seconds).Run();
  transaction.Commit();
}

void ProgressDb::EndRun(std::int64_t run, RunEnd end, const std::vector<LetterRecord>& unanswered) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT OR IGNORE INTO letters (run, letter, wrong, put_aside, seconds)"
                   " VALUES (?1, ?2, ?3, ?4, NULL)");
  for (const LetterRecord& letter : unanswered) {
    insert.Bind(1, run).Bind(2, letter.letter).Bind(3, letter.misses);
    insert.Bind(4, letter.put_aside ? 1 : 0).Run();
  }
  Statement update(db_, "UPDATE runs SET ended = ?2 WHERE id = ?1");
  update.Bind(1, run).Bind(2, std::string(RunEndName(end))).Run();
  transaction.Commit();
}

void ProgressDb::LoadLetters(std::vector<RunRecord>& runs, std::size_t first) {
  if (first >= runs.size()) return;
  Statement select(db_,
                   "SELECT run, letter, wrong, put_aside, seconds FROM letters"
                   " WHERE run BETWEEN ?1 AND ?2 ORDER BY run, letter");
  std::int64_t low = runs[first].id, high = runs[first].id;
  for (std::size_t i = first; i < runs.size(); ++i) {
    low = std::min(low, runs[i].id);
    high = std::max(high, runs[i].id);
  }
  select.Bind(1, low).Bind(2, high);
  // Runs are in id order here or (one player's) in start order; find by id.
  std::vector<std::pair<std::int64_t, std::size_t>> index;
  for (std::size_t i = first; i < runs.size(); ++i) index.emplace_back(runs[i].id, i);
  std::sort(index.begin(), index.end());
  while (select.Step()) {
    const std::int64_t run = select.Int(0);
    const auto it =
        std::lower_bound(index.begin(), index.end(), std::pair<std::int64_t, std::size_t>(run, 0));
    if (it == index.end() || it->first != run) continue;
    LetterRecord letter;
    letter.letter = static_cast<int>(select.Int(1));
    letter.misses = static_cast<int>(select.Int(2));
    letter.put_aside = select.Int(3) != 0;
    if (!select.IsNull(4)) letter.seconds = select.Real(4);
    runs[it->second].letters.push_back(letter);
  }
}

std::vector<RunRecord> ProgressDb::LoadRunHeads() {
  if (version_ == 0) return {};  // an empty file, opened to read
  Statement select(db_, std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id");
  std::vector<RunRecord> runs;
  while (select.Step()) runs.push_back(ReadRun(select));
  return runs;
}

std::vector<RunRecord> ProgressDb::LoadAll() {
  std::vector<RunRecord> runs = LoadRunHeads();
  LoadLetters(runs, 0);
  return runs;
}

std::vector<RunRecord> ProgressDb::LoadPlayer(const Text& name, int with_letters) {
  if (version_ < 2) return RunsOfPlayer(LoadAll(), name);  // no player column yet
  Statement select(db_, std::string("SELECT ") + kRunColumns +
                            " FROM runs WHERE player = ?1 ORDER BY started_utc, id");
  select.Bind(1, PlayerKey(name), true);
  std::vector<RunRecord> runs;
  while (select.Step()) runs.push_back(ReadRun(select));
  const std::size_t keep = static_cast<std::size_t>(std::max(with_letters, 0));
  LoadLetters(runs, runs.size() > keep ? runs.size() - keep : 0);
  return runs;
}

}  // namespace letrdril
