// The store's choice and opening.
#include "server/open_server_store.h"

#include <fstream>
#include <stdexcept>

#include "server/postgres_server_store.h"
#include "server/sqlite_server_store.h"

namespace letrdril::server {
namespace {

// Turns the server's options into one open store. A database file, when named, is read for its
// first line, which must be a PostgreSQL URL once trailing spaces and carriage returns are gone.
// Without one, the database option itself decides: a PostgreSQL URL opens that store and other
// text is an SQLite path. The error for a line that is no URL names only the path, since the line
// may hold a password.
std::string ReadDatabaseFile(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) throw std::runtime_error("cannot read " + path);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (!IsPostgresUrl(line)) {
    throw std::runtime_error(path + " does not hold a postgresql:// URL on its first line");
  }
  return line;
}

}  // namespace

bool IsPostgresUrl(const std::string& database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::unique_ptr<ServerStore> OpenServerStore(const ServerOptions& options,
                                             const std::string& state_dir) {
  if (!options.database_file.empty() && !options.database.empty()) {
    throw std::runtime_error("--database and --database-file go one at a time");
  }
  if (!options.database_file.empty() || IsPostgresUrl(options.database)) {
    const std::string url =
        options.database_file.empty() ? options.database : ReadDatabaseFile(options.database_file);
    return std::make_unique<PostgresServerStore>(url, options.database_connections);
  }
  return std::make_unique<SqliteServerStore>(options.database.empty() ? state_dir + "/server.sqlite"
                                                                      : options.database);
}

}  // namespace letrdril::server
