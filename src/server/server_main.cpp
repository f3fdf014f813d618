// letrdril-server: the class server. Sets up the state folder, the store,
// the certificate and the page's files, then serves until SIGINT or SIGTERM.
// With --add-teacher it only adds a teacher and exits.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "server/certificate.h"
#include "server/https_server.h"
#include "server/open_server_store.h"
#include "server/page_files.h"
#include "server/server_options.h"
#include "server/server_routes.h"
#include "server/store_writer.h"
#include "server/teacher_auth.h"
#include "server/watched_store.h"

namespace {

using namespace letrdril::server;
namespace asio = boost::asio;

constexpr std::size_t kMinPassword = 8;
// Posts waiting for the store at most; more get a 503 at once.
constexpr std::size_t kMaxWaitingPosts = 50000;

// The installed page: beside the program, whatever the prefix it went to.
std::string InstalledPageDir() {
  // The link names the running binary however it was started. With the error_code form a failed
  // read gives an empty path instead of an exception, and the result is then relative to the
  // working folder.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / LETRDRIL_PAGE_FROM_PROGRAM).lexically_normal().string();
}

std::int64_t NowUtc() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The folder and its parents; the folder itself 0700 (children's names).
void MakeStateDir(const std::string& dir) {
  // The parents get ordinary permissions under the umask. The last folder is made apart, by mkdir,
  // so that it is private from the moment it exists.
  std::filesystem::create_directories(std::filesystem::path(dir).parent_path());
  // An existing entry is accepted here; the stat below decides whether it is a folder.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + dir);
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw std::runtime_error(dir + " is not a folder");
  }
  // Tightens a folder that was there before: 0755 & 077 is 055, so it becomes 0700. One with no
  // group or other bits is left as it is.
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot make " + dir + " private (0700)");
  }
}

std::string ReadLine(bool hidden) {
  termios saved{};
  // tcgetattr fails when standard input is not a terminal; the line is then read with no settings
  // touched.
  const bool terminal = hidden && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  // The outcome is kept instead of thrown at once, so that the echo comes back on even when the
  // input ends without a line.
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // With the echo off the user's Enter did not move the cursor, so the line is ended here.
    std::fputs("\n", stderr);
  }
  if (!got) throw std::runtime_error("no password given");
  // A password piped from a file with CRLF line ends would otherwise carry the carriage return
  // into the hash.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Returns the program's exit status. A person at a terminal types the password twice, since it is
// not shown; piped input is read once. The store is changed only after the checks have passed.
int AddTeacher(ServerStore& store, const std::string& name) {
  std::string password;
  if (::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "Password for %s: ", name.c_str());
    password = ReadLine(true);
    std::fprintf(stderr, "The same again: ");
    if (ReadLine(true) != password) {
      std::fprintf(stderr, "letrdril-server: the two passwords differ; nothing changed\n");
      return 1;
    }
  } else {
    password = ReadLine(false);
  }
  if (password.size() < kMinPassword) {
    std::fprintf(stderr, "letrdril-server: a password has at least %zu characters\n", kMinPassword);
    return 1;
  }
  store.SetTeacher(name, HashPassword(password));
  std::fprintf(stderr, "letrdril-server: teacher %s can log in at /teacher\n", name.c_str());
  return 0;
}

// The names a self-signed certificate is made for. A host called "school" gives school,
// school.local, localhost and the two loopback addresses.
std::vector<std::string> MachineNames() {
  std::vector<std::string> names;
  char host[256] = {};
  // One byte less than the buffer is offered, so the zero at its end survives even a host name
  // that was cut short.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0]) {
    names.emplace_back(host);
    if (std::string(host).find('.') == std::string::npos)
      names.push_back(std::string(host) + ".local");
  }
  for (const char* name : {"localhost", "127.0.0.1", "::1"}) names.emplace_back(name);
  return names;
}

// Runs every hour: the retention sweep and the expired sessions.
void Sweep(asio::steady_timer& timer, ServerStore& store, std::optional<int> keep_days) {
  // A failing store must not end the chain: the exception is printed and the timer is still set
  // below. Let out of the handler, it would leave io.run() and end the thread's work.
  try {
    store.DeleteExpiredSessions(NowUtc());
    store.DeleteFullBuckets(NowUtc());
    if (keep_days) {
      // The product is taken in 64 bits because the longest allowed period, 36500 days, is
      // 3153600000 seconds, more than a 32-bit int holds. Keeping 30 days puts the limit 2592000
      // seconds back.
      const int removed = store.DeleteRunsBefore(NowUtc() - std::int64_t{*keep_days} * 86400);
      if (removed > 0) std::fprintf(stderr, "letrdril-server: %d old runs deleted\n", removed);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "letrdril-server: the sweep failed: %s\n", error.what());
  }
  timer.expires_after(std::chrono::hours(1));
  // The timer and the store are captured by reference, so both must outlive the io_context's
  // running threads; Serve's locals do. A cancelled wait arrives with an error and ends the chain.
  timer.async_wait([&timer, &store, keep_days](const boost::system::error_code& error) {
    if (!error) Sweep(timer, store, keep_days);
  });
}

