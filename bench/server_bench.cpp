// The class server under load: simulated devices, each on a kept-alive
// HTTPS connection sending one letter every INTERVAL, against the real
// letrdril-server (SQLite, 4 network threads, pinned to cores 0-3) and its
// floors measured in the same run, interleaved round by round:
//   - the same server answering without storing (--store-nothing): the
//     storage's cost;
//   - Boost.Beast's bare HTTPS hello-world (server_hello): the server's cost.
// Each round gives the answers' p50 and p99, the rate answered, and for the
// real server that every letter answered 200 is in the database once (rows
// counted against the answers). Then the saturation: the real server at a
// rising offered rate, until p99 passes 50 ms or it answers under 95 % of it.
//   server_bench [throughput] [saturation] [--devices N] [--seconds S] [--rounds R]
// clang-format off
// First: Asio 1.18's awaitable.hpp uses std::exchange without including it.
#include <utility>
// clang-format on
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/certificate.h"
#include "server/sqlite_server_store.h"
#include "server/sqlite_statement.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace letrdril::server;

constexpr const char* kCode = "bench22222";
constexpr double kGoalP99Ms = 50;
constexpr int kServerThreads = 4;
constexpr auto kRamp = std::chrono::seconds(5);

// The machine's load average, printed beside the figures (they mean little
// on a machine that other work keeps busy).
std::string LoadAverage() {
  FILE* file = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (file) {
    if (!std::fgets(text, sizeof text, file)) text[0] = 0;
    std::fclose(file);
  }
  std::string load(text);
  return load.substr(0, load.find(' ', load.find(' ') + 1));
}

// A server process, started pinned to cores 0-3 (when the machine has more
// than 8) and read until it names its port.
struct Process {
  pid_t pid = -1;
  int port = 0;
  Process(std::vector<std::string> arguments) {
    if (std::thread::hardware_concurrency() > 8) {
      arguments.insert(arguments.begin(), {"taskset", "-c", "0-3"});
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    static const std::regex kServing("serving https://[^ ]*:([0-9]+)/");
    std::smatch match;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!std::regex_search(text, match, kServing) && Clock::now() < deadline) {
      pollfd wait{out[0], POLLIN, 0};
      if (poll(&wait, 1, 500) <= 0) continue;
      char bytes[1024];
      const ssize_t got = read(out[0], bytes, sizeof bytes);
      if (got <= 0) break;
      text.append(bytes, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (!match.empty()) port = std::stoi(match[1]);
  }
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }
};

struct Result {
  std::vector<double> latencies_ms;  // answers sent inside the measured window
  long answered = 0;                 // 200s in the window
  long failed = 0;                   // anything else, or a dropped connection
  long stored_letters = 0;           // summed from every 200's body
  long letters_200 = 0;              // every 200, window or not
  double seconds = 0;
  double Percentile(double p) const {
    if (latencies_ms.empty()) return 0;
    std::vector<double> sorted = latencies_ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  }
};

struct Load {
  explicit Load(asio::io_context& context) : io(context) {}
  asio::io_context& io;
  asio::ssl::context tls{asio::ssl::context::tls_client};
  tcp::endpoint server;
  std::chrono::microseconds interval;
  Clock::time_point start, measure_from, measure_to, end;
  std::mutex mutex;
  Result result;
};

std::string Body(int device, int post) {
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x", device, post / 26);
  const int letter = post % 26;
  return std::string("{\"device\": \"bench-device-") + std::to_string(100000000 + device) +
         "\", \"runs\": [{\"run\": \"" + uuid + "\", \"name\": \"child" +
         std::to_string(device % 30) +
         "\", \"started\": 1796083200, \"front_end\": \"page\", \"version\": \"1.0.0\", \"ended\": "
         "\"" +
         (letter == 25 ? "finished" : "unknown") +
         "\", \"letters\": [{\"letter\": " + std::to_string(letter) +
         ", \"wrong\": " + std::to_string(device % 3) +
         ", \"put_aside\": false, \"seconds\": 1.5}]}]}";
}

asio::awaitable<void> Device(Load& load, int index, int devices) {
  Result mine;
  beast::error_code error;
  beast::ssl_stream<beast::tcp_stream> stream(co_await asio::this_coro::executor, load.tls);
  // Connections are opened over the first kRamp (a class's devices do not
  // all connect in one second), then posts are spread evenly over each
  // interval.
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_at(load.start + kRamp * index / devices);
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
  co_await beast::get_lowest_layer(stream).async_connect(
      load.server, asio::redirect_error(asio::use_awaitable, error));
  if (!error) {
    co_await stream.async_handshake(asio::ssl::stream_base::client,
                                    asio::redirect_error(asio::use_awaitable, error));
  }
  if (error) {
    std::lock_guard lock(load.mutex);
    ++load.result.failed;
    co_return;
  }
  // The device's slot in each interval; one missed while connecting is
  // skipped, not made up for in a burst.
  Clock::time_point next = load.start + kRamp + load.interval * index / devices;
  while (next < Clock::now()) next += load.interval;
  beast::flat_buffer buffer;
  for (int post = 0; next < load.end; ++post, next += load.interval) {
    timer.expires_at(next);
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
    http::request<http::string_body> request{http::verb::post,
                                             std::string("/api/classes/") + kCode + "/runs", 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = Body(index, post);
    request.prepare_payload();
    const Clock::time_point sent = Clock::now();
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, error));
    http::response<http::string_body> response;
    if (!error)
      co_await http::async_read(stream, buffer, response,
                                asio::redirect_error(asio::use_awaitable, error));
    const Clock::time_point answered = Clock::now();
    const bool in_window = sent >= load.measure_from && sent < load.measure_to;
    if (error || response.result() != http::status::ok) {
      if (in_window) ++mine.failed;
      if (error) break;
      continue;
    }
    ++mine.letters_200;
    const std::string& body = response.body();
    mine.stored_letters += std::atoi(body.c_str() + body.rfind(':') + 1);
    if (in_window) {
      ++mine.answered;
      mine.latencies_ms.push_back(
          std::chrono::duration<double, std::milli>(answered - sent).count());
    }
  }
  std::lock_guard lock(load.mutex);
  load.result.answered += mine.answered;
  load.result.failed += mine.failed;
  load.result.stored_letters += mine.stored_letters;
  load.result.letters_200 += mine.letters_200;
  load.result.latencies_ms.insert(load.result.latencies_ms.end(), mine.latencies_ms.begin(),
                                  mine.latencies_ms.end());
}

