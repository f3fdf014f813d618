// The record's outbox and the class link: what is due, what an answer marks,
// runs made before a class was joined, and the links LETRDRIL_CLASS takes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "store/progress_db.h"
#include "store/progress_outbox.h"
#include "store/progress_writer.h"
#include "sync/class_link.h"
#include "sync_fixture.h"

namespace letrdril::testing {
namespace {

constexpr const char* kClass = "https://school:8443/c/abcdefghjk/";

TEST(ClassLinkTest, TakesClassLinksOnly) {
  struct Case {
    const char* text;
    const char* link;  // nullptr: refused
    const char* runs_url;
  };
  const Case cases[] = {
      {"https://School.Lan:8443/c/abcdefghjk", "https://school.lan:8443/c/abcdefghjk/",
       "https://school.lan:8443/api/classes/abcdefghjk/runs"},
      {"https://10.0.0.5/c/abcdefghjk/", "https://10.0.0.5/c/abcdefghjk/",
       "https://10.0.0.5/api/classes/abcdefghjk/runs"},
      {"https://[fe80::1]:8443/c/abcdefghjk", "https://[fe80::1]:8443/c/abcdefghjk/",
       "https://[fe80::1]:8443/api/classes/abcdefghjk/runs"},
      {"http://school:8443/c/abcdefghjk", nullptr, nullptr},       // never plain http
      {"https://school:8443/c/abcdefgi1k", nullptr, nullptr},      // 'i' and '1' look alike
      {"https://school:8443/c/abcdefg", nullptr, nullptr},         // too short
      {"https://school:8443/c/abcdefghjkm", nullptr, nullptr},     // too long
      {"https://school:8443/c/abcdefghjk/x", nullptr, nullptr},    // more path
      {"https://school:8443/c/abcdefghjk?x=1", nullptr, nullptr},  // a query
      {"https://u@school:8443/c/abcdefghjk", nullptr, nullptr},    // a user
      {"https://school:99999/c/abcdefghjk", nullptr, nullptr},     // no such port
      {"https://school:/c/abcdefghjk", nullptr, nullptr},
      {"https://sch ool/c/abcdefghjk", nullptr, nullptr},
      {"https:///c/abcdefghjk", nullptr, nullptr},
      {"https://school/api/classes/abcdefghjk/runs", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ClassLink> link = ParseClassLink(c.text);
    if (!c.link) {
      EXPECT_FALSE(link) << c.text;
      continue;
    }
    ASSERT_TRUE(link) << c.text;
    EXPECT_EQ(link->link, c.link);
    EXPECT_EQ(link->runs_url, c.runs_url);
  }
}

// Keeps one run through the writer, in `class_link` ("" for none).
void KeepRun(const std::string& path, const std::string& class_link, int letters,
             RunEnd end = RunEnd::kFinished) {
  ProgressWriter writer(path, "terminal", "9.9");
  writer.JoinClass(class_link, nullptr);
  writer.RunStarted("ANN");
  for (int l = 0; l < letters; ++l) writer.LetterAnswered({l, l % 3, false, 0.5 * l});
  if (end != RunEnd::kUnknown) writer.RunEnded(end, {});
  ASSERT_EQ(writer.Finish(std::chrono::seconds(10)), "");
}

TEST(OutboxTest, DueUntilAcknowledgedAndOnlyWhatWasSent) {
  TempFolder folder;
  const std::string path = folder / "p.sqlite";
  KeepRun(path, "", 3);                                  // in no class
  KeepRun(path, "https://other:8443/c/mnpqrstuvw/", 3);  // in another class
  KeepRun(path, kClass, 2, RunEnd::kUnknown);            // still going
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
  EXPECT_EQ(DueClasses(*db),
            (std::vector<std::string>{"https://other:8443/c/mnpqrstuvw/", kClass}));

  std::vector<OutboxRun> due = DueRuns(*db, kClass, 20);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_TRUE(std::regex_match(due[0].uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                       "[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(due[0].run.name, "ANN");
  EXPECT_EQ(due[0].run.end, RunEnd::kUnknown);
  EXPECT_EQ(due[0].run.letters.size(), 2u);

  // A letter and the end kept after the read stay due; what was sent does not.
  db->AddLetter(due[0].run.id, {2, 1, true, 4.0});
  db->EndRun(due[0].run.id, RunEnd::kBreak, {{3, 2, true, std::nullopt}});
  AcknowledgeRuns(*db, due);
  std::vector<OutboxRun> rest = DueRuns(*db, kClass, 20);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].uuid, due[0].uuid);
  EXPECT_EQ(rest[0].run.end, RunEnd::kBreak);
  EXPECT_EQ(rest[0].run.letters,
            (std::vector<LetterRecord>{{2, 1, true, 4.0}, {3, 2, true, std::nullopt}}));
  AcknowledgeRuns(*db, rest);
  EXPECT_TRUE(DueRuns(*db, kClass, 20).empty());

  // A refused run leaves the outbox, and stays in the record.
  KeepRun(path, kClass, 1);
  std::vector<OutboxRun> refused = DueRuns(*db, kClass, 20);
  ASSERT_EQ(refused.size(), 1u);
  RefuseRuns(*db, refused);
  AcknowledgeRuns(*db, refused);  // a late answer does not bring it back
  EXPECT_TRUE(DueRuns(*db, kClass, 20).empty());
  EXPECT_EQ(db->LoadAll().size(), 4u);
  EXPECT_EQ(DueClasses(*db), (std::vector<std::string>{"https://other:8443/c/mnpqrstuvw/"}));

  // One device id, kept.
  const std::string device = OutboxDeviceId(*db);
  EXPECT_TRUE(std::regex_match(device, std::regex("[A-Za-z0-9_-]{22}")));
  EXPECT_EQ(OutboxDeviceId(*ProgressDb::Open(path, ProgressDb::Mode::kWrite)), device);
}

TEST(OutboxTest, RunsKeptBeforeTheOutboxGetUuidsAndAreNeverSent) {
  TempFolder folder;
  const std::string path = folder / "old.sqlite";
  {
    // A record of schema 2, as the program before the outbox kept it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ApplyProgressSchemaStep(db, 0);
    ApplyProgressSchemaStep(db, 1);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id = 1279545936; PRAGMA user_version = 2;"
                           "INSERT INTO runs (name, started_utc, front_end, version, player)"
                           " VALUES ('ann', 1, 'terminal', '1', 'ANN'), ('bo', 2, 'window', '1',"
                           " 'BO'); INSERT INTO letters VALUES (1, 0, 2, 0, 1.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  KeepRun(path, kClass, 1);
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
  const std::vector<OutboxRun> due = DueRuns(*db, kClass, 20);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].run.id, 3);
  std::set<std::string> uuids;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db->handle(), "SELECT uuid FROM runs", -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW)
    uuids.insert(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
  sqlite3_finalize(select);
  EXPECT_EQ(uuids.size(), 3u);
  EXPECT_EQ(db->LoadAll()[0].letters.size(), 1u);
}

}  // namespace
}  // namespace letrdril::testing
