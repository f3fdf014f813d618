// The class server's store: the same cases for every implementation of
// ServerStore (a factory per store: SQLite, and PostgreSQL started by the
// test), then each store's own rules (the file's mode, the schema's
// upgrades, a newer or foreign database refused).
#include "server/server_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "common/sqlite_statement.h"
#include "postgres_cluster.h"
#include "server/postgres_server_store.h"
#include "server/sqlite_server_store.h"

namespace letrdril::server {
namespace {

namespace fs = std::filesystem;

struct StoreKind {
  const char* name;
  // A new empty store, or null (with the reason in `why`) when this
  // machine cannot make one.
  std::function<std::unique_ptr<ServerStore>(const fs::path& folder, std::string& why)> make;
};

// A fresh database on the shared throw-away PostgreSQL, or its error.
std::string NewPostgresUrl(std::string& why) {
  letrdril::testing::PostgresCluster& cluster = letrdril::testing::SharedPostgres();
  why = cluster.Error();
  if (!why.empty()) return "";
  const std::string database = cluster.NewDatabase();
  if (database.empty()) why = "cannot make a database";
  return database.empty() ? "" : cluster.Url(database);
}

const StoreKind kStores[] = {
    {"sqlite",
     [](const fs::path& folder, std::string&) -> std::unique_ptr<ServerStore> {
       return std::make_unique<SqliteServerStore>((folder / "server.sqlite").string());
     }},
    {"postgresql",
     [](const fs::path&, std::string& why) -> std::unique_ptr<ServerStore> {
       const std::string url = NewPostgresUrl(why);
       if (url.empty()) return nullptr;
       return std::make_unique<PostgresServerStore>(url, 2);
     }},
};

fs::path TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "letrdril-store-XXXXXX").string();
  return mkdtemp(pattern.data());
}

PostedRun MakeRun(const std::string& uuid, const Text& name, RunEnd end,
                  std::vector<LetterRecord> letters) {
  PostedRun run;
  run.uuid = uuid;
  run.name = name;
  run.started_utc = 1796083200;
  run.front_end = "page";
  run.version = "1.0.0";
  run.end = end;
  run.letters = std::move(letters);
  return run;
}

RunsBatch Batch(const std::string& code, std::int64_t received, std::vector<PostedRun> runs,
                const std::string& device = "device-aaaaaaaaaaaa") {
  return RunsBatch{code, received, RunsPost{device, std::move(runs)}};
}

const std::string kRunA = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string kRunB = "bbbbbbbb-0000-0000-0000-000000000002";

class ServerStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    folder_ = TempFolder();
    std::string why;
    store_ = GetParam().make(folder_, why);
    if (!store_) GTEST_SKIP() << "no " << GetParam().name << " store: " << why;
    store_->SetTeacher("ann", "hash");
    teacher_ = store_->FindTeacher("ann")->id;
    store_->AddClass({"class22222", "3B", teacher_, 100});
    store_->AddClass({"class33333", "4C", teacher_, 200});
  }
  void TearDown() override {
    store_.reset();
    fs::remove_all(folder_);
  }
  StoredCounts Store(RunsBatch batch) { return store_->StoreBatches({std::move(batch)}).at(0); }

  fs::path folder_;
  std::unique_ptr<ServerStore> store_;
  std::int64_t teacher_ = 0;
};

