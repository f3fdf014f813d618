// The options' table and parser.
#include "server/server_options.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace letrdril::server {
namespace {

// Writes `port` only on success. stoi stops at the first character that is not a digit, so the
// whole text must have been used: "8443x" uses 4 of 5 characters and is refused. Empty or
// overflowing text throws and is refused too.
bool ParsePort(const std::string& text, int& port, int low) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size() || value < low || value > 65535) return false;
    port = value;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The same checks as ParsePort with a caller's upper bound. The range test comes before the cast,
// so a long that does not fit an int is refused and not cut.
bool ParseCount(const std::string& text, int& count, int low, int high) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < low || value > high) return false;
    count = static_cast<int>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// One row serves three readers: the environment pass and the command line in ParseServerOptions,
// and the text of ServerHelp. `set` stores the value and returns false to refuse it.
struct Option {
  const char* name;   // --name
  const char* env;    // its environment variable, or null
  const char* value;  // the value's name in --help, or null for a flag
  const char* help;
  std::function<bool(ServerOptions&, const std::string&)> set;
};

// Built on the first call and shared afterwards. The order of the rows is the order of the lines
// in --help.
const std::vector<Option>& Options() {
  static const std::vector<Option> kOptions = {
      {"address", "LETRDRIL_SERVER_ADDRESS", "ADDRESS", "listen on this address (0.0.0.0)",
       [](ServerOptions& o, const std::string& v) {
         // Stored before it is judged, which does no harm: when a setter returns false,
         // ParseServerOptions gives back no options at all.
         o.address = v;
         return !v.empty();
       }},
      {"port", "LETRDRIL_SERVER_PORT", "PORT", "the HTTPS port (8443; 0: any free port)",
       [](ServerOptions& o, const std::string& v) { return ParsePort(v, o.port, 0); }},
      {"http-port", "LETRDRIL_SERVER_HTTP_PORT", "PORT",
       "also listen for plain http here, only to redirect to HTTPS",
       [](ServerOptions& o, const std::string& v) {
         // Parsed into a local first, so the option stays unset unless the text is good. A 0
         // counts as set and asks for any free port, while unset means no plain http.
         int port = 0;
         if (!ParsePort(v, port, 0)) return false;
         o.http_port = port;
         return true;
       }},
      {"state", "LETRDRIL_SERVER_STATE", "DIR",
       "the state folder ($XDG_STATE_HOME/letrdril-server)",
       [](ServerOptions& o, const std::string& v) {
         o.state_dir = v;
         return !v.empty();
       }},
      {"certificate", "LETRDRIL_SERVER_CERTIFICATE", "FILE",
       "the TLS certificate, PEM (made self-signed in the state folder when not given)",
       [](ServerOptions& o, const std::string& v) {
         o.certificate = v;
         return !v.empty();
       }},
      {"key", "LETRDRIL_SERVER_KEY", "FILE", "the certificate's private key, PEM",
       [](ServerOptions& o, const std::string& v) {
         o.key = v;
         return !v.empty();
       }},
      {"database", "LETRDRIL_SERVER_DATABASE", "FILE|URL",
       "the SQLite database (server.sqlite in the state folder), or a PostgreSQL one: "
       "postgresql://USER@HOST[:PORT]/NAME (a password is better kept in --database-file)",
       [](ServerOptions& o, const std::string& v) {
         o.database = v;
         return !v.empty();
       }},
      {"database-file", "LETRDRIL_SERVER_DATABASE_FILE", "FILE",
       "read the PostgreSQL URL, password and all, from the file's first line",
       [](ServerOptions& o, const std::string& v) {
         o.database_file = v;
         return !v.empty();
       }},
      {"database-connections", "LETRDRIL_SERVER_DATABASE_CONNECTIONS", "N",
       "connections to PostgreSQL this server keeps open (8)",
       [](ServerOptions& o, const std::string& v) {
         return ParseCount(v, o.database_connections, 1, 1000);
       }},
      {"page", "LETRDRIL_SERVER_PAGE", "DIR", "the drill's page files (the installed ones)",
       [](ServerOptions& o, const std::string& v) {
         o.page_dir = v;
         return !v.empty();
       }},
      {"public-host", "LETRDRIL_SERVER_PUBLIC_HOST", "HOST[:PORT]",
       "the name class links carry (the one the teacher's browser used)",
       [](ServerOptions& o, const std::string& v) {
         o.public_host = v;
         return !v.empty();
       }},
      {"keep-days", "LETRDRIL_SERVER_KEEP_DAYS", "N", "delete runs received more than N days ago",
       [](ServerOptions& o, const std::string& v) {
         // The lower bound of 1 keeps out 0, which would have the sweep delete everything received
         // before the present second.
         int days = 0;
         if (!ParseCount(v, days, 1, 36500)) return false;
         o.keep_days = days;
         return true;
       }},
      {"threads", "LETRDRIL_SERVER_THREADS", "N", "network threads (4)",
       [](ServerOptions& o, const std::string& v) { return ParseCount(v, o.threads, 1, 256); }},
      {"request-timeout", "LETRDRIL_SERVER_REQUEST_TIMEOUT", "SECONDS",
       "time a client has to send a whole request, idle time included (15)",
       [](ServerOptions& o, const std::string& v) {
         return ParseCount(v, o.request_timeout_seconds, 1, 3600);
       }},
      {"max-connections", "LETRDRIL_SERVER_MAX_CONNECTIONS", "N",
       "open connections at most; more are closed at once (20000)",
       [](ServerOptions& o, const std::string& v) {
         return ParseCount(v, o.max_connections, 1, 1000000);
       }},
      {"add-teacher", nullptr, "NAME",
       "add a teacher (or set a new password), reading the password from the terminal "
       "(twice) or standard input, then exit",
       [](ServerOptions& o, const std::string& v) {
         // No environment variable is tied to this row, so a variable left in a service's settings
         // cannot turn a start of the server into this one-off task.
         o.add_teacher = v;
         return !v.empty();
       }},
      {"store-nothing", nullptr, nullptr,
       "answer devices' posts without storing them (for measuring only)",
       [](ServerOptions& o, const std::string&) {
         // A flag's setter ignores its text: the parser has already refused a value given to a
         // flag and passes an empty string.
         o.store_nothing = true;
         return true;
       }},
      {"help", nullptr, nullptr, "print this help and exit",
       [](ServerOptions& o, const std::string&) {
         o.help = true;
         return true;
       }},
      {"version", nullptr, nullptr, "print the version and exit",
       [](ServerOptions& o, const std::string&) {
         o.version = true;
         return true;
       }},
  };
  return kOptions;
}

}  // namespace

