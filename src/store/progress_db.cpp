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
//
// Links and owners: the file is made with O_EXCL and mode 0600, and neither
// it nor its -wal and -shm is ever reached through a final symbolic link
// (another user could plant one in a shared folder, pointing at a file they
// can read). A file another user owns is refused; one of ours is tightened
// to 0600 when written.
//
// Checks when read: every page of a record read whole is checked first
// (quick_check, the drill's check); one player's runs are read through the
// index, each page checked as it is read (cell_size_check) and each row
// against the schema's rules, so that one player's report costs what that
// player's runs cost and not a read of the whole file.
#include "store/progress_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "common/error_text.h"
#include "store/random_ids.h"
#include "store/sqlite_statement.h"

namespace letrdril {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// SQLite's log and the log's index, beside the file.
constexpr std::array<const char*, 2> kBesideSuffixes = {"-wal", "-shm"};

// Why a file found at the record's place is not to be used, or "".
std::string Refusal(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "a symbolic link (not followed)";
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (status.st_uid != geteuid()) return "another user's file (left as it is)";
  return "";
}

// The -wal and -shm beside `path`: each refused as the file would be; when
// `tighten`, made 0600 like the file.
void CheckBeside(const std::string& path, bool tighten) {
  for (const char* suffix : kBesideSuffixes) {
    const std::string beside = path + suffix;
    struct stat status {};
    if (lstat(beside.c_str(), &status) != 0) continue;
    const std::string why = Refusal(status);
    if (!why.empty()) throw StoreError(std::string("its ") + suffix + " is " + why);
    if (!tighten || (status.st_mode & 077) == 0) continue;
    const int fd = ::open(beside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      (void)!fchmod(fd, 0600);
      ::close(fd);
    }
  }
}

// The file made (O_EXCL, 0600) or, when there, checked and tightened to 0600;
// never through a final link.
void PrepareToWrite(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (errno != EEXIST) throw StoreError(ErrorText(errno));
    struct stat before {};
    if (lstat(path.c_str(), &before) != 0) continue;  // gone meanwhile: make it
    std::string why = Refusal(before);
    if (!why.empty()) throw StoreError(why);
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      throw StoreError(errno == ELOOP ? "a symbolic link (not followed)" : ErrorText(errno));
    }
    struct stat status {};
    const bool same =
        fstat(fd, &status) == 0 && status.st_dev == before.st_dev && status.st_ino == before.st_ino;
    why = same ? Refusal(status) : "changed while it was opened";
    if (why.empty() && (status.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)
      why = std::string("cannot make it private: ") + ErrorText(errno);
    ::close(fd);
    if (!why.empty()) throw StoreError(why);
    return;
  }
  throw StoreError("changed while it was opened");
}

// Opening a WAL file read-only makes its -wal and -shm when they are not
// there (a read-only connection cannot take them away again at its close).
// Once the connection is closed they are removed, but only while no other
// connection has the file open: the write lock on the bytes that every
// connection's shared lock covers (SQLite's own test at a last close) says
// so, and holds a new connection off meanwhile. An open file description
// lock, so that it meets the locks of this process's own connections too;
// this process has none on the file by then (closing the descriptor would
// drop them). A log with frames in it is left for the next connection. The
// descriptor is opened to write, as a write lock needs, and nothing is
// written through it; a file we may not write keeps what was made.
void RemoveMadeBeside(const std::string& path, const std::vector<std::string>& made) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  constexpr off_t kSharedFirst = 0x40000000 + 2;  // SQLite's pending byte + 2
  constexpr off_t kSharedSize = 510;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSharedFirst;
  lock.l_len = kSharedSize;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    for (const std::string& beside : made) {
      struct stat status {};
      if (lstat(beside.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      if (beside.ends_with("-wal") && status.st_size != 0) return (void)::close(fd);
    }
    for (const std::string& beside : made) ::unlink(beside.c_str());
  }
  ::close(fd);
}

constexpr const char* kRunColumns = "id, name, started_utc, front_end, version, ended";
// A NULL in a letter's columns (damage: they are NOT NULL) reads as -1, which
// LetterFromRow refuses as damage too: one test for four columns, on millions
// of rows.
constexpr const char* kLetterColumns =
    "run, coalesce(letter, -1), coalesce(wrong, -1), coalesce(put_aside, -1), seconds";

