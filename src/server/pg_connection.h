// A small RAII wrapper over libpq: one connection, statements run with
// bound parameters only (never values in the SQL text), results freed on
// scope exit. Errors say what the server said, never the connection string.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace letrdril::server {

class PgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One parameter: text, or bytes sent in binary (a bytea), or NULL.
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;

  PgParam() = default;  // NULL
  PgParam(std::string_view text) : value(std::string(text)) {}
  PgParam(const std::string& text) : value(text) {}
  PgParam(const char* text) : value(std::string(text)) {}
  PgParam(std::int64_t number) : value(std::to_string(number)) {}
  PgParam(int number) : value(std::to_string(number)) {}
  PgParam(std::optional<double> number);
  static PgParam Bytes(std::string_view bytes);
};

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, PQclear) {}
  int Rows() const { return PQntuples(result_.get()); }
  // Rows an INSERT, UPDATE or DELETE changed.
  int Changed() const;
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string String(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  double Real(int row, int column) const;
  std::string Bytes(int row, int column) const;  // a bytea column

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

class PgConnection {
 public:
  // Connects; throws PgError with libpq's reason when it cannot.
  explicit PgConnection(const std::string& conninfo);
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult Run(std::string_view sql, const std::vector<PgParam>& params = {});
  // Without parameters, several statements at once (the schema).
  void Execute(const std::string& sql);

  // Without parameters or errors (a rollback in a destructor).
  void ExecuteQuietly(const char* sql) noexcept { PQclear(PQexec(connection_.get(), sql)); }

  // False once the link to the server is lost.
  bool Ok() const { return PQstatus(connection_.get()) == CONNECTION_OK; }
  // Tries to connect again; true when it did.
  bool Reset();

 private:
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection_;
};

// One transaction on a connection: rolled back unless committed.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection) : connection_(connection) {
    connection_.Execute("BEGIN");
  }
  ~PgTransaction();
  void Commit() {
    connection_.Execute("COMMIT");
    committed_ = true;
  }

 private:
  PgConnection& connection_;
  bool committed_ = false;
};

}  // namespace letrdril::server
