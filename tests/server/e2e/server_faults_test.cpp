// The server under faults: killed with SIGKILL while devices send letters
// and started again (every letter acknowledged is there, none twice, and
// the devices' queued runs arrive), stopped with SIGTERM while they send,
// slow clients that hold connections, and a flood of connections past the
// cap.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "https_client.h"
#include "server/sqlite_server_store.h"
#include "server_process.h"

namespace letrdril::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string Uuid(int device, int run) {
  char text[40];
  std::snprintf(text, sizeof text, "%08d-0000-4000-8000-%012d", device, run);
  return text;
}

std::string Device(int device) {
  return "device-" + std::to_string(1000000000 + device);
}

// One device: its runs, each sent as the drill sends them (at the start,
// after each letter, at the end) until a post fails; what was acknowledged.
struct SimulatedDevice {
  int number = 0;
  std::set<std::pair<std::string, int>> acknowledged;  // (run, letter)
  int runs = 0;
  void Drill(HttpsClient& client, const std::string& code, const std::atomic<bool>& stop) {
    for (int run = 0; !stop; ++run) {
      const std::string uuid = Uuid(number, run);
      const std::string name = "child" + std::to_string(number);
      runs = run + 1;
      if (client.PostRuns(code, PostJson(Device(number), {RunJson(uuid, name, "unknown", {})}))
              .status != 200)
        return;
      for (int letter = 0; letter < 26; ++letter) {
        const HttpAnswer answer = client.PostRuns(
            code,
            PostJson(Device(number), {RunJson(uuid, name, letter == 25 ? "finished" : "unknown",
                                              {{letter, letter % 3}})}));
        if (answer.status != 200) return;
        acknowledged.emplace(uuid, letter);
      }
    }
  }
  // The whole outbox again, as a device sends it when it next can.
  int Resend(HttpsClient& client, const std::string& code) {
    int stored = 0;
    for (int run = 0; run < runs; ++run) {
      std::vector<std::pair<int, int>> letters;
      for (int letter = 0; letter < 26; ++letter) letters.emplace_back(letter, letter % 3);
      const HttpAnswer answer = client.PostRuns(
          code,
          PostJson(Device(number), {RunJson(Uuid(number, run), "child" + std::to_string(number),
                                            "finished", letters)}));
      EXPECT_EQ(answer.status, 200) << answer.body;
      stored += std::stoi(answer.body.substr(answer.body.rfind(':') + 1));
    }
    return stored;
  }
};

TEST(ServerFaults, AfterASigkillEveryAcknowledgedLetterIsThereOnceAndQueuedRunsArrive) {
  TempDir state;
  ASSERT_EQ(AddTeacher(state.path(), "ann", "password1"), 0);
  auto server = std::make_unique<ServerProcess>(state.path());
  std::string code;
  {
    HttpsClient teacher(server->url(), server->certificate());
    ASSERT_TRUE(teacher.LogIn("ann", "password1"));
    code = teacher.MakeClass("3B");
  }
  constexpr int kDevices = 6;
  std::vector<SimulatedDevice> devices(kDevices);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int d = 0; d < kDevices; ++d) {
    devices[d].number = d;
    threads.emplace_back([&, d] {
      HttpsClient client(server->url(), server->certificate());
      devices[d].Drill(client, code, stop);
    });
  }
  // Killed in the middle of the class: once some letters are in.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SqliteServerStore peek(state.path() + "/server.sqlite");
    const auto runs = peek.ClassRuns(code, std::nullopt);
    std::size_t letters = 0;
    for (const auto& run : runs) letters += run.record.letters.size();
    if (letters >= 150 || Clock::now() > deadline) break;
  }
  server->Kill();
  stop = true;
  for (std::thread& thread : threads) thread.join();

  server = std::make_unique<ServerProcess>(state.path());
  std::set<std::pair<std::string, int>> stored;
  std::size_t rows = 0;
  {
    SqliteServerStore store(state.path() + "/server.sqlite");
    for (const ClassRun& run : store.ClassRuns(code, std::nullopt)) {
      for (const LetterRecord& letter : run.record.letters) {
        stored.emplace(run.uuid, letter.letter);
        ++rows;
      }
    }
  }
  std::size_t acknowledged = 0;
  for (const SimulatedDevice& device : devices) {
    acknowledged += device.acknowledged.size();
    for (const auto& letter : device.acknowledged) {
      EXPECT_TRUE(stored.count(letter)) << letter.first << " letter " << letter.second;
    }
  }
  EXPECT_GT(acknowledged, 0u);
  EXPECT_EQ(rows, stored.size());

  // The devices send their outboxes again: what was missing arrives, once.
  HttpsClient client(server->url(), server->certificate());
  std::size_t expected = 0, arrived = 0;
  for (SimulatedDevice& device : devices) {
    expected += static_cast<std::size_t>(device.runs) * 26;
    arrived += static_cast<std::size_t>(device.Resend(client, code));
  }
  EXPECT_EQ(stored.size() + arrived, expected);
  SqliteServerStore store(state.path() + "/server.sqlite");
  std::size_t final_rows = 0;
  for (const ClassRun& run : store.ClassRuns(code, std::nullopt)) {
    final_rows += run.record.letters.size();
    EXPECT_EQ(run.record.end, RunEnd::kFinished);
  }
  EXPECT_EQ(final_rows, expected);
}

