// libcurl, set up for the tests.
#include "https_client.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace letrdril::server::testing {
namespace {

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* out) {
  const std::string line(data, size * count);
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

}  // namespace

HttpsClient::HttpsClient(const std::string& base_url, const std::string& certificate)
    : base_(base_url), curl_(curl_easy_init()) {
  curl_easy_setopt(curl_, CURLOPT_CAINFO, certificate.c_str());
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);  // paths with .. go as they are
}

HttpsClient::~HttpsClient() {
  curl_easy_cleanup(curl_);
}

HttpAnswer HttpsClient::Perform(const std::string& path, const std::vector<std::string>& headers) {
  HttpAnswer answer;
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl_, CURLOPT_URL, (base_ + path).c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &answer.headers);
  if (curl_easy_perform(curl_) == CURLE_OK) {
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  curl_slist_free_all(list);
  return answer;
}

HttpAnswer HttpsClient::Get(const std::string& path, const std::vector<std::string>& headers) {
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  return Perform(path, headers);
}

HttpAnswer HttpsClient::Post(const std::string& path, const std::string& body,
                             const std::string& content_type,
                             const std::vector<std::string>& headers) {
  std::vector<std::string> all = headers;
  all.push_back("Content-Type: " + content_type);
  all.push_back("Expect:");
  curl_easy_setopt(curl_, CURLOPT_POST, 1L);
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  HttpAnswer answer = Perform(path, all);
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
  return answer;
}

HttpAnswer HttpsClient::PostRuns(const std::string& code, const std::string& body) {
  return Post("/api/classes/" + code + "/runs", body, "application/json");
}

bool HttpsClient::LogIn(const std::string& name, const std::string& password) {
  const HttpAnswer answer = Post("/teacher/login", "name=" + name + "&password=" + password,
                                 "application/x-www-form-urlencoded");
  return answer.status == 303;
}

std::string HttpsClient::Csrf() {
  const HttpAnswer page = Get("/teacher");
  std::smatch match;
  static const std::regex kToken("name=\"csrf\" value=\"([^\"]+)\"");
  return std::regex_search(page.body, match, kToken) ? match[1].str() : "";
}

std::string HttpsClient::MakeClass(const std::string& name) {
  const HttpAnswer answer = Post("/teacher/classes", "csrf=" + Csrf() + "&name=" + name,
                                 "application/x-www-form-urlencoded");
  std::smatch match;
  static const std::regex kCode("/teacher/c/([a-z0-9]+)/");
  const std::string location =
      answer.headers.count("location") ? answer.headers.at("location") : "";
  return std::regex_search(location, match, kCode) ? match[1].str() : "";
}

std::string HttpsClient::SessionCookie() {
  curl_slist* cookies = nullptr;
  curl_easy_getinfo(curl_, CURLINFO_COOKIELIST, &cookies);
  std::string value;
  for (curl_slist* c = cookies; c; c = c->next) {
    const std::string line = c->data;
    const std::size_t tab = line.rfind('\t');
    if (line.find("\tletrdril_session\t") != std::string::npos) value = line.substr(tab + 1);
  }
  curl_slist_free_all(cookies);
  return value;
}

std::string RunJson(const std::string& uuid, const std::string& name, const std::string& ended,
                    const std::vector<std::pair<int, int>>& letters) {
  nlohmann::json run = {{"run", uuid},
                        {"name", name},
                        {"started", 1796083200},
                        {"front_end", "page"},
                        {"version", "1.0.0"},
                        {"ended", ended},
                        {"letters", nlohmann::json::array()}};
  for (const auto& [letter, wrong] : letters) {
    run["letters"].push_back(
        {{"letter", letter}, {"wrong", wrong}, {"put_aside", wrong >= 2}, {"seconds", 1.5}});
  }
  return run.dump();
}

std::string PostJson(const std::string& device, const std::vector<std::string>& runs) {
  std::string body = "{\"device\": \"" + device + "\", \"runs\": [";
  for (std::size_t i = 0; i < runs.size(); ++i) body += (i ? "," : "") + runs[i];
  return body + "]}";
}

}  // namespace letrdril::server::testing
