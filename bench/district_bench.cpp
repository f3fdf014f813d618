// A district's servers on one PostgreSQL (a cluster of the benchmark's own,
// fsync on, pinned to cores of its own), each figure beside its floor from
// the same run:
//   scaling  records stored a second by 1, 2 and 4 letrdril-server
//            processes (each on two cores of its own), the load on others,
//            beside pgbench's rate for the same statements (a run's 26
//            letters, each as the server stores a post) from as many clients
//            as there are servers, and the same rate per server;
//   morning  4 servers under devices posting one letter every 2 s, more
//            devices each step, until p99 passes 50 ms: the most devices
//            held, records stored against the answers, per core, and the
//            cores 50,000 devices need at that rate;
//   growth   the teacher's page of one class, its CSV and the retention
//            sweep (the store's queries behind them) at 1, 100 and 1,000
//            schools' worth of runs, against the same at one school, with
//            the plans PostgreSQL chose for them (auto_explain: ANALYZE,
//            BUFFERS) at each size; --side-by-side keeps each run's 26
//            letters side by side in the table, as a device that sends
//            whole runs at once leaves them, instead of apart.
//   district_bench [scaling] [morning] [growth] [--seconds=S] [--schools=1,100,1000]
//                  [--side-by-side]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_load.h"
#include "postgres_cluster.h"
#include "progress/history.h"
#include "server/certificate.h"
#include "server/pg_connection.h"
#include "server/postgres_server_store.h"