int Serve(const ServerOptions& options, const std::string& state) {
  // Declared before the WatchedStore that wraps it, and so destroyed after it.
  const std::unique_ptr<ServerStore> opened = OpenServerStore(options, state);
  // Leaves before any certificate, page or port is touched, so a teacher can be added without
  // those being set up.
  if (options.add_teacher) return AddTeacher(*opened, *options.add_teacher);
  // The store's failures and its return are said once each, whoever met them.
  WatchedStore store(*opened);

  CertificateFiles files{options.certificate, options.key};
  // True when exactly one of the two is given; a certificate with some other key would be of no
  // use.
  if (files.certificate.empty() != files.key.empty()) {
    throw std::runtime_error("--certificate and --key go together");
  }
  if (files.certificate.empty()) {
    files = {state + "/certificate.pem", state + "/key.pem"};
    // The message is printed only when the call reports that it made new files, so later starts
    // with the same state folder reuse the pair.
    if (EnsureSelfSigned(files, MachineNames())) {
      std::printf("letrdril-server: made a self-signed certificate: %s\n",
                  files.certificate.c_str());
    }
  }
  const CertificateFingerprints prints = Fingerprints(files.certificate);
  std::printf("letrdril-server: certificate SHA-256 fingerprint %s\n",
              prints.certificate_sha256.c_str());
  std::printf("letrdril-server: public key SHA-256 (base64) %s\n",
              prints.public_key_sha256_base64.c_str());
  std::printf(
      "letrdril-server: to trust it, give the devices' management this certificate file as a "
      "trusted server certificate: %s\n",
      files.certificate.c_str());

  const PageFiles page(options.page_dir.empty() ? InstalledPageDir() : options.page_dir);
  asio::ssl::context tls(asio::ssl::context::tls_server);
  // With SSL 2 and 3 and TLS 1.0 and 1.1 switched off, TLS 1.2 is the oldest version a device can
  // use.
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  tls.use_certificate_chain_file(files.certificate);
  tls.use_private_key_file(files.key, asio::ssl::context::pem);

  // Made before the writer and so gone after it: the writer, stopping,
  // stores what is queued and hands the answers to the connections' threads.
  asio::io_context io(options.threads);
  StoreWriter writer(store, kMaxWaitingPosts);
  TeacherAuth auth(store);
  RouteSettings settings;
  settings.public_host = options.public_host;
  settings.store_nothing = options.store_nothing;
  ServerRoutes routes(store, writer, page, auth, settings, NowUtc);

  HttpsLimits limits;
  limits.request_timeout = std::chrono::seconds(options.request_timeout_seconds);
  // The handshake may not take longer than a whole request: with --request-timeout 1 it gets one
  // second at most.
  limits.handshake_timeout =
      std::min<std::chrono::milliseconds>(limits.handshake_timeout, limits.request_timeout);
  limits.max_connections = options.max_connections;
  // The handler holds `routes` by reference, which is sound because `routes` is declared earlier
  // and so outlives the server.
  HttpsServer server(
      io, tls, {asio::ip::make_address(options.address), static_cast<unsigned short>(options.port)},
      [&routes](Request&& request, const Peer& peer, Reply reply) {
        routes.Handle(std::move(request), peer, std::move(reply));
      },
      limits);
  if (options.http_port) {
    const auto plain = server.ListenForRedirects(
        {asio::ip::make_address(options.address), static_cast<unsigned short>(*options.http_port)});
    // Prints the port that was returned, not the option, which may be 0 for any free port.
    std::printf("letrdril-server: plain http on port %u redirects to HTTPS\n", plain);
  }
  asio::steady_timer sweep_timer(io);
  // The first sweep runs here, on this thread, before any request is served; later ones run on the
  // network threads.
  Sweep(sweep_timer, store, options.keep_days);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  // Stopping the io_context makes each io.run() return without waiting for open connections.
  signals.async_wait([&io](const boost::system::error_code&, int) { io.stop(); });

  std::printf("letrdril-server: serving https://%s:%u/ (the teacher's page: /teacher)\n",
              options.address.c_str(), server.port());
  // Standard output to a pipe or file is buffered in blocks, and without this the lines above
  // could stay unseen while the server runs.
  std::fflush(stdout);
  std::vector<std::thread> threads;
  // Starts at 1 because this thread serves as well: --threads 4 makes three here and uses the main
  // one as the fourth.
  for (int i = 1; i < options.threads; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  // Joined before the return, since the handlers use locals of this function.
  for (std::thread& thread : threads) thread.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output or error (a log reader gone) is not a reason to stop.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  // Exit status 2 means a wrong command line or environment, 1 a failure while setting up or
  // serving.
  const std::optional<ServerOptions> options = ParseServerOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "letrdril-server: %s\nTry 'letrdril-server --help'.\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(ServerHelp().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("letrdril-server %s\n", LETRDRIL_VERSION);
    return 0;
  }
  try {
    const std::string state = options->state_dir.empty() ? DefaultStateDir() : options->state_dir;
    // Comes before Serve, which puts its self-signed certificate in this folder.
    MakeStateDir(state);
    return Serve(*options, state);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "letrdril-server: %s\n", failure.what());
    return 1;
  }
}
