// Small helpers over SQLite's C interface for the progress record's code:
// one prepared statement with its values bound by position, a statement run
// for its effect, a one-value pragma, and a write transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/progress_db.h"

namespace letrdril {

// What a damaged page or row, or a file that is not SQLite's, is called.
inline constexpr const char* kDamaged = "damaged (left as it is)";
inline constexpr const char* kNotOurs = "not a progress file (left as it is)";

// Another connection holds the lock (past the busy timeout).
inline bool IsLock(int code) {
  return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// One prepared statement; values bound by position from 1.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int code =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) Check(code);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& Bind(int index, const std::string& text, bool blob = false) {
    Check(blob ? sqlite3_bind_blob(statement_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindNull(int index) {
    Check(sqlite3_bind_null(statement_, index));
    return *this;
  }
  Statement& Bind(int index, std::optional<double> value) {
    Check(value ? sqlite3_bind_double(statement_, index, *value)
                : sqlite3_bind_null(statement_, index));
    return *this;
  }
  // True while a row is there to read.
  bool Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    Check(code);
    return false;
  }
  // Ready to run again, with new values.
  void Reset() { sqlite3_reset(statement_); }
  // Runs to the end, then resets, ready for new values.
  void Run() {
    while (Step()) {
    }
    sqlite3_reset(statement_);
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
  double Real(int column) { return sqlite3_column_double(statement_, column); }
  bool IsNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  // A column the schema keeps NOT NULL: NULL there is damage.
  void NeedValue(int column) {
    if (IsNull(column)) throw StoreError(kDamaged);
  }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : "";
  }

 private:
  // A damaged page met, and a lock held past the busy timeout, are told apart.
  void Check(int code) {
    if (code == SQLITE_OK) return;
    if ((code & 0xff) == SQLITE_CORRUPT) throw StoreError(kDamaged);
    if ((code & 0xff) == SQLITE_NOTADB) throw StoreError(kNotOurs);
    throw StoreError(sqlite3_errmsg(db_), IsLock(code));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

inline void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw StoreError(why, IsLock(code));
  }
}

inline std::int64_t Pragma(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  return statement.Step() ? statement.Int(0) : 0;
}

// BEGIN IMMEDIATE takes the write lock first, so two programs writing at once
// wait for each other (the busy timeout) instead of failing at commit.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { Execute(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Execute(db_, "COMMIT");
    committed_ = true;
  }

 private:
  sqlite3* db_;
  bool committed_ = false;
};

}  // namespace letrdril