RunRecord ReadRun(Statement& statement) {
  for (int column = 0; column < 6; ++column) statement.NeedValue(column);
  return RunFromRow(statement.Int(0), statement.Bytes(1), statement.Int(2), statement.Bytes(3),
                    statement.Bytes(4), statement.Bytes(5));
}

// The letter of a row of kLetterColumns.
LetterRecord ReadLetter(Statement& statement) {
  statement.NeedValue(0);
  LetterRow row{statement.Int(1), statement.Int(2), statement.Int(3), std::nullopt};
  if (!statement.IsNull(4)) row.seconds = statement.Real(4);
  const std::optional<LetterRecord> letter = LetterFromRow(row);
  if (!letter) throw StoreError(kDamaged);
  return *letter;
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
        update.Bind(1, names.Int(0)).BindBlob(2, PlayerKey(names.Bytes(1))).Run();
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
  std::vector<std::string> made_beside;
  if (mode == Mode::kWrite) {
    // Made here with 0600 (the names are children's): SQLite would make it
    // 0644, and gives its -wal and -shm files the mode of the file.
    PrepareToWrite(path);
    CheckBeside(path, true);
  } else {
    // Looked at, not opened: a FIFO would block an open().
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) throw StoreError(ErrorText(errno));
    const std::string why = Refusal(status);
    if (!why.empty()) throw StoreError(why);
    CheckBeside(path, false);
    for (const char* suffix : kBesideSuffixes) {
      if (lstat((path + suffix).c_str(), &status) != 0) made_beside.push_back(path + suffix);
    }
  }
  sqlite3* db = nullptr;
  // A connection read by one thread needs no mutex of SQLite's around each
  // call (a seventh of a large CSV's time); the writer's connection keeps
  // them, as it is closed from another thread than the one that writes.
  const int flags =
      (mode == Mode::kWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) |
      SQLITE_OPEN_NOFOLLOW;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::unique_ptr<ProgressDb> opened(new ProgressDb(db, path));
  opened->made_beside_ = std::move(made_beside);
  if (code != SQLITE_OK) opened->Fail(code);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  opened->CheckAndUpgrade(mode);
  return opened;
}

ProgressDb::~ProgressDb() {
  sqlite3_close_v2(db_);
  if (!made_beside_.empty()) RemoveMadeBeside(path_, made_beside_);
}

void ProgressDb::Fail(int code) {
  throw StoreError(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code), IsLock(code));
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
  // A file with our id and a version has the tables of that version.
  if (version >= 1 && Pragma(db_,
                             "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"
                             " AND name IN ('runs', 'letters')") != 2)
    throw StoreError(kDamaged);
  if (mode == Mode::kRead) {
    // Each page checked as it is read; see CheckPages for the whole.
    Execute(db_, "PRAGMA cell_size_check = ON");
    return;
  }
  // A damaged page is found before anything is written over it (on the
  // writer thread: some tens of milliseconds for ten thousand runs).
  if (!empty) CheckPages(nullptr);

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

void ProgressDb::CheckPages(const char* table) {
  bool sound = false;
  try {
    Statement check(db_, table ? std::string("PRAGMA quick_check(") + table + ")"
                               : std::string("PRAGMA quick_check(1)"));
    sound = check.Step() && check.Bytes(0) == "ok";
  } catch (const StoreError& error) {
    if (error.what() != std::string(kDamaged)) throw;
  }
  if (!sound) throw StoreError(kDamaged);
}

std::int64_t ProgressDb::BeginRun(const Text& name, std::int64_t started_utc,
                                  const std::string& front_end, const std::string& version,
                                  const std::string& class_link) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT INTO runs (name, started_utc, front_end, version, player, uuid, class)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  insert.BindBlob(1, name).Bind(2, started_utc).Bind(3, front_end).Bind(4, version);
  insert.BindBlob(5, PlayerKey(name)).Bind(6, RandomUuid());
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