// Tries the service manager's folder first, then the user's state folder, then the usual place
// under the home folder. It only makes up the path; main has the folder created.
std::string DefaultStateDir() {
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && *systemd) {
    std::string dir = systemd;
    // systemd separates several folders with colons, and the first is taken:
    // "/var/lib/a:/var/lib/b" gives "/var/lib/a". Without a colon find returns npos and the whole
    // text is kept.
    return dir.substr(0, dir.find(':'));
  }
  // A relative path is passed over as if the variable were unset, as the XDG base directory rules
  // ask.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    return std::string(xdg) + "/letrdril-server";
  }
  const char* home = std::getenv("HOME");
  // Without a HOME the path starts at the working folder.
  return std::string(home && *home ? home : ".") + "/.local/state/letrdril-server";
}

// Reads the environment first and the arguments second, so the command line wins where both set an
// option. Whenever the result is empty, `error` holds the reason for the user.
std::optional<ServerOptions> ParseServerOptions(int argc, char** argv, std::string& error) {
  ServerOptions options;
  for (const Option& option : Options()) {
    if (!option.env) continue;
    const char* value = std::getenv(option.env);
    // A variable set to the empty string counts as not set, so the setters are not asked to judge
    // it.
    if (value && *value && !option.set(options, value)) {
      error = std::string(option.env) + ": not a valid value: " + value;
      return std::nullopt;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (!argument.starts_with("--")) {
      error = "unexpected argument: " + argument;
      return std::nullopt;
    }
    std::string name = argument.substr(2);
    std::optional<std::string> value;
    // Split at the first equals sign, so a value may hold more of them: "--database=x?a=b" gives
    // the name "database" and the value "x?a=b". "--port=" gives an empty value, not a missing
    // one, and the setter then refuses it.
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const Option* found = nullptr;
    for (const Option& option : Options()) {
      // The whole name must match; shortened forms such as --cert are unknown options.
      if (name == option.name) found = &option;
    }
    if (!found) {
      error = "unknown option: --" + name;
      return std::nullopt;
    }
    if (found->value && !value) {
      if (i + 1 >= argc) {
        error = "--" + name + " needs " + found->value;
        return std::nullopt;
      }
      // Takes the next argument as it stands, even one that begins with two dashes, and moves `i`
      // past it so that the loop does not read it as an option.
      value = argv[++i];
    }
    if (!found->value && value) {
      error = "--" + name + " takes no value";
      return std::nullopt;
    }
    // An option given twice is simply set twice, so the last one counts.
    if (!found->set(options, value.value_or(""))) {
      error = "--" + name + ": not a valid value: " + value.value_or("");
      return std::nullopt;
    }
  }
  return options;
}

std::string ServerHelp() {
  std::string help =
      "Usage: letrdril-server [OPTION]...\n"
      "Serves the letrdril drill to a class's devices over HTTPS, keeps the runs they send,\n"
      "and shows them on the teacher's page at https://HOST:PORT/teacher.\n\n";
  for (const Option& option : Options()) {
    std::string left =
        std::string("  --") + option.name + (option.value ? std::string(" ") + option.value : "");
    // Pads the left column so that the descriptions line up: "  --port PORT" has 13 characters and
    // gets 15 spaces. Text of 28 characters or more would be left whole and push its description
    // to the right.
    if (left.size() < 28) left.resize(28, ' ');
    help +=
        left + " " + option.help + (option.env ? std::string(" [") + option.env + "]" : "") + "\n";
  }
  return help;
}

}  // namespace letrdril::server
