// SQLite's prepared statements, wrapped.
#include "server/sqlite_statement.h"

namespace letrdril::server {

// Wraps one prepared statement from compiling to finalizing and turns SQLite's error codes into
// exceptions that carry the connection's own message. A caller binds values (parameters count from
// 1), then either steps through the rows and reads columns (which count from 0), or calls Run when
// only the effect matters. The cache keeps statements by their SQL text and hands each one out
// reset, ready for new values.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int code =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  // A throw here skips the destructor, yet nothing leaks: SQLite leaves the handle null when
  // compiling fails.
  if (code != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db));
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

void Statement::Check(int code) const {
  if (code != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db_));
}

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  Check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::Bind(int index, std::optional<double> value) {
  Check(value ? sqlite3_bind_double(statement_, index, *value)
              : sqlite3_bind_null(statement_, index));
  return *this;
}

bool Statement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  throw SqliteError(sqlite3_errmsg(db_));
}

int Statement::Run() {
  while (Step()) {
  }
  // The count belongs to the connection's latest INSERT, UPDATE or DELETE, so it means nothing
  // after a SELECT.
  const int changes = sqlite3_changes(db_);
  Reset();
  return changes;
}

void Statement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string Statement::String(int column) const {
  // The pointer is fetched before the size, the order SQLite advises; NULL and a zero-length blob
  // both give a null pointer, hence an empty string.
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

Statement& StatementCache::operator()(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
  }
  // A run that threw never reached its own Reset, so old state is cleared here.
  found->second->Reset();
  return *found->second;
}

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw SqliteError(why);
  }
}

}  // namespace letrdril::server