Result RunLoad(int port, const std::string& certificate, int devices,
               std::chrono::microseconds interval, int seconds) {
  asio::io_context io;
  Load load(io);
  load.tls.load_verify_file(certificate);
  load.tls.set_verify_mode(asio::ssl::verify_peer);
  load.server = {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
  load.interval = interval;
  load.start = Clock::now() + std::chrono::milliseconds(100);
  // The ramp to connect, two intervals to settle, then the measured window.
  load.measure_from = load.start + kRamp + 2 * interval;
  load.measure_to = load.measure_from + std::chrono::seconds(seconds);
  load.end = load.measure_to;
  for (int i = 0; i < devices; ++i) asio::co_spawn(io, Device(load, i, devices), asio::detached);
  std::vector<std::thread> threads;
  const unsigned cores = std::thread::hardware_concurrency();
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&io, t, cores] {
      if (cores > 8) {  // the load on cores of its own, beside the server's
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(4 + t, &set);
        CPU_SET(8 + t % 4, &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      io.run();
    });
  }
  for (std::thread& thread : threads) thread.join();
  load.result.seconds = seconds;
  return std::move(load.result);
}

struct State {
  std::string folder;
  CertificateFiles files;
  State() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "letrdril-server-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    files = {folder + "/certificate.pem", folder + "/key.pem"};
    EnsureSelfSigned(files, {"localhost", "127.0.0.1"});
    // The page is not what is measured: a one-file folder stands in for it.
    std::filesystem::create_directory(folder + "/page");
    std::FILE* index = std::fopen((folder + "/page/index.html").c_str(), "w");
    std::fputs("<!doctype html><title>letrdril</title>\n", index);
    std::fclose(index);
    SqliteServerStore store(folder + "/server.sqlite");
    store.SetTeacher("bench", "hash");
    store.AddClass({kCode, "bench", store.FindTeacher("bench")->id, 0});
  }
  ~State() { std::filesystem::remove_all(folder); }
  long LetterRows() {
    SqliteServerStore store(folder + "/server.sqlite");
    long rows = 0;
    for (const ClassRun& run : store.ClassRuns(kCode, std::nullopt))
      rows += static_cast<long>(run.record.letters.size());
    return rows;
  }
};

enum class Kind { kServer, kNoStore, kHello };
constexpr const char* kKindNames[] = {"letrdril-server (SQLite)", "same server, storing nothing",
                                      "Beast's bare hello-world"};

struct Round {
  Result result;
  long rows = -1;  // letters in the database after the round (the real server)
};

Round RunOnce(Kind kind, int devices, std::chrono::microseconds interval, int seconds) {
  State state;
  Round round;
  {
    std::vector<std::string> arguments;
    if (kind == Kind::kHello) {
      arguments = {LETRDRIL_SERVER_HELLO, state.files.certificate, state.files.key,
                   std::to_string(kServerThreads)};
    } else {
      arguments = {LETRDRIL_SERVER_BINARY,
                   "--state",
                   state.folder,
                   "--port",
                   "0",
                   "--address",
                   "127.0.0.1",
                   "--threads",
                   std::to_string(kServerThreads),
                   "--page",
                   state.folder + "/page"};
      if (kind == Kind::kNoStore) arguments.push_back("--store-nothing");
    }
    Process server(arguments);
    if (server.port == 0) {
      std::fprintf(stderr, "server_bench: %s did not start\n", kKindNames[static_cast<int>(kind)]);
      round.result.failed = 1;
      return round;
    }
    round.result = RunLoad(server.port, state.files.certificate, devices, interval, seconds);
  }
  if (kind == Kind::kServer) round.rows = state.LetterRows();
  return round;
}