namespace {

using namespace letrdril::server;
using namespace letrdril::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* kCode = "bench33333";
constexpr double kGoalP99Ms = 50;
constexpr int kLettersPerRun = 26;

// The cores: server i on 2i and 2i + 1, PostgreSQL on 8-11, the load (and
// pgbench) on 12-14; on a smaller machine nothing is pinned.
bool Pinned() {
  return std::thread::hardware_concurrency() >= 15;
}
std::string ServerCores(int server) {
  return Pinned() ? std::to_string(2 * server) + "," + std::to_string(2 * server + 1) : "";
}
constexpr int kServerCores = 2;
constexpr int kDatabaseCores = 4;
const std::vector<int> kLoadCores = {12, 13, 14};
const std::string kLoadCoresText = "12-14";

// Runs `work` with this thread on `cores`: the processes it starts keep them.
template <typename Work>
void OnCores(const std::vector<int>& cores, Work&& work) {
  cpu_set_t saved, set;
  sched_getaffinity(0, sizeof saved, &saved);
  if (Pinned()) {
    CPU_ZERO(&set);
    for (int core : cores) CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  work();
  sched_setaffinity(0, sizeof saved, &saved);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Sh(const std::string& text) {
  return "'" + text + "'";
}

// The benchmark's folder: a certificate for every server, a page, and the
// database's URL in a file (never on a command line).
struct Folder {
  std::string path;
  CertificateFiles files;
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "letrdril-district-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
    files = {path + "/certificate.pem", path + "/key.pem"};
    EnsureSelfSigned(files, {"localhost", "127.0.0.1"});
    std::filesystem::create_directory(path + "/page");
    std::ofstream(path + "/page/index.html") << "<!doctype html><title>letrdril</title>\n";
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

class District {
 public:
  District() : cluster_(Cluster()) {}
  bool Ready() const { return cluster_->Error().empty(); }
  const std::string& Error() const { return cluster_->Error(); }
  letrdril::testing::PostgresCluster& cluster() { return *cluster_; }
  Folder& folder() { return folder_; }

  // A fresh database with the benchmark's class; its URL.
  std::string NewDatabase() {
    const std::string url = cluster_->Url(cluster_->NewDatabase());
    PostgresServerStore store(url, 1);
    store.SetTeacher("bench", "hash");
    store.AddClass({kCode, "bench", store.FindTeacher("bench")->id, 0});
    return url;
  }

  // `count` servers on the database, each on its own cores.
  std::vector<std::unique_ptr<BenchProcess>> StartServers(const std::string& url, int count) {
    const std::string url_file = folder_.path + "/database";
    std::ofstream(url_file) << url << "\n";
    std::filesystem::permissions(
        url_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::vector<std::unique_ptr<BenchProcess>> servers;
    for (int i = 0; i < count; ++i) {
      const std::string state = folder_.path + "/state" + std::to_string(i);
      std::filesystem::create_directories(state);
      servers.push_back(std::make_unique<BenchProcess>(
          std::vector<std::string>{
              LETRDRIL_SERVER_BINARY, "--state", state, "--port", "0", "--address", "127.0.0.1",
              "--threads", std::to_string(kServerCores), "--page", folder_.path + "/page",
              "--certificate", folder_.files.certificate, "--key", folder_.files.key,
              "--database-file", url_file, "--database-connections", "4"},
          ServerCores(i)));
      if (servers.back()->port == 0) {
        std::fprintf(stderr, "district_bench: server %d did not start\n", i);
        return {};
      }
    }
    return servers;
  }

  static long Count(const std::string& url, const std::string& sql) {
    return static_cast<long>(PgConnection(url).Run(sql).Int(0, 0));
  }

 private:
  static std::unique_ptr<letrdril::testing::PostgresCluster> Cluster() {
    std::unique_ptr<letrdril::testing::PostgresCluster> cluster;
    // fsync on, as a district's database runs; room for 1,000 schools' pages.
    OnCores({8, 9, 10, 11}, [&] {
      cluster = std::make_unique<letrdril::testing::PostgresCluster>(
          "-c fsync=on -c shared_buffers=1GB -c max_wal_size=8GB -c checkpoint_timeout=30min");
    });
    return cluster;
  }
  Folder folder_;
  std::unique_ptr<letrdril::testing::PostgresCluster> cluster_;
};

// One load against the servers on a fresh database; the letters in the
// database after it.
struct Measured {
  LoadResult result;
  long rows = 0;
  bool ExactlyOnce() const { return rows == result.letters_200 && result.stored_letters == rows; }
};

Measured Measure(District& district, int servers, int devices, std::chrono::microseconds interval,
                 int seconds) {
  Measured measured;
  const std::string url = district.NewDatabase();
  {
    const auto processes = district.StartServers(url, servers);
    if (processes.empty()) {
      measured.result.failed = 1;
      return measured;
    }
    LoadPlan plan;
    for (const auto& process : processes) plan.ports.push_back(process->port);
    plan.certificate = district.folder().files.certificate;
    plan.class_code = kCode;
    plan.devices = devices;
    plan.interval = interval;
    plan.seconds = seconds;
    if (Pinned()) plan.cores = kLoadCores;
    plan.threads = static_cast<int>(kLoadCores.size());
    // Up to 8,000 connections a process (its open files are limited).
    measured.result = RunLoadForked(plan, std::max(1, (devices + 7999) / 8000));
  }
  measured.rows = District::Count(url, "SELECT count(*) FROM letters");
  return measured;
}

// pgbench: a run's letters in one transaction, each letter as the server
// stores a post (a savepoint, the class, the run added or found, the letter
// added, the run's end set on its last letter).
std::string PgbenchScript() {
  std::string script = "\\set n random(1, 1000000000000)\nBEGIN;\n";
  for (int letter = 0; letter < kLettersPerRun; ++letter) {
    script += "SAVEPOINT batch;\n";
    script +=
        std::string("SELECT id AS class_id FROM classes WHERE code = '") + kCode + "' \\gset\n";
    script +=
        "INSERT INTO runs (uuid, class_id, device, name, child_key, started, front_end, version,"
        " ended, received) VALUES ('pgbench-' || :client_id || '-' || :n, :class_id,"
        " 'pgbench-device', '\\x6368696c64'::bytea, '\\x6b6579'::bytea, 1796083200, 'page',"
        " '1.0.0', 'unknown', 1796083200) ON CONFLICT (uuid) DO NOTHING RETURNING id;\n";
    script +=
        "SELECT id AS run_id, class_id AS run_class FROM runs WHERE uuid = 'pgbench-' ||"
        " :client_id || '-' || :n \\gset\n";
    if (letter == kLettersPerRun - 1) {
      script += "UPDATE runs SET ended = 'finished' WHERE id = :run_id AND ended != 'finished';\n";
    }
    script +=
        "INSERT INTO letters (run_id, letter, wrong, put_aside, seconds, received) VALUES"
        " (:run_id, " +
        std::to_string(letter) +
        ", 1, 0, 1.5, 1796083200) ON CONFLICT (run_id, letter) DO NOTHING;\n";
    script += "RELEASE batch;\n";
  }
  return script + "COMMIT;\n";
}

// pgbench's letters a second from `clients` clients over `seconds`.
double Pgbench(District& district, int clients, int seconds) {
  const std::string url = district.NewDatabase();
  const std::string script = district.folder().path + "/letters.pgbench";
  std::ofstream(script) << PgbenchScript();
  const std::string database = url.substr(url.rfind('/') + 1);
  auto& cluster = district.cluster();
  const std::string command =
      std::string(Pinned() ? "taskset -c " + kLoadCoresText + " " : "") +
      "env PGPASSWORD=" + cluster.Password() + " " + Sh(cluster.Program("pgbench")) +
      " -n -M extended -h 127.0.0.1 -p " + std::to_string(cluster.Port()) + " -U " + cluster.kUser +
      " -c " + std::to_string(clients) + " -j " + std::to_string(clients) + " -T " +
      std::to_string(seconds) + " -f " + Sh(script) + " " + database + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char line[512];
  while (pipe && std::fgets(line, sizeof line, pipe)) output += line;
  if (pipe) pclose(pipe);
  const std::size_t at = output.find("tps = ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "district_bench: pgbench gave no rate:\n%s", output.c_str());
    return 0;
  }
  return std::stod(output.substr(at + 6)) * kLettersPerRun;
}

void Scaling(District& district, int seconds) {
  // Each device posts 4 times a second (under the servers' 5 a second
  // limit), answer or none: 16,000 offered, more than 4 servers store, so
  // each server is as busy as it can be and the rate is what they store.
  constexpr int kDevices = 4000;
  const auto interval = std::chrono::milliseconds(250);
  std::printf(
      "scaling: %d devices posting 4 letters a second each (%d a second offered), %d s measured; "
      "servers on 2 cores each, PostgreSQL on %d, the load on %zu; load average %s of %u cores\n",
      kDevices, kDevices * 4, seconds, kDatabaseCores, kLoadCores.size(), LoadAverage().c_str(),
      std::thread::hardware_concurrency());
  std::printf("%-8s %-16s %-9s %-9s %-7s %-5s %-16s %s\n", "servers", "stored a second", "speed-up",
              "p50 (ms)", "failed", "once", "pgbench (floor)", "of the floor");
  double one = 0;
  for (int servers : {1, 2, 4}) {
    const Measured measured = Measure(district, servers, kDevices, interval, seconds);
    const double rate = measured.result.answered / measured.result.seconds;
    if (servers == 1) one = rate;
    const double floor = Pgbench(district, servers, std::max(3, seconds / 2));
    std::printf("%-8d %-16.0f %-9.2f %-9.1f %-7ld %-5s %-16.0f %.2f\n", servers, rate,
                one > 0 ? rate / one : 0, measured.result.Percentile(0.5), measured.result.failed,
                measured.ExactlyOnce() ? "yes" : "NO", floor, floor > 0 ? rate / floor : 0);
    std::fflush(stdout);
  }
  const double floor8 = Pgbench(district, 8, std::max(3, seconds / 2));
  std::printf("pgbench with 8 clients (the database's own ceiling here): %.0f letters a second\n",
              floor8);
}

void Morning(District& district, int seconds) {
  constexpr int kServers = 4;
  const auto interval = std::chrono::seconds(2);
  std::printf(
      "morning: %d servers (2 cores each) and PostgreSQL (%d cores), devices posting one letter "
      "every 2 s each; load average %s\n",
      kServers, kDatabaseCores, LoadAverage().c_str());
  int held = 0;
  Measured best;
  // Every step is measured (a p99 missed on a busy machine may be met at the
  // next); the steps end once the servers answer under 95 % of the posts.
  for (int devices : {1000, 2000, 3000, 4000, 5000, 7500, 10000, 15000, 20000, 30000}) {
    const Measured measured = Measure(district, kServers, devices, interval, seconds);
    const double offered = devices / 2.0;
    const double answered = measured.result.answered / measured.result.seconds;
    const double p99 = measured.result.Percentile(0.99);
    std::printf(
        "  %6d devices: offered %6.0f/s  answered %6.0f/s  p50 %6.1f ms  p99 %7.1f ms  failed %ld  "
        "stored %ld of %ld answered 200, once: %s\n",
        devices, offered, answered, measured.result.Percentile(0.5), p99, measured.result.failed,
        measured.rows, measured.result.letters_200, measured.ExactlyOnce() ? "yes" : "NO");
    if (answered < 0.95 * offered) break;
    if (p99 < kGoalP99Ms && measured.ExactlyOnce()) {
      held = devices;
      best = measured;
    }
  }
  const int cores = kServers * kServerCores + kDatabaseCores;
  const double per_core = held / static_cast<double>(cores);
  std::printf("held: %d devices at p99 %.1f ms (goal < %.0f ms), every letter once: %s\n", held,
              best.result.Percentile(0.99), kGoalP99Ms, best.ExactlyOnce() ? "yes" : "no");
  std::printf(
      "per core: %.0f devices (%.0f records a second) on %d cores (servers' and database's)\n",
      per_core, per_core / 2, cores);
  if (per_core > 0) {
    std::printf("50,000 devices (25,000 records a second): about %.0f such cores\n",
                50000 / per_core);
  }
}

// ---- growth

// A school's worth: 500 children (20 classes of 25) drilling 3 whole runs a
// day for one school day: 1,500 runs and 39,000 letters.
constexpr int kClassesPerSchool = 20;
constexpr int kChildrenPerClass = 25;
constexpr int kRunsPerChildDay = 3;
constexpr std::int64_t kToday = 1796083200;

// Schools [from, to) added in SQL: their teachers, classes, runs, letters
// (the letters, most of the rows, on four connections at once, a run's 26
// apart among the others' as the devices' posts arrive, or side by side as
// whole runs sent at once arrive). The
// generated rows are whole by construction: the load skips the foreign
// keys' per-row checks (session_replication_role); the indexes are kept up.
void AddSchools(const std::string& url, int from, int to, bool side_by_side) {
  PgConnection db(url);
  db.Execute("SET session_replication_role = replica");
  const std::string range = std::to_string(from) + ", " + std::to_string(to - 1);
  const std::string first_class =
      std::to_string(db.Run("SELECT coalesce(max(id), 0) FROM classes").Int(0, 0));
  const std::int64_t first_run = db.Run("SELECT coalesce(max(id), 0) FROM runs").Int(0, 0);
  db.Execute(
      "INSERT INTO teachers (name, password_hash) SELECT 'teacher' || s, 'x'"
      " FROM generate_series(" +
      range + ") s");
  db.Execute(
      "INSERT INTO classes (code, name, teacher_id, created) SELECT 's' || s || 'c' || c,"
      " 'class', t.id, 0 FROM generate_series(" +
      range + ") s JOIN teachers t ON t.name = 'teacher' || s, generate_series(1, " +
      std::to_string(kClassesPerSchool) + ") c");
  db.Execute(
      "INSERT INTO runs (uuid, class_id, device, name, child_key, started, front_end, version,"
      " ended, received) SELECT 'r' || k.id || '-' || child || '-' || r, k.id, 'device' || child,"
      " convert_to('child' || child, 'UTF8'), decode(md5(k.id || '-' || child), 'hex'), " +
      std::to_string(kToday) + ", 'page', '1.0.0', 'finished', " + std::to_string(kToday) +
      " + r * 3600 + child FROM classes k, generate_series(1, " +
      std::to_string(kChildrenPerClass) + ") child, generate_series(1, " +
      std::to_string(kRunsPerChildDay) + ") r WHERE k.id > " + first_class);
  const std::int64_t last_run = db.Run("SELECT max(id) FROM runs").Int(0, 0);
  constexpr int kParts = 4;
  std::vector<std::thread> parts;
  for (int part = 0; part < kParts; ++part) {
    const std::int64_t low = first_run + (last_run - first_run) * part / kParts;
    const std::int64_t high = first_run + (last_run - first_run) * (part + 1) / kParts;
    parts.emplace_back([&url, low, high, side_by_side] {
      PgConnection letters(url);
      letters.Execute("SET session_replication_role = replica");
      letters.Execute(
          "INSERT INTO letters (run_id, letter, wrong, put_aside, seconds, received)"
          " SELECT r.id, l, (r.id + l) % 3, 0, 1.5, r.received FROM runs r,"
          " generate_series(0, 25) l WHERE r.id > " +
          std::to_string(low) + " AND r.id <= " + std::to_string(high) +
          (side_by_side ? " ORDER BY r.id, l" : " ORDER BY l, r.id"));
    });
  }
  for (std::thread& part : parts) part.join();
  db.Execute("ANALYZE");
}

// One class-day of runs received long ago, in a class of their own, for
// the sweep to find: the same runs and letters at every size.
void AddOldRuns(PgConnection& db) {
  db.Execute(
      "INSERT INTO classes (code, name, teacher_id, created) SELECT 'old', 'old', id, 0"
      " FROM teachers WHERE name = 'teacher1' ON CONFLICT (code) DO NOTHING");
  db.Execute(
      "WITH added AS (INSERT INTO runs (uuid, class_id, device, name, child_key, started,"
      " front_end, version, ended, received) SELECT 'old-' || gen_random_uuid(), k.id, 'd',"
      " '\\x6f6c64'::bytea, '\\x6f6c64'::bytea, 1000, 'page', '1.0.0', 'finished', 1000 + n"
      " FROM classes k, generate_series(1, 75) n WHERE k.code = 'old' RETURNING id)"
      " INSERT INTO letters (run_id, letter, wrong, put_aside, seconds, received)"
      " SELECT id, l, 0, 0, 1.5, 1000 FROM added, generate_series(0, 25) l");
}

std::string LogFrom(const std::string& path, std::uintmax_t offset) {
  std::ifstream log(path);
  log.seekg(static_cast<std::streamoff>(offset));
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

// The plans auto_explain wrote, one for each statement text.
void PrintPlans(const std::string& log) {
  std::set<std::string> seen;
  std::istringstream lines(log);
  std::string line, plan, query;
  auto flush = [&] {
    // The store's own start (its schema's version) is not what is measured.
    const bool ours =
        query.find("runs") != std::string::npos || query.find("letters") != std::string::npos;
    if (!plan.empty() && ours && seen.insert(query).second) std::printf("%s", plan.c_str());
    plan.clear();
    query.clear();
  };
  while (std::getline(lines, line)) {
    if (line.find("LOG:  duration:") != std::string::npos) {
      flush();
      plan = "    " + line.substr(line.find("duration:")) + "\n";
      continue;
    }
    if (plan.empty()) continue;
    if (line.find("CONTEXT:") != std::string::npos || line.find("STATEMENT:") != std::string::npos)
      continue;
    if (line.find("Query Text:") != std::string::npos) query = line;
    if (line.find("LOG:") != std::string::npos || line.find("ERROR:") != std::string::npos) {
      flush();
      continue;
    }
    plan += "    " + line + "\n";
  }
  flush();
}

void Growth(District& district, const std::vector<int>& sizes, bool side_by_side) {
  std::printf(
      "growth: a school's worth is 500 children x 3 runs x 1 day (1,500 runs, 39,000 letters); "
      "a run's letters %s; one class of 25 children measured, median of 15 calls; load average "
      "%s\n",
      side_by_side ? "side by side" : "apart", LoadAverage().c_str());
  auto& cluster = district.cluster();
  const std::string url = cluster.Url(cluster.NewDatabase());
  PostgresServerStore store(url, 1);
  // A second store whose statements' plans go to the server's log.
  const std::string explain_url =
      url +
      "?options=-c%20session_preload_libraries%3Dauto_explain%20-c%20auto_explain.log_min_"
      "duration%3D0%20-c%20auto_explain.log_analyze%3Don%20-c%20auto_explain.log_buffers%3Don"
      "%20-c%20auto_explain.log_nested_statements%3Don";
  PgConnection db(url);
  const std::string code = "s1c1";
  std::printf("%-9s %-12s %-12s %-18s %-18s %-18s\n", "schools", "runs", "letters",
              "page (ms, ratio)", "CSV (ms, ratio)", "sweep (ms, ratio)");
  double base[3] = {0, 0, 0};
  int loaded = 1;
  std::map<int, std::string> plans;
  for (int schools : sizes) {
    const auto load_start = Clock::now();
    AddSchools(url, loaded, schools + 1, side_by_side);
    loaded = schools + 1;
    const double load_seconds = std::chrono::duration<double>(Clock::now() - load_start).count();
    std::vector<double> page, csv, sweep;
    for (int i = 0; i < 15; ++i) {
      auto start = Clock::now();
      store.ClassChildren(code, letrdril::kReportWindow);
      page.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      start = Clock::now();
      store.ClassRuns(code, std::nullopt);
      csv.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (i < 5) {
        AddOldRuns(db);
        start = Clock::now();
        store.DeleteRunsBefore(2000);
        sweep.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    const double now[3] = {Median(page), Median(csv), Median(sweep)};
    if (base[0] == 0) std::copy(now, now + 3, base);
    char cells[3][32];
    for (int k = 0; k < 3; ++k) {
      std::snprintf(cells[k], sizeof cells[k], "%.2f  %.2fx", now[k], now[k] / base[k]);
    }
    std::printf("%-9d %-12ld %-12ld %-18s %-18s %-18s (loaded in %.0f s)\n", schools,
                District::Count(url, "SELECT count(*) FROM runs"),
                District::Count(url, "SELECT count(*) FROM letters"), cells[0], cells[1], cells[2],
                load_seconds);
    std::fflush(stdout);
    // The plans, from a store of their own (auto_explain's own cost stays
    // out of the times above).
    const std::uintmax_t offset = std::filesystem::file_size(cluster.LogPath());
    {
      PostgresServerStore explained(explain_url, 1);
      explained.ClassChildren(code, letrdril::kReportWindow);
      explained.ClassRuns(code, std::nullopt);
      AddOldRuns(db);
      explained.DeleteRunsBefore(2000);
    }
    plans[schools] = LogFrom(cluster.LogPath(), offset);
  }
  for (const auto& [schools, log] : plans) {
    std::printf("plans at %d schools (the page's query, the CSV's, the sweep's and its cascade):\n",
                schools);
    PrintPlans(log);
  }
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Every device is a connection: as many open files as the machine allows.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  int seconds = 6;  // the scaling and morning windows
  std::vector<int> sizes = {1, 100, 1000};
  std::vector<std::string> names;
  bool side_by_side = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--seconds=")) {
      seconds = std::stoi(a.substr(10));
    } else if (a.starts_with("--schools=")) {
      sizes.clear();
      std::stringstream list(a.substr(10));
      for (std::string size; std::getline(list, size, ',');) sizes.push_back(std::stoi(size));
    } else if (a == "--side-by-side") {
      side_by_side = true;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) names = {"scaling", "morning", "growth"};
  District district;
  if (!district.Ready()) {
    std::printf("district_bench: n/a: no PostgreSQL (%s)\n", district.Error().c_str());
    return 0;
  }
  for (const std::string& name : names) {
    if (name == "scaling") Scaling(district, seconds);
    if (name == "morning") Morning(district, seconds);
    if (name == "growth") Growth(district, sizes, side_by_side);
    std::fflush(stdout);
  }
}