TEST_P(ServerStoreTest, KeepsEachRunAndEachLetterOnceHoweverOftenTheyCome) {
  const LetterRecord a{0, 2, false, 4.5}, b{1, 0, false, 1.0}, c{2, 3, true, std::nullopt};
  StoredCounts counts =
      Store(Batch("class22222", 1000, {MakeRun(kRunA, "Ann", RunEnd::kUnknown, {})}));
  EXPECT_EQ(counts.runs, 1);
  counts = Store(Batch("class22222", 1010, {MakeRun(kRunA, "ANN", RunEnd::kUnknown, {b, a})}));
  EXPECT_EQ(counts.runs, 0);
  EXPECT_EQ(counts.letters, 2);
  // The end, a letter again (ignored, even changed) and a new one; then the
  // whole run again, its end unknown: nothing changes.
  counts = Store(
      Batch("class22222", 1020, {MakeRun(kRunA, "x", RunEnd::kBreak, {{0, 9, false, 1.0}, c})}));
  EXPECT_EQ(counts.letters, 1);
  counts = Store(Batch("class22222", 1030, {MakeRun(kRunA, "x", RunEnd::kUnknown, {a, b, c})}));
  EXPECT_EQ(counts.runs + counts.letters, 0);
  EXPECT_TRUE(counts.refusal.empty());

  const std::vector<ClassRun> runs = store_->ClassRuns("class22222", std::nullopt);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].record.name, "Ann");  // from the first record
  EXPECT_EQ(runs[0].record.end, RunEnd::kBreak);
  EXPECT_EQ(runs[0].record.started_utc, 1000);  // the server's time
  EXPECT_EQ(runs[0].device_started_utc, 1796083200);
  EXPECT_EQ(runs[0].record.letters, (std::vector<LetterRecord>{a, b, c}));
  EXPECT_EQ(runs[0].letter_received_utc, (std::vector<std::int64_t>{1010, 1010, 1020}));
}

TEST_P(ServerStoreTest, RefusesABatchWholeWhenARunBelongsToAnotherClass) {
  Store(Batch("class22222", 1000, {MakeRun(kRunA, "Ann", RunEnd::kUnknown, {})}));
  const std::vector<StoredCounts> results = store_->StoreBatches({
      Batch("class33333", 1001,
            {MakeRun(kRunB, "Bo", RunEnd::kUnknown, {{0, 0, false, 1.0}}),
             MakeRun(kRunA, "Ann", RunEnd::kFinished, {{1, 0, false, 1.0}})}),
      Batch("class33333", 1002,
            {MakeRun("cccccccc-0000-0000-0000-000000000003", "Cy", RunEnd::kUnknown, {})}),
      Batch("nosuchclas", 1003, {}),
  });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NE(results[0].refusal, "");
  EXPECT_EQ(results[1].runs, 1);
  EXPECT_EQ(results[2].refusal, "unknown class");
  // The refused batch left nothing: not Bo's run, not Ann's end or letter.
  const auto four_c = store_->ClassRuns("class33333", std::nullopt);
  ASSERT_EQ(four_c.size(), 1u);
  EXPECT_EQ(four_c[0].record.name, "Cy");
  const auto three_b = store_->ClassRuns("class22222", std::nullopt);
  EXPECT_EQ(three_b.at(0).record.end, RunEnd::kUnknown);
  EXPECT_TRUE(three_b.at(0).record.letters.empty());
}

TEST_P(ServerStoreTest, GroupsChildrenByNameWithoutCaseAndForgetsThem) {
  for (int i = 0; i < 12; ++i) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08d-0000-0000-0000-000000000000", i);
    Store(Batch("class22222", 1000 + i,
                {MakeRun(uuid, i % 2 ? "ann" : (i == 10 ? "ANN" : "Bo"), RunEnd::kFinished,
                         {{0, i, false, 1.0}})}));
  }
  const std::vector<ChildRuns> children = store_->ClassChildren("class22222", 3);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].name, "ann");  // ANN's key sorts first; the latest spelling (run 11)
  EXPECT_EQ(children[0].runs, 7);
  ASSERT_EQ(children[0].recent.size(), 3u);
  EXPECT_EQ(children[0].recent[0].record.letters[0].misses, 9);  // oldest of the last three
  EXPECT_EQ(children[0].recent[2].record.letters[0].misses, 11);
  EXPECT_EQ(children[1].runs, 5);

  EXPECT_EQ(store_->ClassRuns("class22222", Text("Ann")).size(), 7u);
  EXPECT_EQ(store_->ForgetChild("class22222", "aNn"), 7);
  EXPECT_EQ(store_->ClassRuns("class22222", std::nullopt).size(), 5u);
  EXPECT_EQ(store_->DeleteRunsBefore(1004), 2);  // Bo's runs 0 and 2
  store_->DeleteClass("class22222");
  EXPECT_FALSE(store_->FindClass("class22222"));
  EXPECT_TRUE(store_->ClassRuns("class22222", std::nullopt).empty());
}

