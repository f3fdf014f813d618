// A stand-in for a class's server, for the senders' tests: HTTPS on a free
// port of 127.0.0.1 with a certificate made for the test, answering posts to
// /api/classes/CODE/runs as the class API does (the runs stored once by
// UUID, each letter once), or with the statuses a test puts first. It keeps
// every post, so a test can see what was sent how often.
#pragma once

#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace letrdril::testing {

inline constexpr const char* kStandInCode = "abcdefghjk";

class StandInClass {
 public:
  // Makes its certificate and key in `folder`, and starts.
  explicit StandInClass(const std::string& folder);
  ~StandInClass();

  std::string link() const;     // https://127.0.0.1:PORT/c/CODE
  std::string ca_file() const;  // the certificate to trust
  int port() const { return port_; }

  // The next posts get these statuses (and are not stored) before the
  // class answers as usual again.
  void AnswerNext(std::vector<int> statuses);
  // While held, a post gets no answer until released (or the stand-in ends).
  void Hold(bool held);

  struct Run {
    std::string name, front_end, version, ended, device;
    long long started = 0;
    std::map<int, int> wrong;  // letter -> wrong
  };
  // The runs stored, by UUID; how often each (UUID, letter) was posted with
  // a 200 answer; the number of posts.
  std::map<std::string, Run> Runs();
  std::map<std::pair<std::string, int>, int> LetterPosts();
  int Posts();
  // Waits until `done` holds over the stored runs, or `limit` passes.
  bool WaitFor(const std::function<bool(const std::map<std::string, Run>&)>& done,
               std::chrono::milliseconds limit);

 private:
  void Answer(const httplib::Request& request, httplib::Response& response);

  std::string folder_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> next_;
  bool held_ = false;
  bool closing_ = false;
  int posts_ = 0;
  std::map<std::string, Run> runs_;
  std::map<std::pair<std::string, int>, int> letter_posts_;
};

// Makes a self-signed certificate for 127.0.0.1 (cert.pem, key.pem in
// `folder`) with the openssl program.
void MakeTestCertificate(const std::string& folder);

}  // namespace letrdril::testing