int ProgressDb::ForgetPlayer(const Text& name) {
  Execute(db_, "PRAGMA secure_delete = ON");
  int runs = 0;
  {
    Transaction transaction(db_);
    Statement letters(db_,
                      "DELETE FROM letters WHERE run IN (SELECT id FROM runs WHERE player = ?1)");
    letters.BindBlob(1, PlayerKey(name)).Run();
    Statement delete_runs(db_, "DELETE FROM runs WHERE player = ?1");
    delete_runs.BindBlob(1, PlayerKey(name)).Run();
    runs = sqlite3_changes(db_);
    transaction.Commit();
  }
  // The deleted pages' old copies, in the log, go too.
  Execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  return runs;
}

void ProgressDb::LoadLetters(std::vector<RunRecord>& runs, std::size_t first) {
  // One look-up a run, by the letters' key: what these runs cost, however
  // far apart their ids are.
  Statement select(db_, std::string("SELECT ") + kLetterColumns +
                            " FROM letters WHERE run = ?1 ORDER BY letter");
  for (std::size_t i = first; i < runs.size(); ++i) {
    select.Bind(1, runs[i].id);
    while (select.Step()) runs[i].letters.push_back(ReadLetter(select));
    select.Reset();
  }
}

void ProgressDb::ForEachRun(const std::optional<Text>& player,
                            const std::function<void(const RunRecord&)>& each) {
  if (version_ == 0) return;  // an empty file, opened to read
  if (player && version_ >= 2) {
    // Through the player's index, each run's letters looked up by their key.
    Statement select(db_, std::string("SELECT ") + kRunColumns +
                              " FROM runs WHERE player = ?1 ORDER BY started_utc, id");
    select.BindBlob(1, PlayerKey(*player));
    std::vector<RunRecord> one(1);
    while (select.Step()) {
      one[0] = ReadRun(select);
      LoadLetters(one, 0);
      each(one[0]);
    }
    return;
  }
  // The whole record: every page checked first, then the runs and the
  // letters each read in their key's order and merged, two plain scans.
  CheckPages(nullptr);
  const Text key = player ? PlayerKey(*player) : Text();
  Statement runs(db_, std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id");
  Statement letters(db_,
                    std::string("SELECT ") + kLetterColumns + " FROM letters ORDER BY run, letter");
  bool letter_waiting = letters.Step();
  while (runs.Step()) {
    RunRecord run = ReadRun(runs);
    // Letters of runs that are not there (none in a sound file) are passed.
    while (letter_waiting && letters.Int(0) < run.id) letter_waiting = letters.Step();
    for (; letter_waiting && letters.Int(0) == run.id; letter_waiting = letters.Step())
      run.letters.push_back(ReadLetter(letters));
    if (!player || PlayerKey(run.name) == key) each(run);
  }
}

std::vector<RunRecord> ProgressDb::LoadRunHeads() {
  if (version_ == 0) return {};  // an empty file, opened to read
  CheckPages("runs");            // all the runs are read: their pages checked first
  Statement select(db_, std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id");
  std::vector<RunRecord> runs;
  while (select.Step()) runs.push_back(ReadRun(select));
  return runs;
}

std::vector<RunRecord> ProgressDb::LoadAll() {
  std::vector<RunRecord> runs;
  ForEachRun(std::nullopt, [&](const RunRecord& run) { runs.push_back(run); });
  return runs;
}

std::vector<RunRecord> ProgressDb::LoadPlayer(const Text& name, int with_letters) {
  if (version_ == 0) return {};
  if (version_ < 2) return RunsOfPlayer(LoadAll(), name);  // no player column yet
  Statement select(db_, std::string("SELECT ") + kRunColumns +
                            " FROM runs WHERE player = ?1 ORDER BY started_utc, id");
  select.BindBlob(1, PlayerKey(name));
  std::vector<RunRecord> runs;
  while (select.Step()) runs.push_back(ReadRun(select));
  const std::size_t keep = with_letters < 0 ? runs.size() : static_cast<std::size_t>(with_letters);
  LoadLetters(runs, runs.size() > keep ? runs.size() - keep : 0);
  return runs;
}

}  // namespace letrdril
