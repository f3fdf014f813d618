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
// rising offered rate (from 1,000 records a second), until p99 passes 50 ms
// or it answers under 95 % of it.
//   server_bench [throughput] [saturation] [--devices N] [--seconds S] [--rounds R]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device_load.h"
#include "server/certificate.h"
#include "server/sqlite_server_store.h"

namespace {

using namespace letrdril::server;
using namespace letrdril::bench;

constexpr const char* kCode = "bench22222";
constexpr double kGoalP99Ms = 50;
constexpr int kServerThreads = 4;

// The servers on cores 0-3 and the load on 4-11, when the machine has more
// than 8.
bool Pinned() {
  return std::thread::hardware_concurrency() > 8;
}

LoadResult RunLoad(int port, const std::string& certificate, int devices,
                   std::chrono::microseconds interval, int seconds) {
  LoadPlan plan;
  plan.ports = {port};
  plan.certificate = certificate;
  plan.class_code = kCode;
  plan.devices = devices;
  plan.interval = interval;
  plan.seconds = seconds;
  if (Pinned()) plan.cores = {4, 5, 6, 7, 8, 9, 10, 11};
  return letrdril::bench::RunLoad(plan);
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
  LoadResult result;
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
    BenchProcess server(arguments, Pinned() ? "0-3" : "");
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
        std::fflush(stdout);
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

// The offered rates of the saturation's steps, records a second: from well
// below the goal's 5,000 to well above it, so that the knee shows.
constexpr int kSaturationRates[] = {1000, 2000, 3000, 5000, 7500, 10000, 15000, 20000};

void Saturation(int devices, int seconds) {
  std::printf("saturation: %d devices, the offered rate raised step by step, the real server\n",
              devices);
  double best = 0;
  for (const int rate : kSaturationRates) {
    const auto interval = std::chrono::microseconds(std::int64_t{devices} * 1000000 / rate);
    const Round round = RunOnce(Kind::kServer, devices, interval, seconds);
    const double answered = round.result.answered / round.result.seconds;
    const double p99 = round.result.Percentile(0.99);
    std::printf("  offered %8d/s   answered %8.0f/s   p99 %7.1f ms   failed %ld   load %s\n", rate,
                answered, p99, round.result.failed, LoadAverage().c_str());
    std::fflush(stdout);
    if (p99 >= kGoalP99Ms || answered < 0.95 * rate) break;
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
  // --devices N or --devices=N, and the same for the others.
  const std::pair<const char*, int*> kNumbers[] = {
      {"--devices", &devices}, {"--seconds", &seconds}, {"--rounds", &rounds}};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "throughput" || a == "saturation") {
      names.push_back(a);
      continue;
    }
    int* number = nullptr;
    std::string value;
    for (const auto& [flag, target] : kNumbers) {
      const std::string f = flag;
      if (a == f && i + 1 < argc) {
        number = target;
        value = argv[++i];
      } else if (a.starts_with(f + "=")) {
        number = target;
        value = a.substr(f.size() + 1);
      }
    }
    char* end = nullptr;
    const long parsed = number ? std::strtol(value.c_str(), &end, 10) : 0;
    if (!number || value.empty() || *end != 0 || parsed < 1 || parsed > 1000000) {
      std::fprintf(stderr,
                   "server_bench: cannot use '%s'\nusage: server_bench [throughput] [saturation] "
                   "[--devices N] [--seconds S] [--rounds R]\n",
                   (value.empty() ? a : a + " " + value).c_str());
      return 2;
    }
    *number = static_cast<int>(parsed);
  }
  if (names.empty()) names = {"throughput", "saturation"};
  for (const std::string& name : names) {
    if (name == "throughput") Throughput(devices, seconds, rounds);
    if (name == "saturation") Saturation(devices, std::max(4, seconds / 2));
  }
}
