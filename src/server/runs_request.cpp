// The checks of a device's post of runs, over nlohmann-json's parser.
#include "server/runs_request.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/cp437.h"

namespace letrdril::server {
namespace {

using nlohmann::json;

// The latest start time a run may claim: the last second of 9999, the
// latest that UtcTimestamp prints in four digits.
constexpr std::int64_t kLatestStart = 253402300799;
// Seconds to a right answer above this are not a child's.
constexpr double kMaxSeconds = 1e9;
// The accepted spellings of a run's "front_end"; ParseRun compares the sent string with them
// exactly, so "Page" is refused.
constexpr std::array<std::string_view, 3> kFrontEnds = {"page", "terminal", "window"};

// Thrown by the checks below, however deep, to carry the answer's reason straight out to
// ParseRunsPost, which catches it and returns the text. It does not derive from std::exception, so
// a handler for that type would miss it.
struct Refusal {
  std::string reason;
};

// Both ends of the length range are allowed, 16 and 64. The ranges are spelled out instead of
// using isalnum, so the locale has no say in what passes.
bool IsDeviceId(std::string_view id) {
  if (id.size() < 16 || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Hyphens stand at offsets 8, 13, 18 and 23, lowercase hex digits everywhere else. Capitals are
// refused, so one UUID has one accepted spelling; the version and variant digits are not looked
// at.
bool IsUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Counts the bytes that start a character, skipping continuation bytes (10xxxxxx). For C3 A9, C3 &
// C0 is C0 and counts, A9 & C0 is 80 and does not, which makes one character. It does not check
// that the bytes are well formed.
std::size_t Utf8Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The result refers into the parsed document, so it is good only as long as that document lives.
// `where` opens the message, as in: run: "version" is missing.
const json& Member(const json& object, const char* name, const char* where) {
  const auto it = object.find(name);
  if (it == object.end()) throw Refusal{std::string(where) + ": \"" + name + "\" is missing"};
  return *it;
}

std::string StringMember(const json& object, const char* name, const char* where) {
  const json& value = Member(object, name, where);
  if (!value.is_string()) throw Refusal{std::string(where) + ": \"" + name + "\" is not a string"};
  return value.get<std::string>();
}

// Both bounds are allowed values. `high` must not be negative, since it is cast to unsigned for
// the first comparison.
std::int64_t IntegerMember(const json& object, const char* name, const char* where,
                           std::int64_t low, std::int64_t high) {
  const json& value = Member(object, name, where);
  // A number written as 5.0 is parsed as floating point and refused here, whole or not.
  if (!value.is_number_integer()) {
    throw Refusal{std::string(where) + ": \"" + name + "\" is not an integer"};
  }
  // A value beyond int64 is unsigned: out of range in any case.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
    throw Refusal{std::string(where) + ": \"" + name + "\" is out of range"};
  }
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) {
    throw Refusal{std::string(where) + ": \"" + name + "\" is out of range"};
  }
  return number;
}

LetterRecord ParseLetter(const json& item) {
  if (!item.is_object()) throw Refusal{"letter: not an object"};
  LetterRecord letter;
  // The upper bound matters beyond the message: ParseRun uses this number as an index into an
  // array of kLetterCount flags.
  letter.letter = static_cast<int>(IntegerMember(item, "letter", "letter", 0, kLetterCount - 1));
  letter.misses = static_cast<int>(IntegerMember(item, "wrong", "letter", 0, kMaxWrong));
  const json& put_aside = Member(item, "put_aside", "letter");
  if (!put_aside.is_boolean()) throw Refusal{"letter: \"put_aside\" is not true or false"};
  letter.put_aside = put_aside.get<bool>();
  const json& seconds = Member(item, "seconds", "letter");
  // Whole numbers pass too. A null is accepted and leaves the record's own initial value in place,
  // but a missing "seconds" has already been refused by Member.
  if (seconds.is_number()) {
    const double value = seconds.get<double>();
    if (!std::isfinite(value) || value < 0 || value > kMaxSeconds) {
      throw Refusal{"letter: \"seconds\" is out of range"};
    }
    letter.seconds = value;
  } else if (!seconds.is_null()) {
    throw Refusal{"letter: \"seconds\" is not a number or null"};
  }
  return letter;
}

// The checks run in a fixed order and the first that fails gives the reason, so a run with several
// faults reports one of them.
PostedRun ParseRun(const json& item) {
  if (!item.is_object()) throw Refusal{"run: not an object"};
  PostedRun run;
  run.uuid = StringMember(item, "run", "run");
  if (!IsUuid(run.uuid)) throw Refusal{"run: \"run\" is not a lowercase UUID"};
  run.name_utf8 = StringMember(item, "name", "run");
  if (Utf8Characters(run.name_utf8) > kMaxNameCharacters) {
    throw Refusal{"run: \"name\" is over 255 characters"};
  }
  // Both forms are kept: the UTF-8 as it was sent and the code page 437 bytes. A name that cannot
  // be converted refuses the run instead of being stored with replacements.
  const std::optional<Text> name = Cp437FromUtf8Name(run.name_utf8);
  if (!name) throw Refusal{"run: \"name\" holds a character the drill cannot show"};
  run.name = *name;
  run.started_utc = IntegerMember(item, "started", "run", 0, kLatestStart);
  run.front_end = StringMember(item, "front_end", "run");
  if (std::find(kFrontEnds.begin(), kFrontEnds.end(), run.front_end) == kFrontEnds.end()) {
    throw Refusal{"run: \"front_end\" is not page, terminal or window"};
  }
  run.version = StringMember(item, "version", "run");
  if (Utf8Characters(run.version) > kMaxVersionCharacters) {
    throw Refusal{"run: \"version\" is over 32 characters"};
  }
  const std::optional<RunEnd> end = RunEndFromName(StringMember(item, "ended", "run"));
  if (!end) throw Refusal{"run: \"ended\" is not a known end"};
  run.end = *end;
  const json& letters = Member(item, "letters", "run");
  if (!letters.is_array()) throw Refusal{"run: \"letters\" is not an array"};
  // Counted before duplicates are dropped, so 27 entries are refused even when they name fewer
  // than 27 letters.
  if (letters.size() > static_cast<std::size_t>(kLetterCount)) {
    throw Refusal{"run: more than 26 letters"};
  }
  std::array<bool, kLetterCount> seen{};
  for (const json& letter_item : letters) {
    const LetterRecord letter = ParseLetter(letter_item);
    // A letter twice in one post is the same record sent twice: the first stays.
    if (seen[letter.letter]) continue;
    seen[letter.letter] = true;
    run.letters.push_back(letter);
  }
  return run;
}

}  // namespace

std::optional<Text> Cp437FromUtf8Name(std::string_view utf8) {
  // The way back from every character the screen shows (0 and 255 show as
  // the blank that 32 is, so they come back as 32).
  static const auto kCodes = [] {
    std::vector<std::pair<char32_t, std::uint8_t>> codes;
    // Code 0 is left out, so a converted name cannot contain a zero byte.
    for (int code = 255; code >= 1; --code) {
      codes.emplace_back(UnicodeFromCp437(static_cast<std::uint8_t>(code)),
                         static_cast<std::uint8_t>(code));
    }
    // Sorted by character for the binary search below. Being stable, the sort keeps codes that
    // share a character in falling order, so 255 comes before 32.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return codes;
  }();
  Text text;
  while (!utf8.empty()) {
    std::size_t length = 0;
    // DecodeUtf8 reports through `length` how many bytes the character took; the end of the loop
    // drops that many.
    const std::optional<char32_t> character = DecodeUtf8(utf8, length);
    if (!character) return std::nullopt;
    const auto it = std::lower_bound(kCodes.begin(), kCodes.end(), *character,
                                     [](const auto& entry, char32_t c) { return entry.first < c; });
    if (it == kCodes.end() || it->first != *character) return std::nullopt;
    // Several codes show as the blank: the lowest one is kept, 32.
    auto best = it;
    // lower_bound stops at the first entry of the character, which for the blank is 255; walking
    // on through the equal entries reaches 32.
    for (auto next = it; next != kCodes.end() && next->first == *character; ++next) {
      if (next->second < best->second) best = next;
    }
    text += static_cast<char>(best->second);
    utf8.remove_prefix(length);
  }
  return text;
}

// Parses the body, then walks it from the post to its runs to their letters. One refusal anywhere
// rejects the whole post, so the caller gets either every run or a reason. An empty "runs" array
// is accepted.
std::variant<RunsPost, std::string> ParseRunsPost(std::string_view body) {
  bool too_deep = false;
  // Values nested deeper than the limit are dropped as they are parsed, so
  // a deep body costs no memory; the flag refuses it afterwards.
  const json::parser_callback_t depth_check = [&too_deep](int depth, json::parse_event_t event,
                                                          json&) {
    // The depth is the number of containers around the one being opened, so the outer object is at
    // 0. A letter's object, the deepest a proper post needs, is at 4: post, runs, run, letters.
    if (depth > static_cast<int>(kMaxJsonDepth) &&
        (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)) {
      too_deep = true;
      return false;
    }
    return true;
  };
  const json document = json::parse(body, depth_check, /*allow_exceptions=*/false);
  // Tested before the result is used, because a document with its deep parts dropped can still
  // look like a valid one with those parts absent.
  if (too_deep) return std::string("the JSON is nested too deep");
  if (document.is_discarded()) return std::string("the body is not JSON");
  try {
    if (!document.is_object()) throw Refusal{"the body is not a JSON object"};
    RunsPost post;
    post.device = StringMember(document, "device", "post");
    if (!IsDeviceId(post.device)) throw Refusal{"post: \"device\" is not a device id"};
    const json& runs = Member(document, "runs", "post");
    if (!runs.is_array()) throw Refusal{"post: \"runs\" is not an array"};
    if (runs.size() > kMaxRunsPerPost) throw Refusal{"post: more than 100 runs"};
    for (const json& run : runs) post.runs.push_back(ParseRun(run));
    return post;
  } catch (const Refusal& refusal) {
    return refusal.reason;
  }
}

}  // namespace letrdril::server