// A TCP connection to the server that sends nothing (or a few bytes).
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the server has closed the connection (within the time).
bool ClosedWithin(int fd, std::chrono::milliseconds time) {
  const auto deadline = Clock::now() + time;
  while (Clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 100) > 0) {
      char byte;
      const ssize_t got = ::recv(fd, &byte, 1, 0);
      if (got <= 0) return true;
    }
  }
  return false;
}

// Stopped with SIGTERM while devices post: the server ends at once and
// cleanly (exit 0, nothing reported under the sanitizers), and every letter
// it acknowledged is in the file.
TEST(ServerFaults, ASigtermWhileDevicesPostEndsTheServerCleanly) {
  TempDir state;
  ASSERT_EQ(AddTeacher(state.path(), "ann", "password1"), 0);
  ServerProcess server(state.path());
  std::string code;
  {
    HttpsClient teacher(server.url(), server.certificate());
    ASSERT_TRUE(teacher.LogIn("ann", "password1"));
    code = teacher.MakeClass("3B");
  }
  constexpr int kDevices = 8;
  std::vector<SimulatedDevice> devices(kDevices);
  std::atomic<bool> stop{false};
  std::atomic<int> posting{0};
  std::vector<std::thread> threads;
  for (int d = 0; d < kDevices; ++d) {
    devices[d].number = d;
    threads.emplace_back([&, d] {
      HttpsClient client(server.url(), server.certificate());
      ++posting;
      devices[d].Drill(client, code, stop);
    });
  }
  while (posting < kDevices) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int status = server.Stop();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server.output();
  // Every letter acknowledged before the stop is there.
  SqliteServerStore store(state.path() + "/server.sqlite");
  std::set<std::pair<std::string, int>> stored;
  for (const ClassRun& run : store.ClassRuns(code, std::nullopt)) {
    for (const LetterRecord& letter : run.record.letters) stored.emplace(run.uuid, letter.letter);
  }
  for (const SimulatedDevice& device : devices) {
    for (const auto& letter : device.acknowledged) EXPECT_TRUE(stored.count(letter));
  }
}

TEST(ServerFaults, AFloodOfConnectionsPastTheCapPasses) {
  TempDir state;
  // A deadline far longer than the test: only the cap is at work here.
  ServerProcess server(state.path(), {"--request-timeout", "120", "--max-connections", "8"});
  HttpsClient client(server.url(), server.certificate());
  ASSERT_EQ(client.Get("/").status, 200);
  // Eight connections that never say a word fill the cap: a ninth is
  // closed at once, and the server answers no one new until they go.
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(Connect(server.port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int extra = Connect(server.port());
  EXPECT_TRUE(ClosedWithin(extra, std::chrono::seconds(5)));
  ::close(extra);
  HttpsClient during(server.url(), server.certificate());
  EXPECT_EQ(during.Get("/").status, 0);
  for (int fd : idle) ::close(fd);
  // The flood gone, the server serves again.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  long status = 0;
  while (status != 200 && Clock::now() < deadline) status = client.Get("/").status;
  EXPECT_EQ(status, 200);
}

TEST(ServerFaults, SlowClientsAreDropped) {
  TempDir state;
  ServerProcess server(state.path(), {"--request-timeout", "2"});
  HttpsClient client(server.url(), server.certificate());
  ASSERT_EQ(client.Get("/").status, 200);
  // A connection that says nothing is closed at the deadline.
  const int silent = Connect(server.port());
  EXPECT_TRUE(ClosedWithin(silent, std::chrono::seconds(10)));
  ::close(silent);

  // A body sent a byte at a time is cut off at the deadline, not read for
  // as long as the client likes.
  CURL* slow = curl_easy_init();
  struct Drip {
    int sent = 0;
  } drip;
  curl_easy_setopt(slow, CURLOPT_URL, (server.url() + "/api/classes/2222222222/runs").c_str());
  curl_easy_setopt(slow, CURLOPT_CAINFO, server.certificate().c_str());
  curl_easy_setopt(slow, CURLOPT_POST, 1L);
  curl_easy_setopt(slow, CURLOPT_POSTFIELDSIZE, 100000L);
  curl_easy_setopt(slow, CURLOPT_READDATA, &drip);
  curl_easy_setopt(
      slow, CURLOPT_READFUNCTION,
      +[](char* out, std::size_t, std::size_t, void* data) -> std::size_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++static_cast<Drip*>(data)->sent;
        out[0] = ' ';
        return 1;
      });
  curl_easy_setopt(slow, CURLOPT_TIMEOUT, 30L);
  const auto started = Clock::now();
  curl_easy_perform(slow);
  curl_easy_cleanup(slow);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
  EXPECT_LT(drip.sent, 100);
  EXPECT_EQ(client.Get("/").status, 200);
}

}  // namespace
}  // namespace letrdril::server::testing
