// The outbox's reads and marks, over the record's own connection.
#include "store/progress_outbox.h"

#include "store/random_ids.h"
#include "store/sqlite_statement.h"

namespace letrdril {
namespace {

// Reads and marks turn on two columns: runs.acked is NULL until a run is first marked, then holds
// the end name last acknowledged or the refusal word, and letters.acked is 0 while a letter is
// still to be sent. DueRuns takes a snapshot of what kDue selects, and the same vector then goes
// to AcknowledgeRuns or RefuseRuns, which find the rows again by run id. Since an acknowledged end
// is stored by name, a run sent before it ended falls due again once its ended column differs.
constexpr const char* kRefused = "refused";

// A run of the outbox: not refused, and its start, its end or one of its
// letters not yet acknowledged (?9 is kRefused).
constexpr const char* kDue =
    "(acked IS NULL OR (acked <> ?9 AND (acked <> ended OR EXISTS (SELECT 1 FROM letters"
    " WHERE letters.run = runs.id AND letters.acked = 0))))";

}  // namespace

// The plain read comes first, so a record that already has an id opens no transaction. Without
// one, the read is repeated inside the transaction, because another program may have inserted an
// id between the two.
std::string OutboxDeviceId(ProgressDb& db) {
  sqlite3* handle = db.handle();
  {
    Statement select(handle, "SELECT id FROM device LIMIT 1");
    if (select.Step()) return select.Bytes(0);
  }
  Transaction transaction(handle);
  Statement select(handle, "SELECT id FROM device LIMIT 1");
  if (select.Step()) return select.Bytes(0);  // made by another program meanwhile
  const std::string id = RandomDeviceId();
  Statement insert(handle, "INSERT INTO device (id) VALUES (?1)");
  insert.Bind(1, id).Run();
  transaction.Commit();
  return id;
}

std::vector<OutboxRun> DueRuns(ProgressDb& db, const std::string& class_link, int limit) {
  sqlite3* handle = db.handle();
  // One read transaction, so that heads and letters agree.
  Execute(handle, "BEGIN");
  // Ends the read on a throw as well as on return. Declared before the statements, it is destroyed
  // after them, so COMMIT runs once they are gone. The result is ignored because a destructor must
  // not throw, as Execute could.
  struct EndRead {
    sqlite3* db;
    ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
  } end_read{handle};
  // The letters are read by a second query so that LIMIT counts runs: a joined query would count a
  // run with five due letters five times.
  Statement heads(handle,
                  std::string("SELECT id, uuid, name, started_utc, front_end, version, ended"
                              " FROM runs WHERE class = ?1 AND ") +
                      kDue + " ORDER BY id LIMIT ?2");
  // kDue's parameter is number 9 so that it stays clear of the low numbers of whichever query it
  // is put into.
  heads.Bind(1, class_link)
      .Bind(2, static_cast<std::int64_t>(limit))
      .Bind(9, std::string(kRefused));
  std::vector<OutboxRun> due;
  while (heads.Step()) {
    OutboxRun out;
    out.run.id = heads.Int(0);
    out.uuid = heads.Bytes(1);
    out.run.name = heads.Bytes(2);
    out.run.started_utc = heads.Int(3);
    out.run.front_end = heads.Bytes(4);
    out.run.version = heads.Bytes(5);
    out.run.end = RunEndFromName(heads.Bytes(6)).value_or(RunEnd::kUnknown);
    due.push_back(std::move(out));
  }
  Statement letters(handle,
                    "SELECT letter, wrong, put_aside, seconds FROM letters"
                    " WHERE run = ?1 AND acked = 0 ORDER BY letter");
  for (OutboxRun& out : due) {
    letters.Bind(1, out.run.id);
    while (letters.Step()) {
      LetterRecord letter;
      letter.letter = static_cast<int>(letters.Int(0));
      letter.misses = static_cast<int>(letters.Int(1));
      letter.put_aside = letters.Int(2) != 0;
      // A NULL time leaves seconds as LetterRecord sets it up, so that it is not taken for a time
      // of 0.
      if (!letters.IsNull(3)) letter.seconds = letters.Real(3);
      out.run.letters.push_back(letter);
    }
    // SQLite refuses new bindings on a statement that was stepped and not reset, so the next run's
    // id needs this.
    letters.Reset();
  }
  return due;
}

// The WHERE clause acts before the grouping, so min(id) is a class's oldest due run, not its
// oldest run. Due runs 3 of class B, 5 of A and 7 of B give B, then A.
std::vector<std::string> DueClasses(ProgressDb& db) {
  Statement select(db.handle(), std::string("SELECT class FROM runs WHERE class IS NOT NULL AND ") +
                                    kDue + " GROUP BY class ORDER BY min(id)");
  select.Bind(9, std::string(kRefused));
  std::vector<std::string> classes;
  while (select.Step()) classes.push_back(select.Bytes(0));
  return classes;
}

void AcknowledgeRuns(ProgressDb& db, const std::vector<OutboxRun>& sent) {
  sqlite3* handle = db.handle();
  Transaction transaction(handle);
  // IS NOT also holds for NULL, where <> would yield NULL and skip a run's first acknowledgement.
  // A run already refused keeps that mark.
  Statement run(handle, "UPDATE runs SET acked = ?2 WHERE id = ?1 AND acked IS NOT ?3");
  // A letter rewritten since it was read (its row replaced) keeps its mark
  // only if it is still the one sent.
  Statement letter(handle,
                   "UPDATE letters SET acked = 1 WHERE run = ?1 AND letter = ?2 AND wrong = ?3");
  for (const OutboxRun& out : sent) {
    // The end stored is the one that was sent, not the row's present one, so an end written in
    // between still differs from acked and is sent later.
    run.Bind(1, out.run.id).Bind(2, std::string(RunEndName(out.run.end)));
    run.Bind(3, std::string(kRefused)).Run();
    for (const LetterRecord& answered : out.run.letters) {
      letter.Bind(1, out.run.id).Bind(2, answered.letter).Bind(3, answered.misses).Run();
    }
  }
  transaction.Commit();
}

// Letters keep their own marks: kDue rules out a refused run before it looks at them, so
// unacknowledged ones do not bring it back.
void RefuseRuns(ProgressDb& db, const std::vector<OutboxRun>& sent) {
  sqlite3* handle = db.handle();
  Transaction transaction(handle);
  Statement run(handle, "UPDATE runs SET acked = ?2 WHERE id = ?1");
  for (const OutboxRun& out : sent) run.Bind(1, out.run.id).Bind(2, std::string(kRefused)).Run();
  transaction.Commit();
}

}  // namespace letrdril
