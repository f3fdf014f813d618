// A class link as LETRDRIL_CLASS gives it, https://HOST:PORT/c/CODE (the
// final slash optional): checked, and turned into the link the record keeps
// with each run and the address the runs are posted to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace letrdril {

// The characters of a class code (no look-alikes), and its length.
inline constexpr std::string_view kClassCodeCharacters = "23456789abcdefghjkmnpqrstuvwxyz";
inline constexpr std::size_t kClassCodeLength = 10;

struct ClassLink {
  std::string link;      // https://host:port/c/CODE/ (the host in small letters)
  std::string runs_url;  // https://host:port/api/classes/CODE/runs
  bool operator==(const ClassLink&) const = default;
};

// Nullopt when `text` is not such a link.
std::optional<ClassLink> ParseClassLink(std::string_view text);

}  // namespace letrdril
