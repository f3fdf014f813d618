// The devices' API of the real server: the bad requests as a table of
// requests and answers, a device's rate limit, the page's files under a
// class's link, and plain http only redirecting.
#include <gtest/gtest.h>

#include <regex>

#include "https_client.h"
#include "server_process.h"

namespace letrdril::server::testing {
namespace {

// Each test starts its own server on a new state folder, logs a teacher in and makes one class,
// whose code goes into the request paths. The order in SetUp matters: the account comes before the
// login, the server before the client that needs its address and certificate, the login before the
// class. The tests then send requests through that client and compare status, body and headers.
// The device and run ids are constants, so repeated posts are about the same run.
const std::string kDevice = "device-0123456789ab";
const std::string kUuid = "01234567-89ab-cdef-0123-456789abcdef";

class ServerApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(AddTeacher(state_.path(), "ann", "password1"), 0);
    // Port 0 lets the system pick a free port for plain http. The redirect test finds the number
    // in the server's output.
    server_ = std::make_unique<ServerProcess>(state_.path(),
                                              std::vector<std::string>{"--http-port", "0"});
    client_ = std::make_unique<HttpsClient>(server_->url(), server_->certificate());
    ASSERT_TRUE(client_->LogIn("ann", "password1"));
    code_ = client_->MakeClass("3B");
    ASSERT_EQ(code_.size(), 10u);
  }
  // Members are destroyed in reverse order, so the server has been stopped and waited for before
  // its state folder is removed.
  TempDir state_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<HttpsClient> client_;
  std::string code_;
};

TEST_F(ServerApiTest, AnswersEachRequestAsTheContractSays) {
  const std::string good = PostJson(kDevice, {RunJson(kUuid, "Ann", "unknown", {{0, 1}})});
  // 101 entries, one past the limit of 100. They share one uuid, so the refusal counts entries and
  // not different runs.
  std::string runs101;
  for (int i = 0; i < 101; ++i)
    runs101 += std::string(i ? "," : "") + RunJson(kUuid, "Ann", "unknown", {});
  const std::string api = "/api/classes/" + code_ + "/runs";
  // The first row stores the run and the second sends it again with a charset; the rows after them
  // must be refused. An empty error skips the check of the body.
  const struct {
    std::string path, body, type;
    long status;
    std::string error;  // a part of the error's words
  } kCases[] = {
      {api, good, "application/json", 200, ""},
      {api, good, "application/json; charset=utf-8", 200, ""},
      {"/api/classes/2222222222/runs", good, "application/json", 404, "unknown class"},
      {"/api/classes/x/runs", good, "application/json", 404, "unknown class"},
      {api, good, "text/plain", 415, "application/json"},
      {api, good, "", 415, "application/json"},
      {api, std::string(256 * 1024 + 1, ' '), "application/json", 413, "too large"},
      {api, "{\"device\": ", "application/json", 400, "not JSON"},
      {api, "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}", "application/json",
       400, "too deep"},
      {api, "{\"device\": 5, \"runs\": []}", "application/json", 400, "device"},
      {api, "{\"device\": \"" + kDevice + "\", \"runs\": [" + runs101 + "]}", "application/json",
       400, "more than 100"},
      {api, PostJson(kDevice, {RunJson(kUuid, std::string(256, 'a'), "unknown", {})}),
       "application/json", 400, "over 255"},
      {api, PostJson(kDevice, {RunJson(kUuid, "Ann", "unknown", {{26, 0}})}), "application/json",
       400, "out of range"},
      {api, PostJson(kDevice, {RunJson(kUuid, "Ann", "unknown", {{0, -1}})}), "application/json",
       400, "out of range"},
  };
  for (const auto& c : kCases) {
    const HttpAnswer answer = client_->Post(c.path, c.body, c.type);
    // Some bodies are over 256 KiB, so a failure prints only the first 80 characters.
    EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 80) << " -> " << answer.body;
    if (!c.error.empty()) {
      EXPECT_NE(answer.body.find(c.error), std::string::npos) << answer.body;
    }
  }
  EXPECT_EQ(client_->Get(api).status, 405);
  // After all of that the server serves as before, with one run kept once.
  const HttpAnswer again = client_->PostRuns(code_, good);
  EXPECT_EQ(again.status, 200);
  // The table's first row already stored this uuid with letter 0, so the repeat is accepted but
  // adds nothing.
  EXPECT_EQ(again.body, "{\"stored_runs\": 0, \"stored_letters\": 0}");
}

TEST_F(ServerApiTest, RateLimitsOneDeviceAndNotTheOthers) {
  const std::string post = PostJson(kDevice, {RunJson(kUuid, "Ann", "unknown", {})});
  HttpAnswer answer;
  // The status starts at 0, so at least one post goes out. The loop ends at the first 429 or after
  // 200 posts, and the assertion below tells the two apart.
  for (int i = 0; i < 200 && answer.status != 429; ++i) answer = client_->PostRuns(code_, post);
  ASSERT_EQ(answer.status, 429);
  EXPECT_GE(std::stoi(answer.headers.at("retry-after")), 1);
  // Same client, class and run uuid; only the device id differs, so the limit must be counted by
  // device.
  const std::string other = PostJson("device-other-device", {RunJson(kUuid, "Ann", "unknown", {})});
  EXPECT_EQ(client_->PostRuns(code_, other).status, 200);
}

TEST_F(ServerApiTest, ServesThePageUnderAClassLinkAndOnlyRedirectsOnPlainHttp) {
  const HttpAnswer root = client_->Get("/");
  ASSERT_EQ(root.status, 200);
  EXPECT_NE(root.headers.at("content-security-policy").find("default-src 'none'"),
            std::string::npos);
  const HttpAnswer in_class = client_->Get("/c/" + code_ + "/");
  EXPECT_EQ(in_class.status, 200);
  EXPECT_EQ(in_class.body, root.body);
  EXPECT_EQ(client_->Get("/c/" + code_ + "/page.js").body, client_->Get("/page.js").body);
  EXPECT_EQ(client_->Get("/c/" + code_).status, 303);
  // An unknown class, a missing file, a dot file, and steps to the parent folder written plainly
  // and as %2e%2e, the percent-encoded "..".
  for (const std::string& path :
       std::vector<std::string>{"/c/2222222222/", "/c/" + code_ + "/../page.js", "/nothing.js",
                                "/c/" + code_ + "/%2e%2e/x", "/.hidden"}) {
    EXPECT_EQ(client_->Get(path).status, 404) << path;
  }
  std::smatch match;
  // The match keeps iterators into the searched string, so the output needs a named copy that
  // outlives it.
  const std::string said = server_->output();
  ASSERT_TRUE(std::regex_search(said, match, std::regex("plain http on port ([0-9]+)")));
  HttpsClient plain("http://127.0.0.1:" + match[1].str(), server_->certificate());
  const HttpAnswer redirect = plain.Get("/c/" + code_ + "/", {"Host: school.test:8080"});
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.headers.at("location"),
            "https://school.test:" + std::to_string(server_->port()) + "/c/" + code_ + "/");
  EXPECT_EQ(redirect.body.find("drill"), std::string::npos);
}

}  // namespace
}  // namespace letrdril::server::testing
