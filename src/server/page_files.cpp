// Reading the page's folder.
#include "server/page_files.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace letrdril::server {
namespace {

// Loads a folder's files into memory once and then answers lookups by name from that map, without
// touching the disk again. The constructor keeps the regular files whose extension is in this
// table, and takes the policy out of index.html only after the whole folder is loaded.
const std::map<std::string, std::string> kTypes = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
};

// The policy when the page names none: nothing but its own files.
constexpr const char* kFallbackPolicy =
    "default-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

PageFiles::PageFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop, so the missing
  // index.html is what raises the error below.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const auto type = kTypes.find(entry.path().extension().string());
    // The extension is matched by case: "a.PNG" is left out.
    if (name.starts_with('.') || type == kTypes.end()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files_[name] = PageFile{type->second, bytes.str()};
  }
  const auto index = files_.find("index.html");
  if (index == files_.end()) throw std::runtime_error(folder + " has no index.html");
  std::smatch match;
  // The attributes must stand in this order, in double quotes; the single quotes of 'self' are
  // part of the capture.
  static const std::regex kPolicyMeta(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\"");
  policy_ =
      std::regex_search(index->second.body, match, kPolicyMeta) ? match[1].str() : kFallbackPolicy;
  // No other site may frame the drill (a header can say it; a meta tag cannot).
  if (policy_.find("frame-ancestors") == std::string::npos) policy_ += "; frame-ancestors 'none'";
}

const PageFile* PageFiles::Find(const std::string& name) const {
  // The map does not change after the constructor, so the returned pointer holds as long as this
  // object.
  const auto it = files_.find(name.empty() ? "index.html" : name);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace letrdril::server
