// libpq's connection, parameters and results.
#include "server/pg_connection.h"

#include <cstdio>

namespace letrdril::server {
namespace {

// Sends statements through libpq and turns its failures into PgError. Run and Execute both pass
// their result to Check before anything reads it; Run then hands it to a PgResult, which frees it,
// while Execute frees it at once. Values come back as text, and the getters convert them.
std::string Message(PGconn* connection) {
  std::string text = connection ? PQerrorMessage(connection) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// On failure the result is freed here, as no PgResult owns it yet, and its message is copied out
// first because PQclear frees that too. A null result counts as a fatal error in PQresultStatus,
// and the reason then comes from the connection.
void Check(PGconn* connection, PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  std::string why = result ? PQresultErrorMessage(result) : "";
  if (why.empty()) why = Message(connection);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  PQclear(result);
  throw PgError("PostgreSQL: " + why);
}

}  // namespace

PgParam::PgParam(std::optional<double> number) {
  if (!number) return;
  char text[32];
  // Seventeen significant digits bring a double back exactly: 0.1 is sent as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", *number);
  value = text;
}

PgParam PgParam::Bytes(std::string_view bytes) {
  PgParam param(bytes);
  param.binary = true;
  return param;
}

int PgResult::Changed() const {
  const char* count = PQcmdTuples(result_.get());
  // libpq gives an empty string for statements that count no rows, which std::stoi would throw on.
  return count && *count ? std::stoi(count) : 0;
}

std::string PgResult::String(int row, int column) const {
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

// NULL reads as 0, so a caller that must tell the two apart asks IsNull first.
std::int64_t PgResult::Int(int row, int column) const {
  return IsNull(row, column) ? 0 : std::stoll(PQgetvalue(result_.get(), row, column));
}

double PgResult::Real(int row, int column) const {
  return IsNull(row, column) ? 0.0 : std::stod(PQgetvalue(result_.get(), row, column));
}

// Results come in text form, so a bytea arrives escaped: \x4142 becomes the two bytes "AB". The
// length is taken from libpq because the bytes may hold zeros. A NULL column gives an empty
// string.
std::string PgResult::Bytes(int row, int column) const {
  std::size_t length = 0;
  unsigned char* bytes = PQunescapeBytea(
      reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)), &length);
  if (!bytes) throw PgError("PostgreSQL: a bytea value cannot be read");
  std::string value(reinterpret_cast<const char*>(bytes), length);
  PQfreemem(bytes);
  return value;
}

PgConnection::PgConnection(const std::string& conninfo) : connection_(nullptr, PQfinish) {
  // Defaults first, so that the string's own settings win: a host that does
  // not answer is given up after 10 s rather than the network's minutes.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"10", "letrdril-server", conninfo.c_str(), nullptr};
  connection_.reset(PQconnectdbParams(keywords, values, /*expand_dbname=*/1));
  if (!Ok()) throw PgError("cannot connect to PostgreSQL: " + Message(connection_.get()));
  // Notices (an index that already exists...) are not the log's business.
  PQsetNoticeProcessor(
      connection_.get(), [](void*, const char*) {}, nullptr);
}

PgResult PgConnection::Run(std::string_view sql, const std::vector<PgParam>& params) {
  // The pointers gathered here lead into `params`, which outlives the call. A null pointer is how
  // libpq is told NULL; an empty string keeps a real pointer.
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const PgParam& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  // A string_view need not end in a zero byte, which libpq requires of the SQL.
  const std::string text(sql);
  PGresult* result =
      PQexecParams(connection_.get(), text.c_str(), static_cast<int>(params.size()), nullptr,
                   values.data(), lengths.data(), formats.data(), /*resultFormat=*/0);
  Check(connection_.get(), result);
  return PgResult(result);
}

void PgConnection::Execute(const std::string& sql) {
  PGresult* result = PQexec(connection_.get(), sql.c_str());
  Check(connection_.get(), result);
  PQclear(result);
}

bool PgConnection::Reset() {
  PQreset(connection_.get());
  return Ok();
}

PgTransaction::~PgTransaction() {
  // A COMMIT that threw leaves committed_ false, so it is followed by a rollback too. On a lost
  // link nothing is sent: the server drops the open transaction with its session.
  if (!committed_ && connection_.Ok()) connection_.ExecuteQuietly("ROLLBACK");
}

}  // namespace letrdril::server
