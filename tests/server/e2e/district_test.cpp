// A district's servers on one PostgreSQL (started by the test): a database
// that is wrong or out of reach stops the server at start with a clear
// message; PostgreSQL stopped and started under a load loses nothing that
// was acknowledged, keeps retried letters once, and the server's log says
// once that it is down and once that it is back; two servers behind nginx
// (docs/district-nginx.conf), one killed under a load: the other takes the
// devices and the teacher's session.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "https_client.h"
#include "postgres_cluster.h"
#include "server/pg_connection.h"
#include "server/postgres_server_store.h"
#include "server/teacher_auth.h"
#include "server_process.h"

namespace letrdril::server::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Letter = std::pair<std::string, int>;  // (run, letter)

class DistrictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::letrdril::testing::PostgresCluster& cluster = ::letrdril::testing::SharedPostgres();
    if (!cluster.Error().empty()) GTEST_SKIP() << "no PostgreSQL: " << cluster.Error();
    const std::string database = cluster.NewDatabase();
    ASSERT_FALSE(database.empty());
    url_ = cluster.Url(database);
    PostgresServerStore store(url_, 1);
    store.SetTeacher("ann", HashPassword("password1"));
  }
  static ::letrdril::testing::PostgresCluster& Cluster() {
    return ::letrdril::testing::SharedPostgres();
  }
  std::set<Letter> StoredLetters(const std::string& code, std::size_t* rows) {
    PostgresServerStore store(url_, 1);
    std::set<Letter> stored;
    *rows = 0;
    for (const ClassRun& run : store.ClassRuns(code, std::nullopt)) {
      for (const LetterRecord& letter : run.record.letters) {
        stored.emplace(run.uuid, letter.letter);
        ++*rows;
      }
    }
    return stored;
  }
  std::string url_;
  TempDir state_;
};

