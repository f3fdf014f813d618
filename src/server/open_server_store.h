// Chooses and opens the server's store from its options: a PostgreSQL URL
// (given, or read from --database-file) opens the PostgreSQL store with a
// pool of connections; anything else is an SQLite file.
#pragma once

#include <memory>
#include <string>

#include "server/server_options.h"
#include "server/server_store.h"

namespace letrdril::server {

bool IsPostgresUrl(const std::string& database);

// Throws with a message for the log (never holding the URL's password)
// when the store cannot be opened.
std::unique_ptr<ServerStore> OpenServerStore(const ServerOptions& options,
                                             const std::string& state_dir);

}  // namespace letrdril::server
