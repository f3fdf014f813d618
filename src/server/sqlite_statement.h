// A small RAII wrapper over SQLite's prepared statements: every value goes
// in through a bound parameter, never into the SQL text.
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

// Statements prepared once and kept for the connection's life, for the SQL
// that runs thousands of times a second: parsing it anew each time costs more
// than running it.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  // The statement of `sql`, reset and with no values bound. Reset it again
  // after reading its rows (Run() does), so that it holds no snapshot.
  Statement& operator()(std::string_view sql);

 private:
  sqlite3* db_;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

// Runs SQL without parameters (the schema, pragmas, transactions).
void Execute(sqlite3* db, const char* sql);

}  // namespace letrdril::server
