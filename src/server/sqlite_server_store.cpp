// The class server's SQLite store: schema, upgrades and every query.
#include "server/sqlite_server_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>

namespace letrdril::server {
namespace {

using sqlite::Execute;
using sqlite::Pragma;
using sqlite::Statement;
using sqlite::StatementCache;
using sqlite::Transaction;

// "LtSv": tells this file from the drill's own record and from other files.
constexpr std::int64_t kApplicationId = 0x4C745376;
constexpr int kBusyTimeoutMs = 5000;
// Pages in the WAL (16 MB) past which the writer makes it start again.
constexpr int kRestartFrames = 4096;
// The WAL file's size kept when it starts again: a burst's growth is given back.
constexpr const char* kWalSizeLimit = "PRAGMA journal_size_limit = 33554432";

// Step N brings a file from version N to N + 1.
constexpr std::array<const char*, kServerSchemaVersion> kUpgrades = {
    // 0 -> 1: teachers, sessions, classes, runs and letters.
    "CREATE TABLE teachers (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    "  password_hash TEXT NOT NULL);"
    "CREATE TABLE sessions (token_hash BLOB PRIMARY KEY,"
    "  teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,"
    "  csrf_token TEXT NOT NULL, expires INTEGER NOT NULL);"
    "CREATE TABLE classes (id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL, teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,"
    "  created INTEGER NOT NULL);"
    "CREATE TABLE runs (id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE,"
    "  class_id INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,"
    "  device TEXT NOT NULL, name BLOB NOT NULL, child_key BLOB NOT NULL,"
    "  started INTEGER NOT NULL, front_end TEXT NOT NULL, version TEXT NOT NULL,"
    "  ended TEXT NOT NULL, received INTEGER NOT NULL);"
    "CREATE INDEX runs_by_child ON runs(class_id, child_key, received);"
    "CREATE TABLE letters (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    "  letter INTEGER NOT NULL, wrong INTEGER NOT NULL, put_aside INTEGER NOT NULL,"
    "  seconds REAL, received INTEGER NOT NULL, PRIMARY KEY (run_id, letter)) WITHOUT ROWID;",
    // 1 -> 2: the retention sweep finds old runs by an index.
    "CREATE INDEX runs_by_received ON runs(received);",
    // 2 -> 3: the login limits, shared by every server on the store.
    "CREATE TABLE buckets (key TEXT PRIMARY KEY, tokens REAL NOT NULL,"
    "  updated INTEGER NOT NULL, full_at REAL NOT NULL);"
    "CREATE INDEX buckets_by_full_at ON buckets(full_at);",
    // 3 -> 4: nothing. The PostgreSQL store's step tells its planner how
    // many letters a run has; SQLite plans these queries by the letters'
    // primary key (run_id, letter) whatever the rows, with no statistics
    // gathered (this store never runs ANALYZE), so there is nothing to tell.
    "SELECT 1;",
};

// Opens a connection that the caller must close. The flags leave out SQLITE_OPEN_CREATE, so a
// missing file is an error unless `create` made it first; an existing file keeps its contents and
// mode.
sqlite3* Open(const std::string& path, bool create) {
  if (create) {
    // Made here with 0600: the names in it are children's.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw sqlite::Error("cannot open " + path);
    ::close(fd);
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open can still hand back a handle that holds the message and has to be closed, so
    // the text is copied out before the close.
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    throw sqlite::Error(path + ": " + why);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

// Reads by position: FindClass and ClassesOf must both select code, name, teacher_id, created in
// this order.
ClassInfo ReadClass(const Statement& row) {
  return ClassInfo{row.Bytes(0), row.Bytes(1), row.Int(2), row.Int(3)};
}

// The columns of a run and its letter, as the class queries select them.
constexpr const char* kRunColumns =
    "r.id, r.uuid, r.device, r.name, r.started, r.front_end, r.version, r.ended, r.received,"
    " l.letter, l.wrong, l.put_aside, l.seconds, l.received";

// Adds the row's run (if it is a new one) and its letter (if any) to `runs`.
void AddRunRow(const Statement& row, std::vector<ClassRun>& runs) {
  // Only the last run is compared, so the query must keep the rows of one run together. A run with
  // three letters comes as three rows: the first adds the run and a letter, the other two add a
  // letter each.
  const std::int64_t id = row.Int(0);
  if (runs.empty() || runs.back().record.id != id) {
    ClassRun run;
    run.record.id = id;
    run.uuid = row.Bytes(1);
    run.device = row.Bytes(2);
    run.record.name = row.Bytes(3);
    run.device_started_utc = row.Int(4);
    run.record.front_end = row.Bytes(5);
    run.record.version = row.Bytes(6);
    run.record.end = RunEndFromName(row.Bytes(7)).value_or(RunEnd::kUnknown);
    run.record.started_utc = row.Int(8);
    runs.push_back(std::move(run));
  }
  // The LEFT JOIN gives a run without letters one row with NULL here; the run stays, with both
  // letter lists empty.
  if (row.IsNull(9)) return;
  LetterRecord letter;
  letter.letter = static_cast<int>(row.Int(9));
  letter.misses = static_cast<int>(row.Int(10));
  letter.put_aside = row.Int(11) != 0;
  if (!row.IsNull(12)) letter.seconds = row.Real(12);
  runs.back().record.letters.push_back(letter);
  // Pushed together with the letter, so that an index means the same letter in both lists.
  runs.back().letter_received_utc.push_back(row.Int(13));
}

}  // namespace

// Sets up three connections to one file: writer_ for changes, reader_ for queries, so that in WAL
// mode reads need not wait for a commit, and checkpointer_ for its own thread. The order matters:
// the file is checked before its journal mode or schema is changed, then brought to upto_version
// step by step, and only then opened by the other two. The thread starts last, when its connection
// is ready.
SqliteServerStore::SqliteServerStore(const std::string& path, int upto_version) {
  writer_ = Open(path, /*create=*/true);
  try {
    const std::int64_t application_id = Pragma(writer_, "PRAGMA application_id");
    const std::int64_t version = Pragma(writer_, "PRAGMA user_version");
    const std::int64_t objects = Pragma(writer_, "SELECT count(*) FROM sqlite_schema");
    // A new file has no objects and passes with an application id of 0; a file that already holds
    // something must carry this store's id.
    if (objects != 0 && application_id != kApplicationId) {
      throw sqlite::Error(path + " is not a letrdril-server database");
    }
    if (version > kServerSchemaVersion) {
      throw sqlite::Error(path + " has schema version " + std::to_string(version) +
                          ", newer than this server's " + std::to_string(kServerSchemaVersion));
    }
    {
      Statement check(writer_, "PRAGMA quick_check(1)");
      // The argument 1 stops the check at the first problem, so the first row is either "ok" or
      // that problem.
      if (!check.Step() || check.Bytes(0) != "ok") {
        throw sqlite::Error(path + " failed its integrity check: " + check.Bytes(0));
      }
    }
    {
      Statement journal(writer_, "PRAGMA journal_mode = WAL");
      if (!journal.Step() || journal.Bytes(0) != "wal") {
        throw sqlite::Error(path + ": the WAL journal cannot be used");
      }
    }
    // FULL syncs the WAL at each commit, so that a committed batch outlives a power cut. Foreign
    // keys are set per connection; without them here, the ON DELETE CASCADE clauses would do
    // nothing and leave orphaned sessions, runs and letters.
    Execute(writer_, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
    // With upto_version 4, a file at version 2 runs kUpgrades[2] and then kUpgrades[3]. Each
    // version number is written in the same transaction as its step, so a crash leaves the file at
    // a whole version and the next start goes on from there.
    for (auto step = version; step < upto_version; ++step) {
      Transaction upgrade(writer_);
      Execute(writer_, kUpgrades[static_cast<std::size_t>(step)]);
      Execute(writer_, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
      Execute(writer_, ("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
      upgrade.Commit();
    }
    reader_ = Open(path, /*create=*/false);
    Execute(reader_, "PRAGMA foreign_keys = ON;");
    // Commits never checkpoint; the checkpointer's thread does.
    Execute(writer_, "PRAGMA wal_autocheckpoint = 0;");
    Pragma(writer_, kWalSizeLimit);
    sqlite3_wal_hook(
        writer_,
        [](void* frames, sqlite3*, const char*, int in_wal) {
          *static_cast<int*>(frames) = in_wal;
          return SQLITE_OK;
        },
        &wal_frames_);
    checkpointer_ = Open(path, /*create=*/false);
    // A connection takes the WAL up at its first read; until then a
    // checkpoint on it does nothing at all.
    Pragma(checkpointer_, "SELECT count(*) FROM sqlite_schema");
    posts_ = std::make_unique<StatementCache>(writer_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the connections are closed here;
    // closing a null handle does nothing.
    sqlite3_close_v2(checkpointer_);
    sqlite3_close_v2(reader_);
    sqlite3_close_v2(writer_);
    throw;
  }
  checkpoint_thread_ = std::thread([this] { CheckpointLoop(); });
}

// The thread is joined before its connection closes, and the cached statements go before the
// writer_ they were prepared on.
SqliteServerStore::~SqliteServerStore() {
  {
    // Set under the mutex, so that the loop cannot test the flag, miss the change and sleep
    // through the notify.
    std::lock_guard lock(checkpoint_mutex_);
    stopping_ = true;
  }
  checkpoint_wake_.notify_one();
  checkpoint_thread_.join();
  posts_.reset();
  sqlite3_close_v2(checkpointer_);
  sqlite3_close_v2(reader_);
  // The last connection to close checkpoints what is left.
  sqlite3_close_v2(writer_);
}

void SqliteServerStore::CheckpointLoop() {
  std::unique_lock lock(checkpoint_mutex_);
  // False means a second passed without a stop, and one checkpoint runs; true ends the loop. The
  // mutex is held during the checkpoint, so the destructor waits for one in progress.
  while (!checkpoint_wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
    // PASSIVE: copies what it can without waiting for the writer or readers;
    // a busy moment only leaves more for the next turn.
    sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
}

int SqliteServerStore::SchemaVersion() {
  std::lock_guard lock(read_mutex_);
  return static_cast<int>(Pragma(reader_, "PRAGMA user_version"));
}

std::optional<TeacherLogin> SqliteServerStore::FindTeacher(const std::string& name) {
  // The lock is declared before the statement, here and in the methods like this one, so the
  // statement is destroyed first, while the connection is still locked.
  std::lock_guard lock(read_mutex_);
  Statement find(reader_, "SELECT id, password_hash FROM teachers WHERE name = ?");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return TeacherLogin{find.Int(0), find.Bytes(1)};
}

void SqliteServerStore::SetTeacher(const std::string& name, const std::string& password_hash) {
  std::lock_guard lock(write_mutex_);
  // An upsert keeps the teacher's row and its id. INSERT OR REPLACE would delete the old row
  // first, and the cascade would take the teacher's classes and runs with it.
  Statement upsert(writer_,
                   "INSERT INTO teachers (name, password_hash) VALUES (?, ?)"
                   " ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash");
  upsert.Bind(1, name).Bind(2, password_hash).Run();
  // A new password ends the sessions made with the old one.
  Statement end(writer_,
                "DELETE FROM sessions WHERE teacher_id = (SELECT id FROM teachers WHERE name = ?)");
  end.Bind(1, name).Run();
}

void SqliteServerStore::AddSession(const std::string& token_hash, std::int64_t teacher_id,
                                   const std::string& csrf_token, std::int64_t expires_utc) {
  std::lock_guard lock(write_mutex_);
  Statement add(writer_,
                "INSERT INTO sessions (token_hash, teacher_id, csrf_token, expires)"
                " VALUES (?, ?, ?, ?)");
  // The hash is bound as a blob, here and in the lookups: SQLite never finds a blob equal to a
  // text, even with the same bytes.
  add.BindBlob(1, token_hash).Bind(2, teacher_id).Bind(3, csrf_token).Bind(4, expires_utc).Run();
}

std::optional<SessionInfo> SqliteServerStore::FindSession(const std::string& token_hash,
                                                          std::int64_t now_utc) {
  std::lock_guard lock(read_mutex_);
  // The expiry is tested in the query, so a session ends on time even when the sweep has not come
  // yet. One with expires 1000 is found at 999 but not at 1000, when DeleteExpiredSessions may
  // remove it.
  Statement find(
      reader_,
      "SELECT s.teacher_id, t.name, s.csrf_token, s.expires FROM sessions s"
      " JOIN teachers t ON t.id = s.teacher_id WHERE s.token_hash = ? AND s.expires > ?");
  find.BindBlob(1, token_hash).Bind(2, now_utc);
  if (!find.Step()) return std::nullopt;
  return SessionInfo{find.Int(0), find.Bytes(1), find.Bytes(2), find.Int(3)};
}

void SqliteServerStore::DeleteSession(const std::string& token_hash) {
  std::lock_guard lock(write_mutex_);
  Statement remove(writer_, "DELETE FROM sessions WHERE token_hash = ?");
  remove.BindBlob(1, token_hash).Run();
}

void SqliteServerStore::DeleteExpiredSessions(std::int64_t now_utc) {
  std::lock_guard lock(write_mutex_);
  Statement remove(writer_, "DELETE FROM sessions WHERE expires <= ?");
  remove.Bind(1, now_utc).Run();
}

void SqliteServerStore::AddClass(const ClassInfo& info) {
  std::lock_guard lock(write_mutex_);
  Statement add(writer_,
                "INSERT INTO classes (code, name, teacher_id, created) VALUES (?, ?, ?, ?)");
  add.Bind(1, info.code)
      .Bind(2, info.name)
      .Bind(3, info.teacher_id)
      .Bind(4, info.created_utc)
      .Run();
}

std::optional<ClassInfo> SqliteServerStore::FindClass(const std::string& code) {
  std::lock_guard lock(read_mutex_);
  Statement find(reader_, "SELECT code, name, teacher_id, created FROM classes WHERE code = ?");
  find.Bind(1, code);
  if (!find.Step()) return std::nullopt;
  return ReadClass(find);
}

std::vector<ClassInfo> SqliteServerStore::ClassesOf(std::int64_t teacher_id) {
  std::lock_guard lock(read_mutex_);
  Statement list(reader_,
                 "SELECT code, name, teacher_id, created FROM classes WHERE teacher_id = ?"
                 " ORDER BY created, id");
  list.Bind(1, teacher_id);
  std::vector<ClassInfo> classes;
  while (list.Step()) classes.push_back(ReadClass(list));
  return classes;
}

void SqliteServerStore::DeleteClass(const std::string& code) {
  std::lock_guard lock(write_mutex_);
  // The runs go by the cascade from classes, and their letters by the one from runs.
  Statement remove(writer_, "DELETE FROM classes WHERE code = ?");
  remove.Bind(1, code).Run();
}

int SqliteServerStore::ForgetChild(const std::string& code, const Text& name) {
  std::lock_guard lock(write_mutex_);
  // StoreBatch writes child_key with PlayerKey too, so spellings with the same key go together.
  // For an unknown code the subquery is NULL and nothing matches.
  Statement remove(writer_,
                   "DELETE FROM runs WHERE child_key = ?"
                   " AND class_id = (SELECT id FROM classes WHERE code = ?)");
  return remove.BindBlob(1, PlayerKey(name)).Bind(2, code).Run();
}

int SqliteServerStore::DeleteRunsBefore(std::int64_t received_utc) {
  std::lock_guard lock(write_mutex_);
  // A run received exactly at the limit stays.
  Statement remove(writer_, "DELETE FROM runs WHERE received < ?");
  return remove.Bind(1, received_utc).Run();
}

// One upsert refills, spends and reads. With 0.1 a second, burst 10 and spend 1, a new bucket at
// time 1000 keeps 9 tokens and is full at 1010. At 1005 it has refilled to 9.5, keeps 8.5 and is
// full at 1020. The refill is capped at the burst, and the balance stops at zero. per_second must
// not be zero, since full_at divides by it.
double SqliteServerStore::SpendToken(const std::string& key, double per_second, double burst,
                                     double spend, std::int64_t now_utc) {
  std::lock_guard lock(write_mutex_);
  // ?1 key, ?2 per second, ?3 burst, ?4 spend, ?5 now.
  Statement spend_one(
      writer_,
      "INSERT INTO buckets AS b (key, tokens, updated, full_at)"
      " VALUES (?1, max(0, ?3 - ?4), ?5, ?5 + min(?3, ?4) / ?2)"
      " ON CONFLICT(key) DO UPDATE SET"
      " tokens = max(0, min(?3, b.tokens + (?5 - b.updated) * ?2) - ?4), updated = ?5,"
      " full_at = ?5 + (?3 - max(0, min(?3, b.tokens + (?5 - b.updated) * ?2) - ?4)) / ?2"
      " RETURNING tokens");
  spend_one.Bind(1, key)
      .Bind(2, std::optional<double>(per_second))
      .Bind(3, std::optional<double>(burst))
      .Bind(4, std::optional<double>(spend))
      .Bind(5, now_utc);
  // Without a row the caller is told that no tokens are left.
  return spend_one.Step() ? spend_one.Real(0) : 0.0;
}

void SqliteServerStore::DeleteFullBuckets(std::int64_t now_utc) {
  std::lock_guard lock(write_mutex_);
  // full_at was worked out at the last spend, so the sweep needs no rates and can use the index.
  Statement remove(writer_, "DELETE FROM buckets WHERE full_at <= ?");
  remove.Bind(1, now_utc).Run();
}

// Stores the batches under one commit, so many posts share one sync to disk. The results stand in
// the order of the batches. A refusal undoes only its own batch, while an exception leaves before
// Commit and goes to the caller.
std::vector<StoredCounts> SqliteServerStore::StoreBatches(const std::vector<RunsBatch>& batches) {
  std::lock_guard lock(write_mutex_);
  // A commit begun on a WAL copied whole into the file starts the WAL again
  // from its beginning; one that commits every few milliseconds never meets
  // one that the checkpointer's thread copied, so the WAL would grow without
  // end. Once it is large the writer copies what that thread left (the
  // pages of the last moments; PASSIVE: it waits for nobody) itself.
  if (wal_frames_ > kRestartFrames) {
    sqlite3_wal_checkpoint_v2(writer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  std::vector<StoredCounts> results;
  results.reserve(batches.size());
  Transaction transaction(writer_);
  for (const RunsBatch& batch : batches) {
    // Each batch on its own savepoint: a refused one leaves no rows behind
    // and the others in the transaction stand.
    (*posts_)("SAVEPOINT batch").Run();
    StoredCounts counts = StoreBatch(batch);
    // StoreBatch may have added rows before it met the refusal. ROLLBACK TO undoes them but keeps
    // the savepoint open, so the RELEASE below is needed in both cases.
    if (!counts.refusal.empty()) {
      (*posts_)("ROLLBACK TO batch").Run();
      counts.runs = counts.letters = 0;
    }
    (*posts_)("RELEASE batch").Run();
    results.push_back(std::move(counts));
  }
  transaction.Commit();
  return results;
}

// Runs inside the caller's lock, transaction and savepoint. A post may come again: known runs and
// letters are not added twice, so a run first posted with 3 letters and later with those and 2
// more counts 0 runs and 2 letters the second time.
StoredCounts SqliteServerStore::StoreBatch(const RunsBatch& batch) {
  StoredCounts counts;
  StatementCache& cached = *posts_;
  Statement& find_class = cached("SELECT id FROM classes WHERE code = ?");
  find_class.Bind(1, batch.class_code);
  if (!find_class.Step()) {
    // A cached statement lives on after this call, so each SELECT is reset once its columns are
    // read; left open, it could not be bound again.
    find_class.Reset();
    // ServerRoutes::PostRuns compares this exact text to answer not found instead of bad request.
    counts.refusal = "unknown class";
    return counts;
  }
  const std::int64_t class_id = find_class.Int(0);
  find_class.Reset();
  Statement& add_run = cached(
      "INSERT INTO runs (uuid, class_id, device, name, child_key, started, front_end,"
      " version, ended, received) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
      " ON CONFLICT(uuid) DO NOTHING");
  Statement& find_run = cached("SELECT id, class_id FROM runs WHERE uuid = ?");
  Statement& set_end = cached("UPDATE runs SET ended = ? WHERE id = ? AND ended != ?");
  // The key (run_id, letter) makes the first record of a letter stand; a repeat changes neither
  // its values nor its time of arrival.
  Statement& add_letter = cached(
      "INSERT INTO letters (run_id, letter, wrong, put_aside, seconds, received)"
      " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
  for (const PostedRun& run : batch.post.runs) {
    const std::string ended(RunEndName(run.end));
    add_run.Bind(1, run.uuid)
        .Bind(2, class_id)
        .Bind(3, batch.post.device)
        .BindBlob(4, run.name)
        .BindBlob(5, PlayerKey(run.name))
        .Bind(6, run.started_utc)
        .Bind(7, run.front_end)
        .Bind(8, run.version)
        .Bind(9, ended)
        .Bind(10, batch.received_utc);
    std::int64_t run_id = 0;
    // One changed row means the uuid was new. Its id is read at once, before the next run's insert
    // replaces it.
    if (add_run.Run() == 1) {
      run_id = sqlite3_last_insert_rowid(writer_);
      ++counts.runs;
    } else {
      find_run.Bind(1, run.uuid);
      find_run.Step();
      run_id = find_run.Int(0);
      const std::int64_t owner = find_run.Int(1);
      find_run.Reset();
      // A uuid is unique across all classes. Going on would add letters to another class's run, so
      // the whole batch is refused and the caller rolls back what it added.
      if (owner != class_id) {
        counts.refusal = "run " + run.uuid + " belongs to another class";
        return counts;
      }
      // A later post with a known end replaces the stored one; an unknown end never erases it.
      if (run.end != RunEnd::kUnknown) set_end.Bind(1, ended).Bind(2, run_id).Bind(3, ended).Run();
    }
    for (const LetterRecord& letter : run.letters) {
      add_letter.Bind(1, run_id)
          .Bind(2, static_cast<std::int64_t>(letter.letter))
          .Bind(3, static_cast<std::int64_t>(letter.misses))
          .Bind(4, static_cast<std::int64_t>(letter.put_aside))
          .Bind(5, letter.seconds)
          .Bind(6, batch.received_utc);
      counts.letters += add_letter.Run();
    }
  }
  return counts;
}

std::vector<ChildRuns> SqliteServerStore::ClassChildren(const std::string& code, int recent) {
  std::lock_guard lock(read_mutex_);
  // Runs are numbered and counted before the letters are joined, so n and total count runs, not
  // letter rows. For a child with 12 runs and `recent` 5, the newest five get n 1 to 5 and pass,
  // total stays 12, and the outer ORDER BY puts them oldest first. Among runs received in the same
  // second, the higher id is the newer.
  Statement rows(
      reader_, std::string("WITH ranked AS (SELECT r.*, row_number() OVER (PARTITION BY child_key"
                           " ORDER BY received DESC, id DESC) AS n,"
                           " count(*) OVER (PARTITION BY child_key) AS total FROM runs r"
                           " WHERE class_id = (SELECT id FROM classes WHERE code = ?))"
                           " SELECT ") +
                   kRunColumns +
                   ", r.child_key, r.total FROM ranked r LEFT JOIN letters l ON l.run_id = r.id"
                   " WHERE r.n <= ? ORDER BY r.child_key, r.received, r.id, l.received, l.letter");
  rows.Bind(1, code).Bind(2, static_cast<std::int64_t>(recent));
  std::vector<ChildRuns> children;
  std::string key;
  while (rows.Step()) {
    // kRunColumns fills columns 0 to 13, so the two added here are 14 and 15; a column added there
    // would shift them.
    const std::string row_key = rows.Bytes(14);
    // Rows come sorted by child_key, so a changed key starts the next child. Its empty `recent`
    // makes AddRunRow add a run at once, so the back() below always has one.
    if (children.empty() || row_key != key) {
      key = row_key;
      children.push_back(ChildRuns{{}, static_cast<int>(rows.Int(15)), {}});
    }
    AddRunRow(rows, children.back().recent);
  }
  // The latest spelling of the name.
  for (ChildRuns& child : children) child.name = child.recent.back().record.name;
  return children;
}

std::vector<ClassRun> SqliteServerStore::ClassRuns(const std::string& code,
                                                   const std::optional<Text>& name) {
  std::lock_guard lock(read_mutex_);
  Statement rows(reader_, std::string("SELECT ") + kRunColumns +
                              " FROM runs r LEFT JOIN letters l ON l.run_id = r.id"
                              " WHERE r.class_id = (SELECT id FROM classes WHERE code = ?)"
                              " AND (?2 IS NULL OR r.child_key = ?2)"
                              " ORDER BY r.received, r.id, l.received, l.letter");
  rows.Bind(1, code);
  // Left unbound, ?2 is NULL and the query takes the runs of every child in the class.
  if (name) rows.BindBlob(2, PlayerKey(*name));
  std::vector<ClassRun> runs;
  while (rows.Step()) AddRunRow(rows, runs);
  return runs;
}

}  // namespace letrdril::server