std::string Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f", values.front(), values[values.size() / 2],
                values.back());
  return text;
}

void Throughput(int devices, int seconds, int rounds) {
  const auto interval = std::chrono::seconds(2);
  std::printf(
      "throughput: %d devices, one letter every 2 s each (%d a second offered), %d s measured, %d "
      "rounds interleaved; load average %s of %u cores\n",
      devices, devices / 2, seconds, rounds, LoadAverage().c_str(),
      std::thread::hardware_concurrency());
  std::vector<double> p99[3], p50[3], rate[3];
  bool exactly_once = true;
  long failures = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 3; ++k) {
      const Round round = RunOnce(static_cast<Kind>(k), devices, interval, seconds);
      p99[k].push_back(round.result.Percentile(0.99));
      p50[k].push_back(round.result.Percentile(0.50));
      rate[k].push_back(round.result.answered / round.result.seconds);
      failures += round.result.failed;
      if (k == 0) {
        // Each post carries a letter not sent before: every 200 is one new row.
        const bool once =
            round.rows == round.result.letters_200 && round.result.stored_letters == round.rows;
        exactly_once = exactly_once && once;
        std::printf(
            "  round %d: %ld letters answered 200, %ld stored by the answers' count, %ld rows%s\n",
            r + 1, round.result.letters_200, round.result.stored_letters, round.rows,
            once ? "" : "  MISMATCH");
      }
    }
  }
  std::printf("%-32s %-26s %-26s %s\n", "min / median / max", "p50 (ms)", "p99 (ms)",
              "answered a second");
  for (int k = 0; k < 3; ++k) {
    std::printf("%-32s %-26s %-26s %s\n", kKindNames[k], Spread(p50[k]).c_str(),
                Spread(p99[k]).c_str(), Spread(rate[k]).c_str());
  }
  std::vector<double> ratio_store, ratio_hello;
  for (int r = 0; r < rounds; ++r) {
    ratio_store.push_back(p99[0][r] / std::max(0.001, p99[1][r]));
    ratio_hello.push_back(p99[0][r] / std::max(0.001, p99[2][r]));
  }
  const double median_p99 = [&] {
    auto v = p99[0];
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }();
  const bool met = median_p99 < kGoalP99Ms;
  std::printf("p99 ratio to storing nothing (per round)   %s\n", Spread(ratio_store).c_str());
  std::printf("p99 ratio to the bare hello-world          %s\n", Spread(ratio_hello).c_str());
  std::printf("p99 answer time with SQLite                %.1f ms   goal < %.0f ms%s\n", median_p99,
              kGoalP99Ms, met ? "" : "  MISSED");
  std::printf("every letter stored exactly once           %s   goal yes%s\n",
              exactly_once ? "yes" : "no", exactly_once ? "" : "  MISSED");
  std::printf("failed or dropped answers                  %ld\n", failures);
}

void Saturation(int devices, int seconds) {
  std::printf("saturation: %d devices, the interval halved each step, the real server\n", devices);
  double best = 0;
  for (long interval_us = 2000000; interval_us >= 62500; interval_us /= 2) {
    const Round round =
        RunOnce(Kind::kServer, devices, std::chrono::microseconds(interval_us), seconds);
    const double offered = devices * 1e6 / interval_us;
    const double answered = round.result.answered / round.result.seconds;
    const double p99 = round.result.Percentile(0.99);
    std::printf("  offered %8.0f/s   answered %8.0f/s   p99 %7.1f ms   failed %ld\n", offered,
                answered, p99, round.result.failed);
    if (p99 >= kGoalP99Ms || answered < 0.95 * offered) break;
    best = answered;
  }
  std::printf(
      "saturates above %.0f records a second (the last step with p99 < %.0f ms and 95 %% "
      "answered)\n",
      best, kGoalP99Ms);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  int devices = 10000, seconds = 8, rounds = 3;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--devices="))
      devices = std::stoi(a.substr(10));
    else if (a.starts_with("--seconds="))
      seconds = std::stoi(a.substr(10));
    else if (a.starts_with("--rounds="))
      rounds = std::stoi(a.substr(9));
    else
      names.push_back(a);
  }
  if (names.empty()) names = {"throughput", "saturation"};
  for (const std::string& name : names) {
    if (name == "throughput") Throughput(devices, seconds, rounds);
    if (name == "saturation") Saturation(devices, std::max(4, seconds / 2));
  }
}
