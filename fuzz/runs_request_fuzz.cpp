// Fuzzes a device's post from its JSON to the stored rows: the checks of
// ParseRunsPost, then what passes them stored in an SQLite store. Checks:
// nothing that passed the checks is out of range, the store takes every
// checked post, and the same post stored again adds no row.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "server/runs_request.h"
#include "server/sqlite_server_store.h"

namespace {

using namespace letrdril::server;

void Check(bool ok) {
  if (!ok) std::abort();
}

SqliteServerStore& Store() {
  static SqliteServerStore* store = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "letrdril-fuzz-XXXXXX").string();
    Check(mkdtemp(folder.data()) != nullptr);
    auto* made = new SqliteServerStore(folder + "/server.sqlite");
    made->SetTeacher("fuzz", "hash");
    made->AddClass({"fuzz222222", "fuzz", made->FindTeacher("fuzz")->id, 0});
    return made;
  }();
  return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  auto parsed = ParseRunsPost(body);
  RunsPost* post = std::get_if<RunsPost>(&parsed);
  if (!post) return 0;
  Check(post->runs.size() <= kMaxRunsPerPost);
  std::size_t letters = 0;
  for (const PostedRun& run : post->runs) {
    Check(run.name.size() <= kMaxNameCharacters && run.letters.size() <= 26);
    for (const letrdril::LetterRecord& letter : run.letters) {
      Check(letter.letter >= 0 && letter.letter < 26 && letter.misses >= 0 &&
            letter.misses <= kMaxWrong && (!letter.seconds || *letter.seconds >= 0));
    }
    letters += run.letters.size();
  }
  SqliteServerStore& store = Store();
  const RunsBatch batch{"fuzz222222", 1, *post};
  const auto first = store.StoreBatches({batch, batch});
  Check(first.size() == 2);
  // A run UUID twice in one post is one run; the second copy of the post
  // adds nothing.
  Check(first[0].refusal.empty() && first[1].refusal.empty());
  Check(static_cast<std::size_t>(first[0].letters) <= letters);
  Check(first[1].runs == 0 && first[1].letters == 0);
  store.DeleteRunsBefore(2);
  return 0;
}