TEST_P(ServerStoreTest, SessionsLastUntilTheyExpireOrANewPasswordIsSet) {
  store_->AddSession("hash-1", teacher_, "csrf-1", 5000);
  const auto session = store_->FindSession("hash-1", 4999);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->teacher_name, "ann");
  EXPECT_EQ(session->csrf_token, "csrf-1");
  EXPECT_FALSE(store_->FindSession("hash-1", 5000));
  EXPECT_FALSE(store_->FindSession("hash-2", 0));
  store_->SetTeacher("ann", "new hash");
  EXPECT_FALSE(store_->FindSession("hash-1", 0));
  EXPECT_EQ(store_->FindTeacher("ann")->password_hash, "new hash");
}

TEST_P(ServerStoreTest, ABucketFillsAtItsRateUpToItsBurstAndNeverGoesBelowNone) {
  const double per_second = 0.5, burst = 3;
  EXPECT_DOUBLE_EQ(store_->SpendToken("k", per_second, burst, 0, 100), 3);  // a new one is full
  for (const double left : {2.0, 1.0, 0.0, 0.0}) {
    EXPECT_DOUBLE_EQ(store_->SpendToken("k", per_second, burst, 1, 100), left);
  }
  EXPECT_DOUBLE_EQ(store_->SpendToken("other", per_second, burst, 0, 100), 3);
  EXPECT_DOUBLE_EQ(store_->SpendToken("k", per_second, burst, 0, 102), 1);
  EXPECT_DOUBLE_EQ(store_->SpendToken("k", per_second, burst, 0, 1000), 3);  // not past the burst
  store_->SpendToken("k", per_second, burst, 3, 1000);
  store_->DeleteFullBuckets(1005);  // "k" is full again at 1006; "other" was never spent
  EXPECT_DOUBLE_EQ(store_->SpendToken("k", per_second, burst, 0, 1004), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerStoreTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteServerStore, MakesAPrivateFileAndUpgradesOlderSchemas) {
  const fs::path folder = TempFolder();
  const std::string path = (folder / "server.sqlite").string();
  {
    SqliteServerStore first(path, /*upto_version=*/1);
    EXPECT_EQ(first.SchemaVersion(), 1);
    first.SetTeacher("ann", "hash");
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  {
    SqliteServerStore upgraded(path);
    EXPECT_EQ(upgraded.SchemaVersion(), kServerSchemaVersion);
    EXPECT_TRUE(upgraded.FindTeacher("ann"));
  }
  // A file of a newer schema, or of another program, is not touched.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite::Execute(db, "PRAGMA user_version = 99");
  sqlite3_close(db);
  EXPECT_THROW(SqliteServerStore{path}, sqlite::Error);
  const std::string other = (folder / "other.sqlite").string();
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  sqlite::Execute(db, "CREATE TABLE t (x)");
  sqlite3_close(db);
  EXPECT_THROW(SqliteServerStore{other}, sqlite::Error);
  fs::remove_all(folder);
}

// A writer that commits back to back never meets a WAL that a checkpoint on
// another thread copied whole, so the WAL must still start again from its
// beginning: it stays near its limit however much is written.
TEST(SqliteServerStore, KeepsItsWalBoundedUnderBackToBackCommits) {
  const fs::path folder = TempFolder();
  const std::string path = (folder / "server.sqlite").string();
  SqliteServerStore store(path);
  store.SetTeacher("ann", "hash");
  store.AddClass({"class22222", "3B", store.FindTeacher("ann")->id, 100});
  std::vector<LetterRecord> letters;
  for (int letter = 0; letter < 26; ++letter) letters.push_back({letter, 1, false, 1.0});
  char uuid[40];
  std::uintmax_t largest = 0;
  // About 80 MB through the WAL: many times what it may keep.
  for (int commit = 0; commit < 400; ++commit) {
    std::vector<PostedRun> runs;
    for (int run = 0; run < 40; ++run) {
      // Spread over the uuid index, so that every commit writes many pages.
      std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x",
                    static_cast<unsigned>((run * 2654435761u) ^ (commit * 40503u)), commit);
      runs.push_back(MakeRun(uuid, "Ann", RunEnd::kUnknown, letters));
    }
    store.StoreBatches({Batch("class22222", 1000, std::move(runs))});
    largest = std::max(largest, fs::file_size(path + "-wal"));
  }
  EXPECT_LE(largest, 32u * 1024 * 1024 + 4u * 1024 * 1024) << "the WAL grew without end";
  EXPECT_EQ(store.ClassRuns("class22222", std::nullopt).size(), 400u * 40);
  fs::remove_all(folder);
}

class PostgresServerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    url_ = NewPostgresUrl(why);
    if (url_.empty()) GTEST_SKIP() << "no PostgreSQL: " << why;
  }
  std::string url_;
};

