// A device's post of runs, checked and turned into records: the JSON body of
// POST /api/classes/CODE/runs (docs/class-api.md), every field's shape and
// range checked before anything reaches the store. Pure: no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "progress/history.h"

namespace letrdril::server {

inline constexpr std::size_t kMaxRunsBody = 256 * 1024;
inline constexpr std::size_t kMaxRunsPerPost = 100;
inline constexpr std::size_t kMaxJsonDepth = 8;
inline constexpr std::size_t kMaxNameCharacters = 255;
inline constexpr std::size_t kMaxVersionCharacters = 32;
inline constexpr int kMaxWrong = 10000;

// One run as a device sends it: the run's own fields, and the letters it
// carries this time (any subset of the run's letters).
struct PostedRun {
  std::string uuid;
  std::string name_utf8;  // as sent; `name` is the same in code page 437
  Text name;
  std::int64_t started_utc = 0;
  std::string front_end;
  std::string version;
  RunEnd end = RunEnd::kUnknown;
  std::vector<LetterRecord> letters;
};

struct RunsPost {
  std::string device;
  std::vector<PostedRun> runs;
};

// The post, or a short English reason for a 400 answer.
std::variant<RunsPost, std::string> ParseRunsPost(std::string_view body);

// The name sent as UTF-8 (code page 437 pictures as Unicode) as code page
// 437 bytes; nullopt for bytes that are not UTF-8 or a character that has no
// code.
std::optional<Text> Cp437FromUtf8Name(std::string_view utf8);

}  // namespace letrdril::server
