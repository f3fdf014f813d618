// A test's HTTPS client over libcurl: trusts only the server's own
// certificate, keeps cookies between requests, never follows redirects.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

namespace letrdril::server::testing {

struct HttpAnswer {
  long status = 0;  // 0: no answer (the connection failed or was dropped)
  std::string body;
  std::map<std::string, std::string> headers;  // names in small letters
};

class HttpsClient {
 public:
  HttpsClient(const std::string& base_url, const std::string& certificate);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  HttpAnswer Get(const std::string& path, const std::vector<std::string>& headers = {});
  HttpAnswer Post(const std::string& path, const std::string& body, const std::string& content_type,
                  const std::vector<std::string>& headers = {});
  // A JSON post of runs to the class.
  HttpAnswer PostRuns(const std::string& code, const std::string& body);

  // Logs in; the class page's CSRF token after that.
  bool LogIn(const std::string& name, const std::string& password);
  std::string Csrf();
  // Makes a class and gives its code.
  std::string MakeClass(const std::string& name);
  // The cookie's value, or "" (to replay it elsewhere).
  std::string SessionCookie();

 private:
  HttpAnswer Perform(const std::string& path, const std::vector<std::string>& headers);
  std::string base_;
  CURL* curl_;
};

// A run as a device sends it, with letters as (letter, wrong) pairs.
std::string RunJson(const std::string& uuid, const std::string& name, const std::string& ended,
                    const std::vector<std::pair<int, int>>& letters);
std::string PostJson(const std::string& device, const std::vector<std::string>& runs);

}  // namespace letrdril::server::testing
