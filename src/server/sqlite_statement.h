// A small RAII wrapper over SQLite's prepared statements: every value goes
// in through a bound parameter, never into the SQL text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace letrdril::server {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);  // as TEXT
  Statement& BindBlob(int index, std::string_view bytes);
  Statement& Bind(int index, std::optional<double> value);  // NULL when none

  // True while a row is there; false once done.
  bool Step();
  // Runs it to the end; the rows it changed.
  int Run();
  void Reset();

  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  double Real(int column) const { return sqlite3_column_double(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string String(int column) const;

 private:
  void Check(int code) const;
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Runs SQL without parameters (the schema, pragmas, transactions).
void Execute(sqlite3* db, const char* sql);

}  // namespace letrdril::server