// The server's output and exit code when it is started with `options`.
std::pair<std::string, int> RunServer(const std::string& state, const std::string& options) {
  const std::string command = std::string(LETRDRIL_SERVER_BINARY) + " --state '" + state +
                              "' --port 0 --address 127.0.0.1 " + options + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(DistrictTest, AWrongPasswordAnUnreachableDatabaseOrANewerSchemaStopTheStart) {
  const std::string port = std::to_string(Cluster().Port());
  const std::string wrong = std::string("postgresql://") + Cluster().kUser +
                            ":wrong-secret-pw@127.0.0.1:" + port + "/postgres";
  {
    std::ofstream file(state_.path() + "/database-url");
    file << wrong << "\n";
  }
  // A database of a newer schema, beside the test's own.
  const std::string newer = Cluster().NewDatabase();
  {
    PostgresServerStore store(Cluster().Url(newer), 1);
    PgConnection(Cluster().Url(newer)).Execute("UPDATE letrdril_server_schema SET version = 99");
  }
  const struct {
    std::string options;
    std::string said;
  } cases[] = {
      {"--database '" + wrong + "'", "password authentication failed"},
      {"--database-file '" + state_.path() + "/database-url'", "password authentication failed"},
      // Port 1 on this machine: nothing listens there.
      {"--database 'postgresql://x:secret-pw@127.0.0.1:1/x'", "Connection refused"},
      {"--database '" + Cluster().Url(newer) + "'", "newer than this server's"},
      {"--database-file '" + state_.path() + "/no-such-file'", "cannot read"},
  };
  for (const auto& test : cases) {
    const auto [output, code] = RunServer(state_.path(), test.options);
    EXPECT_EQ(code, 1) << test.options << "\n" << output;
    EXPECT_NE(output.find(test.said), std::string::npos) << test.options << "\n" << output;
    EXPECT_EQ(output.find("secret-pw"), std::string::npos) << output;
    EXPECT_EQ(output.find(Cluster().Password()), std::string::npos) << output;
    EXPECT_EQ(output.find("serving"), std::string::npos) << output;
  }
}

// A device that sends each letter until it is acknowledged, as the page's
// outbox does (a 503 or 429 is tried again a moment later).
struct RetryingDevice {
  int number = 0;
  std::set<Letter> acknowledged;
  int refused = 0;  // answers that were not 200
  void Drill(HttpsClient& client, const std::string& code, const std::atomic<bool>& stop) {
    const std::string device = "device-" + std::to_string(2000000000 + number);
    const std::string name = "child" + std::to_string(number);
    for (int run = 0; !stop; ++run) {
      char uuid[40];
      std::snprintf(uuid, sizeof uuid, "%08d-0000-4000-8000-%012d", number, run);
      for (int letter = 0; letter < 26; ++letter) {
        const std::string post = PostJson(
            device,
            {RunJson(uuid, name, letter == 25 ? "finished" : "unknown", {{letter, letter % 3}})});
        const auto give_up = Clock::now() + std::chrono::seconds(60);
        while (client.PostRuns(code, post).status != 200) {
          ++refused;
          if (Clock::now() > give_up) return;  // the test fails on the letter missing
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        acknowledged.emplace(uuid, letter);
      }
    }
  }
};

TEST_F(DistrictTest, PostgresStoppedAndStartedUnderALoadLosesNothingAndKeepsRetriesOnce) {
  ServerProcess server(state_.path(), {"--database", url_, "--database-connections", "3"});
  std::string code;
  {
    HttpsClient teacher(server.url(), server.certificate());
    ASSERT_TRUE(teacher.LogIn("ann", "password1"));
    code = teacher.MakeClass("3B");
  }
  constexpr int kDevices = 6;
  std::vector<RetryingDevice> devices(kDevices);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int d = 0; d < kDevices; ++d) {
    devices[d].number = d;
    threads.emplace_back([&, d] {
      HttpsClient client(server.url(), server.certificate());
      devices[d].Drill(client, code, stop);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(Cluster().Stop());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(Cluster().Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;  // each device finishes the letter it is on
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(server.Running());

  std::size_t rows = 0;
  const std::set<Letter> stored = StoredLetters(code, &rows);
  std::set<Letter> acknowledged;
  int refused = 0;
  for (const RetryingDevice& device : devices) {
    acknowledged.insert(device.acknowledged.begin(), device.acknowledged.end());
    refused += device.refused;
  }
  EXPECT_GT(refused, 0) << "the outage was not seen";
  EXPECT_EQ(stored, acknowledged);  // nothing lost; nothing stored that was never acknowledged
  EXPECT_EQ(rows, stored.size());   // none twice

  // However many posts were refused, the log says it once each way.
  const std::string log = server.output();
  const auto count = [&log](const std::string& line) {
    int times = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++times;
    }
    return times;
  };
  EXPECT_EQ(count("the store cannot be used"), 1) << log;
  // On one line, whatever the database's own message was.
  const std::size_t said = log.find("the store cannot be used");
  EXPECT_EQ(log.find("letrdril-server: the store works again", said), log.find('\n', said) + 1)
      << log;
  EXPECT_EQ(count("the store works again"), 1) << log;
  EXPECT_LT(log.find("the store cannot be used"), log.find("the store works again")) << log;
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// nginx with the repository's district configuration, its names filled in.
class Nginx {
 public:
  Nginx(const std::string& folder, const std::map<std::string, std::string>& names) {
    std::ifstream in(std::string(LETRDRIL_SOURCE_DIR) + "/docs/district-nginx.conf");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    for (const auto& [name, value] : names) {
      for (std::size_t at; (at = config.find("@" + name + "@")) != std::string::npos;) {
        config.replace(at, name.size() + 2, value);
      }
    }
    std::ofstream(folder + "/nginx.conf") << config;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("nginx", "nginx", "-p", folder.c_str(), "-c", (folder + "/nginx.conf").c_str(), "-e",
               (folder + "/nginx-error.log").c_str(), "-g", "daemon off;", nullptr);
      ::_exit(127);
    }
    const int port = std::stoi(names.at("PORT"));
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!Listening(port) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Nginx() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(DistrictTest, OneOfTwoServersKilledBehindNginxTheOtherTakesTheDevicesAndTheTeacher) {
  if (std::system("command -v nginx >/dev/null 2>&1") != 0) GTEST_SKIP() << "no nginx";
  TempDir second_state, balancer;
  auto first =
      std::make_unique<ServerProcess>(state_.path(), std::vector<std::string>{"--database", url_});
  const std::string certificate = first->certificate(), key = state_.path() + "/key.pem";
  auto second = std::make_unique<ServerProcess>(
      second_state.path(),
      std::vector<std::string>{"--database", url_, "--certificate", certificate, "--key", key});
  const int port = FreePort();
  Nginx nginx(balancer.path(), {{"STATE", balancer.path()},
                                {"SERVER1", std::to_string(first->port())},
                                {"SERVER2", std::to_string(second->port())},
                                {"PORT", std::to_string(port)},
                                {"CERTIFICATE", certificate},
                                {"KEY", key},
                                {"SERVER_CERTIFICATE", certificate}});
  const std::string url = "https://127.0.0.1:" + std::to_string(port);
  HttpsClient teacher(url, certificate);
  ASSERT_TRUE(teacher.LogIn("ann", "password1"));
  const std::string code = teacher.MakeClass("3B");
  ASSERT_FALSE(code.empty());

  constexpr int kDevices = 6;
  std::vector<RetryingDevice> devices(kDevices);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int d = 0; d < kDevices; ++d) {
    devices[d].number = d;
    threads.emplace_back([&, d] {
      HttpsClient client(url, certificate);
      devices[d].Drill(client, code, stop);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  second->Kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  // The teacher's session goes on, whichever server answers.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(teacher.Get("/teacher/c/" + code + "/").status, 200);
  }
  std::size_t rows = 0;
  const std::set<Letter> stored = StoredLetters(code, &rows);
  std::set<Letter> acknowledged;
  for (const RetryingDevice& device : devices) {
    acknowledged.insert(device.acknowledged.begin(), device.acknowledged.end());
  }
  EXPECT_GT(acknowledged.size(), 26u);
  EXPECT_EQ(stored, acknowledged);
  EXPECT_EQ(rows, stored.size());
}

}  // namespace
}  // namespace letrdril::server::testing
