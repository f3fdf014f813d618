// The page's files (the built web page's folder), read once at start and
// served from memory: at `/` and under every class's link. Also the page's
// own Content-Security-Policy, read from its index.html, to be sent as a
// header with each of its files.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace letrdril::server {

struct PageFile {
  std::string content_type;
  std::string body;
};

class PageFiles {
 public:
  // Throws std::runtime_error when the folder has no index.html.
  explicit PageFiles(const std::string& folder);

  // `name`: a file name of the folder ("" means index.html); none for any
  // other name (sub-folders, "..", hidden files).
  const PageFile* Find(const std::string& name) const;
  const std::string& policy() const { return policy_; }

 private:
  std::map<std::string, PageFile> files_;
  std::string policy_;
};

}  // namespace letrdril::server
