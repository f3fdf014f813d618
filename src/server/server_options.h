// letrdril-server's command line: each option, its environment variable and
// its default, in one table that the parser and --help both read.
#pragma once

#include <optional>
#include <string>

namespace letrdril::server {

struct ServerOptions {
  std::string address = "0.0.0.0";
  int port = 8443;
  std::optional<int> http_port;  // plain http, redirects only
  std::string state_dir;         // default: see DefaultStateDir
  std::string certificate;       // default: STATE/certificate.pem (made when missing)
  std::string key;               // default: STATE/key.pem
  std::string database;          // default: STATE/server.sqlite; or postgresql://...
  std::string database_file;     // holds the PostgreSQL URL instead
  int database_connections = 8;
  std::string page_dir;  // default: the installed page
  std::string public_host;
  std::optional<int> keep_days;
  int threads = 4;
  int request_timeout_seconds = 15;
  int max_connections = 20000;
  std::optional<std::string> add_teacher;
  bool store_nothing = false;
  bool help = false;
  bool version = false;
};

// The options from the environment, then the command line; on a mistake, a
// message for standard error and nullopt.
std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string& error);
std::string ServerHelp();

// $STATE_DIRECTORY (systemd's), else $XDG_STATE_HOME/letrdril-server, else
// ~/.local/state/letrdril-server.
std::string DefaultStateDir();

}  // namespace letrdril::server
