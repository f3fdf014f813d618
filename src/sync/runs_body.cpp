// The runs' JSON, through nlohmann-json.
#include "sync/runs_body.h"

#include <nlohmann/json.hpp>

#include "progress/progress_csv.h"

namespace letrdril {

// For no runs the result still holds the device and an empty "runs" array.
std::string RunsBody(const std::string& device, const std::vector<OutboxRun>& runs) {
  nlohmann::json posted_runs = nlohmann::json::array();
  for (const OutboxRun& out : runs) {
    nlohmann::json letters = nlohmann::json::array();
    for (const LetterRecord& letter : out.run.letters) {
      // nlohmann-json makes an object of a braced list whose items are all pairs starting with a
      // string. A letter without a time gets "seconds": null, so the key is present either way.
      letters.push_back({{"letter", letter.letter},
                         {"wrong", letter.misses},
                         {"put_aside", letter.put_aside},
                         {"seconds", letter.seconds ? nlohmann::json(*letter.seconds) : nullptr}});
    }
    // JSON text must be UTF-8, and dump() throws on invalid bytes, so the code page 437 name is
    // converted first.
    posted_runs.push_back({{"run", out.uuid},
                           {"name", Utf8FromCp437(out.run.name)},
                           {"started", out.run.started_utc},
                           {"front_end", out.run.front_end},
                           {"version", out.run.version},
                           {"ended", std::string(RunEndName(out.run.end))},
                           {"letters", std::move(letters)}});
  }
  const nlohmann::json body = {{"device", device}, {"runs", std::move(posted_runs)}};
  return body.dump();
}

}  // namespace letrdril
