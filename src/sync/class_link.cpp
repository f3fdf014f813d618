// The class link's parts: "https://", a host name, an IPv4 address or an
// IPv6 one in brackets, an optional port, "/c/" and the code. Nothing else
// (no user, query or fragment), so that the link cannot point the runs at
// anything but a class.
#include "sync/class_link.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace letrdril {
namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::string_view kClassPath = "/c/";

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool IsAddressCharacter(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// "host" or "[v6]", lowercased; nullopt if not one.
std::optional<std::string> Host(std::string_view host) {
  if (host.empty() || host.size() > 253) return std::nullopt;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']' ||
        !std::all_of(host.begin() + 1, host.end() - 1, IsAddressCharacter))
      return std::nullopt;
  } else if (!std::all_of(host.begin(), host.end(), IsHostCharacter) || host.front() == '.' ||
             host.front() == '-') {
    return std::nullopt;
  }
  std::string lower(host);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsPort(std::string_view port) {
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

bool IsCode(std::string_view code) {
  return code.size() == kClassCodeLength &&
         code.find_first_not_of(kClassCodeCharacters) == std::string_view::npos;
}

}  // namespace

std::optional<ClassLink> ParseClassLink(std::string_view text) {
  if (!text.starts_with(kScheme)) return std::nullopt;
  text.remove_prefix(kScheme.size());
  const std::size_t path_at = text.find('/');
  if (path_at == std::string_view::npos) return std::nullopt;
  std::string_view authority = text.substr(0, path_at);
  std::string_view path = text.substr(path_at);
  // The port follows the last ':' outside an IPv6 address's brackets.
  std::string_view port;
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    if (!IsPort(port)) return std::nullopt;
  }
  const std::optional<std::string> host = Host(authority);
  if (!host || !path.starts_with(kClassPath)) return std::nullopt;
  std::string_view code = path.substr(kClassPath.size());
  if (code.ends_with('/')) code.remove_suffix(1);
  if (!IsCode(code)) return std::nullopt;
  // Appended piece by piece (one temporary string per piece made GCC warn
  // of overlapping copies where there are none).
  std::string origin(kScheme);
  origin.append(*host);
  if (!port.empty()) origin.append(":").append(port);
  std::string page = origin;
  page.append(kClassPath).append(code).append("/");
  std::string runs = origin;
  runs.append("/api/classes/").append(code).append("/runs");
  return ClassLink{std::move(page), std::move(runs)};
}

}  // namespace letrdril