TEST_F(PostgresServerStoreTest, UpgradesOlderSchemasAndRefusesNewerOrForeignOnes) {
  {
    PostgresServerStore first(url_, 1, /*upto_version=*/1);
    EXPECT_EQ(first.SchemaVersion(), 1);
    first.SetTeacher("ann", "hash");
    first.AddClass({"class22222", "3B", first.FindTeacher("ann")->id, 100});
    std::vector<LetterRecord> letters;
    for (int i = 0; i < 26; ++i) letters.push_back({i, 0, false, 1.0});
    first.StoreBatches(
        {Batch("class22222", 1000, {MakeRun(kRunA, "Ann", RunEnd::kFinished, letters)})});
  }
  {
    PostgresServerStore upgraded(url_, 1);
    EXPECT_EQ(upgraded.SchemaVersion(), kServerSchemaVersion);
    EXPECT_TRUE(upgraded.FindTeacher("ann"));
  }
  PgConnection db(url_);
  // The planner is told that a run has at most 26 letters, and the
  // statistics were made again with it (without the setting, ANALYZE of
  // one whole run counts one run id: n_distinct 1).
  const PgResult run_id = db.Run(
      "SELECT a.attoptions::text, s.n_distinct FROM pg_attribute a"
      " LEFT JOIN pg_stats s ON s.tablename = 'letters' AND s.attname = a.attname"
      " WHERE a.attrelid = 'letters'::regclass AND a.attname = 'run_id'");
  ASSERT_EQ(run_id.Rows(), 1);
  EXPECT_EQ(run_id.String(0, 0), "{n_distinct=-0.0385}");
  EXPECT_EQ(run_id.String(0, 1), "-0.0385");
  db.Execute("UPDATE letrdril_server_schema SET version = 99");
  EXPECT_THROW(PostgresServerStore(url_, 1), PgError);
  db.Execute("DROP TABLE letrdril_server_schema");
  EXPECT_THROW(PostgresServerStore(url_, 1), PgError);  // tables, but not ours
}

TEST_F(PostgresServerStoreTest, TwoServersGivenTheSameRunAtOnceKeepItOnce) {
  // Two stores stand for two servers on one database; each gets the same
  // run with the same letters from many threads at the same moment.
  PostgresServerStore one(url_, 4), two(url_, 4);
  one.SetTeacher("ann", "hash");
  one.AddClass({"class22222", "3B", one.FindTeacher("ann")->id, 100});
  std::vector<LetterRecord> letters;
  for (int i = 0; i < 26; ++i) letters.push_back({i, 0, false, 1.0});
  std::atomic<int> runs = 0, stored = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      ServerStore& store = i % 2 ? static_cast<ServerStore&>(one) : two;
      const StoredCounts counts = store.StoreBatches(
          {Batch("class22222", 1000, {MakeRun(kRunA, "Ann", RunEnd::kFinished, letters)})})[0];
      runs += counts.runs;
      stored += counts.letters;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(stored, 26);
  const auto kept = two.ClassRuns("class22222", std::nullopt);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].record.letters.size(), 26u);
}

TEST(PostgresServerStoreStart, SaysWhyItCannotConnectWithoutShowingThePassword) {
  letrdril::testing::PostgresCluster& cluster = letrdril::testing::SharedPostgres();
  if (!cluster.Error().empty()) GTEST_SKIP() << "no PostgreSQL: " << cluster.Error();
  const std::string wrong = std::string("postgresql://") + cluster.kUser +
                            ":not-the-password-xyzzy@127.0.0.1:" + std::to_string(cluster.Port()) +
                            "/postgres";
  try {
    PostgresServerStore store(wrong, 1);
    FAIL() << "connected with a wrong password";
  } catch (const PgError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
    EXPECT_EQ(message.find("xyzzy"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace letrdril::server
