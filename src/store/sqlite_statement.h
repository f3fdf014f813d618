// The common SQLite helpers (common/sqlite_statement.h) with the progress
// record's meanings on top: a damaged page or row, a file that is not
// SQLite's, and a lock held past the busy timeout, each a StoreError of its
// own; and a NOT NULL column found NULL is damage too.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/sqlite_statement.h"
#include "store/progress_db.h"

namespace letrdril {

// What a damaged page or row, or a file that is not SQLite's, is called.
inline constexpr const char* kDamaged = "damaged (left as it is)";
inline constexpr const char* kNotOurs = "not a progress file (left as it is)";

using sqlite::IsLock;

// A damaged page met, and a lock held past the busy timeout, are told apart.
inline void ThrowStoreError(int code, const std::string& message) {
  if ((code & 0xff) == SQLITE_CORRUPT) throw StoreError(kDamaged);
  if ((code & 0xff) == SQLITE_NOTADB) throw StoreError(kNotOurs);
  throw StoreError(message, IsLock(code));
}

class Statement : public sqlite::Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : sqlite::Statement(db, sql, ThrowStoreError) {}
  // A column the schema keeps NOT NULL: NULL there is damage.
  void NeedValue(int column) const {
    if (IsNull(column)) throw StoreError(kDamaged);
  }
};

class Transaction : public sqlite::Transaction {
 public:
  explicit Transaction(sqlite3* db) : sqlite::Transaction(db, ThrowStoreError) {}
};

inline void Execute(sqlite3* db, const char* sql) {
  sqlite::Execute(db, sql, ThrowStoreError);
}

inline std::int64_t Pragma(sqlite3* db, const char* sql) {
  return sqlite::Pragma(db, sql, ThrowStoreError);
}

}  // namespace letrdril
