// Small helpers over SQLite's C interface, for the drill's progress record
// and the class server's store alike: one prepared statement with its values
// bound by position (never put into the SQL text), statements kept prepared
// for SQL that runs many times, SQL run for its effect, a one-value pragma,
// and a write transaction. Header only: the page's build has no SQLite.
//
// A failure throws sqlite::Error with SQLite's code, or whatever the Failure
// given instead throws (the progress record names damage and a lock its own
// way: store/sqlite_statement.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace letrdril::sqlite {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& why, int code = SQLITE_ERROR)
      : std::runtime_error(why), code_(code) {}
  int code() const { return code_; }  // SQLite's (extended) result code

 private:
  int code_;
};

// Throws for a call that failed with `code` and SQLite's `message`.
using Failure = void (*)(int code, const std::string& message);

inline void ThrowError(int code, const std::string& message) {
  throw Error(message, code);
}

// Another connection holds the lock (past the busy timeout).
inline bool IsLock(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// One prepared statement; values bound by position from 1.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql, Failure fail = ThrowError) : db_(db), fail_(fail) {
    Check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr));
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& Bind(int index, std::string_view text) {  // as TEXT
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int index, std::string_view bytes) {
    Check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindNull(int index) {
    Check(sqlite3_bind_null(statement_, index));
    return *this;
  }
  Statement& Bind(int index, std::optional<double> value) {  // NULL when none
    Check(value ? sqlite3_bind_double(statement_, index, *value)
                : sqlite3_bind_null(statement_, index));
    return *this;
  }

  // True while a row is there to read; false once done.
  bool Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    Check(code);
    return false;
  }
  // Runs it to the end, then resets it, ready for new values; the rows it
  // changed.
  int Run() {
    while (Step()) {
    }
    const int changes = sqlite3_changes(db_);
    sqlite3_reset(statement_);
    return changes;
  }
  // Ready to run again; the values bound stay.
  void Reset() { sqlite3_reset(statement_); }
  void ClearBindings() { sqlite3_clear_bindings(statement_); }

  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  double Real(int column) const { return sqlite3_column_double(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string Bytes(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "";
  }

 protected:
  void Check(int code) const {
    if (code == SQLITE_OK) return;
    fail_(code, sqlite3_errmsg(db_));
    throw Error(sqlite3_errmsg(db_), code);  // for a Failure that returned
  }

 private:
  sqlite3* db_;
  Failure fail_;
  sqlite3_stmt* statement_ = nullptr;
};

// Statements prepared once and kept for the connection's life, for the SQL
// that runs thousands of times a second: parsing it anew each time costs more
// than running it.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db, Failure fail = ThrowError) : db_(db), fail_(fail) {}
  // The statement of `sql`, reset and with no values bound. Reset it again
  // after reading its rows (Run() does), so that it holds no snapshot.
  Statement& operator()(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      found =
          statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql, fail_)).first;
    }
    found->second->Reset();
    found->second->ClearBindings();
    return *found->second;
  }

 private:
  sqlite3* db_;
  Failure fail_;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

// Runs SQL without parameters (the schema, pragmas, transactions).
inline void Execute(sqlite3* db, const char* sql, Failure fail = ThrowError) {
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    fail(code, why);
    throw Error(why, code);
  }
}

// The first value of the first row (a pragma's, a count), or 0 when none.
inline std::int64_t Pragma(sqlite3* db, const char* sql, Failure fail = ThrowError) {
  Statement statement(db, sql, fail);
  return statement.Step() ? statement.Int(0) : 0;
}

// BEGIN IMMEDIATE takes the write lock first, so two writers at once wait
// for each other (the busy timeout) instead of failing at commit. Rolled
// back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db, Failure fail = ThrowError) : db_(db), fail_(fail) {
    Execute(db_, "BEGIN IMMEDIATE", fail_);
  }
  ~Transaction() {
    if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Execute(db_, "COMMIT", fail_);
    committed_ = true;
  }

 private:
  sqlite3* db_;
  Failure fail_;
  bool committed_ = false;
};

}  // namespace letrdril::sqlite
