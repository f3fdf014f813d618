// The stand-in class server, on cpp-httplib's TLS server.
#include "stand_in_class.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace letrdril::testing {

void MakeTestCertificate(const std::string& folder) {
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      folder + "/key.pem' -out '" + folder + "/cert.pem' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
}

StandInClass::StandInClass(const std::string& folder) : folder_(folder) {
  MakeTestCertificate(folder);
  server_ = std::make_unique<httplib::SSLServer>((folder + "/cert.pem").c_str(),
                                                 (folder + "/key.pem").c_str());
  server_->Post(std::string("/api/classes/") + kStandInCode + "/runs",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Answer(request, response);
                });
  // Binding comes before the thread starts, so port_ is known for link(), and a failed bind throws
  // while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the stand-in found no port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StandInClass::~StandInClass() {
  {
    std::lock_guard lock(mutex_);
    // Releases posts still held in Answer; without it, a test that ends with Hold on would leave
    // join waiting for them.
    closing_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

std::string StandInClass::link() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/c/" + kStandInCode;
}

// The certificate is self-signed, so it serves as its own authority file.
std::string StandInClass::ca_file() const {
  return folder_ + "/cert.pem";
}

void StandInClass::AnswerNext(std::vector<int> statuses) {
  std::lock_guard lock(mutex_);
  next_.insert(next_.end(), statuses.begin(), statuses.end());
}

void StandInClass::Hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  changed_.notify_all();
}

void StandInClass::Answer(const httplib::Request& request, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  // Counted before the hold, so a test can see that a post has arrived while its answer is still
  // kept back.
  ++posts_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !held_ || closing_; });
  // A queued status answers one post, whose body is not stored: after {503, 429, 408}, the fourth
  // post is the first to be read.
  if (!next_.empty()) {
    response.status = next_.front();
    next_.pop_front();
    response.set_content("{\"error\":\"as the test asked\"}", "application/json");
    return;
  }
  if (request.get_header_value("Content-Type") != "application/json") {
    response.status = 415;
    return;
  }
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.contains("runs") || !body.contains("device")) {
    response.status = 400;
    return;
  }
  int stored_runs = 0, stored_letters = 0;
  for (const nlohmann::json& run : body["runs"]) {
    const std::string uuid = run["run"].get<std::string>();
    auto [it, made] = runs_.try_emplace(uuid);
    if (made) {
      ++stored_runs;
      it->second.name = run["name"].get<std::string>();
      it->second.front_end = run["front_end"].get<std::string>();
      it->second.version = run["version"].get<std::string>();
      it->second.started = run["started"].get<long long>();
      it->second.device = body["device"].get<std::string>();
    }
    const std::string ended = run["ended"].get<std::string>();
    // A growing run is posted again under the same uuid; a late "unknown" must not replace an end
    // such as "finished".
    if (ended != "unknown" || it->second.ended.empty()) it->second.ended = ended;
    for (const nlohmann::json& letter : run["letters"]) {
      const int number = letter["letter"].get<int>();
      // Repeats are counted here, while emplace keeps the first `wrong`: a letter sent twice
      // counts 2 but is stored once.
      ++letter_posts_[{uuid, number}];
      if (it->second.wrong.emplace(number, letter["wrong"].get<int>()).second) ++stored_letters;
    }
  }
  changed_.notify_all();
  response.set_content(
      nlohmann::json({{"stored_runs", stored_runs}, {"stored_letters", stored_letters}}).dump(),
      "application/json");
}

std::map<std::string, StandInClass::Run> StandInClass::Runs() {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::map<std::pair<std::string, int>, int> StandInClass::LetterPosts() {
  std::lock_guard lock(mutex_);
  return letter_posts_;
}

int StandInClass::Posts() {
  std::lock_guard lock(mutex_);
  return posts_;
}

bool StandInClass::WaitFor(const std::function<bool(const std::map<std::string, Run>&)>& done,
                           std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // `done` runs with mutex_ held, so it should look only at the map it is given, not call back
  // into this object.
  return changed_.wait_for(lock, limit, [&] { return done(runs_); });
}

}  // namespace letrdril::testing
