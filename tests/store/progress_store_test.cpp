// The SQLite progress file: what the writer keeps and loads back (awkward
// names included), the file's modes, the schema upgrade, two writers at once,
// and the files and places where nothing can be kept: each refused with a
// reason, and a file that is not ours left byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "store/progress_db.h"
#include "store/progress_location.h"
#include "store/progress_writer.h"

namespace letrdril::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "letrdril-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One run through the writer: `letters` answered (A, B, ...), then `end`.
std::string KeepRun(const std::string& path, const Text& name, int letters,
                    RunEnd end = RunEnd::kFinished) {
  ProgressWriter writer(path, "terminal", "9.9");
  writer.RunStarted(name);
  for (int l = 0; l < letters; ++l) writer.LetterAnswered({l, l % 3, l % 3 == 2, 0.5 * l});
  writer.RunEnded(end, {{letters, 2, true, std::nullopt}});
  return writer.Finish(milliseconds(20000));
}

TEST(ProgressStoreTest, RunsKeptAndLoadedBackWithTheirNamesAsTyped) {
  TempFolder folder;
  const std::string path = folder / "made/on/demand/progress.sqlite";
  MakeProgressFolders(path);
  const std::vector<Text> names = {
      "O'Brien \"Bob\"",
      "Smith, Ann; Jr",
      "Robert'); DROP TABLE runs;--",
      "SELECT * FROM letters",
      std::string(255, 'x') + "",
      "\x01\x02\x03\x81\x9b\xdb\xe0\xfe\xff",
      "",
  };
  for (const Text& name : names) ASSERT_EQ(KeepRun(path, name, 3), "") << name;

  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder / "made").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "made/on/demand").permissions() & fs::perms::all,
            fs::perms::owner_all);

  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  const std::vector<RunRecord> runs = db->LoadAll();
  ASSERT_EQ(runs.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(runs[i].name, names[i]);
    EXPECT_EQ(runs[i].front_end, "terminal");
    EXPECT_EQ(runs[i].version, "9.9");
    EXPECT_EQ(runs[i].end, RunEnd::kFinished);
    EXPECT_NEAR(static_cast<double>(runs[i].started_utc), static_cast<double>(std::time(nullptr)),
                60);
    EXPECT_EQ(runs[i].letters, (std::vector<LetterRecord>{{0, 0, false, 0.0},
                                                          {1, 1, false, 0.5},
                                                          {2, 2, true, 1.0},
                                                          {3, 2, true, std::nullopt}}));
  }
  EXPECT_EQ(db->LoadPlayer("o'brien \"BOB\"", 10).size(), 1u);
  EXPECT_EQ(db->LoadPlayer(names[5], 10).at(0).name, names[5]);
}

TEST(ProgressStoreTest, OnePlayersRunsCarryLettersOnlyForTheLastOnes) {
  TempFolder folder;
  const std::string path = folder / "p.sqlite";
  for (int i = 0; i < 4; ++i) ASSERT_EQ(KeepRun(path, i % 2 ? "kim" : "Lee", 2), "");
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  const auto lee = db->LoadPlayer("LEE", 1);
  ASSERT_EQ(lee.size(), 2u);
  EXPECT_TRUE(lee[0].letters.empty());
  EXPECT_EQ(lee[1].letters.size(), 3u);
  EXPECT_EQ(db->LoadRunHeads().size(), 4u);
}

// Forgetting one player deletes that player's runs and letters (whatever
// the case of the name), and nothing of the others; nothing of the name is
// left in the file or its log.
TEST(ProgressStoreTest, ForgettingAPlayerLeavesTheOthersAndNoTrace) {
  TempFolder folder;
  const std::string path = folder / "p.sqlite";
  for (const Text name : {"Zelda Secret", "kim", "ZELDA SECRET", "zelda secret"}) {
    ASSERT_EQ(KeepRun(path, name, 2), "");
  }
  {
    auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
    EXPECT_EQ(db->ForgetPlayer("zelda SECRET"), 3);
    EXPECT_EQ(db->ForgetPlayer("nobody"), 0);
  }
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  const std::vector<RunRecord> runs = db->LoadAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, "kim");
  EXPECT_EQ(runs[0].letters.size(), 3u);
  for (const std::string& file : {path, path + "-wal"}) {
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.find("elda"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("ELDA"), std::string::npos) << file;
  }
}

// A file of the first schema (no player column) is upgraded in place and
// keeps its runs.
TEST(ProgressStoreTest, UpgradeFromTheFirstSchema) {
  TempFolder folder;
  const std::string path = folder / "old.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ApplyProgressSchemaStep(db, 0);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id = 1279545936; PRAGMA user_version = 1;"
                           "INSERT INTO runs VALUES (7, CAST('ann' AS BLOB), 100, 'window', '1.0',"
                           " 'break');"
                           "INSERT INTO letters VALUES (7, 0, 3, 1, 2.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(ProgressDb::Open(path, ProgressDb::Mode::kRead)->LoadPlayer("ANN", 10).size(), 1u);
  ASSERT_EQ(KeepRun(path, "Ann", 1), "");
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db->handle(), "PRAGMA user_version", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), kProgressSchemaVersion);
  sqlite3_finalize(statement);
  const auto ann = db->LoadPlayer("aNn", 10);
  ASSERT_EQ(ann.size(), 2u);
  EXPECT_EQ(ann[0].id, 7);
  EXPECT_EQ(ann[0].end, RunEnd::kBreak);
  EXPECT_EQ(ann[0].letters, (std::vector<LetterRecord>{{0, 3, true, 2.5}}));
}

// Two programs writing at once: every letter of both is kept.
TEST(ProgressStoreTest, TwoWritersAtOnceBothKeepTheirRecords) {
  TempFolder folder;
  const std::string path = folder / "shared.sqlite";
  ASSERT_EQ(KeepRun(path, "first", 0), "");  // the file made before the race
  std::vector<pid_t> children;
  for (const char* name : {"left", "right"}) {
    const pid_t child = fork();
    if (child == 0) _exit(KeepRun(path, name, 26).empty() ? 0 : 1);
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  EXPECT_EQ(db->LoadPlayer("left", 1).at(0).letters.size(), 26u);
  EXPECT_EQ(db->LoadPlayer("right", 1).at(0).letters.size(), 26u);
}

// Files that are not a progress file this program can write: refused with a
// reason, left byte for byte, no log or index file made beside them.
TEST(ProgressStoreTest, FilesNotOursAreRefusedAndLeftAsTheyWere) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  auto sqlite = [](const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  const std::vector<Case> cases = {
      {"random bytes",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << std::string(5000, '\x5a') << "not a database";
       },
       "not a progress file"},
      {"another program's database",
       [&](const std::string& path) { sqlite(path, "CREATE TABLE notes (text TEXT);"); },
       "not a progress file"},
      {"a newer schema",
       [&](const std::string& path) {
         sqlite(path,
                "PRAGMA application_id = 1279545936; PRAGMA user_version = 9;"
                "CREATE TABLE runs (id INTEGER);");
       },
       "newer letrdril"},
      {"our id and version, no tables",
       [&](const std::string& path) {
         sqlite(path, "PRAGMA application_id = 1279545936; PRAGMA user_version = 2;");
       },
       "damaged"},
      {"a damaged page",
       [&](const std::string& path) {
         ASSERT_EQ(KeepRun(path, "ann", 26), "");
         sqlite(path, "PRAGMA journal_mode = DELETE;");
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4096);  // the second page's header
         file << std::string(12, '\xff');
       },
       "damaged"},
  };
  for (const Case& c : cases) {
    const std::string path = folder / (std::string(c.what) + ".sqlite");
    c.make(path);
    const std::string before = ReadBytes(path);
    const std::string line = KeepRun(path, "bob", 3);
    EXPECT_NE(line.find("letrdril: the progress was not kept: " + path + ": "), std::string::npos)
        << c.what << ": " << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_TRUE(ReadBytes(path) == before) << c.what;
    EXPECT_FALSE(fs::exists(path + "-wal")) << c.what;
  }
}

// In a child running as `uid` (root only): `body`'s verdict as the exit code.
bool AsUser(uid_t uid, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(setgid(uid) == 0 && setuid(uid) == 0 && body() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::perms Mode(const std::string& path) {
  return fs::symlink_status(path).permissions() & fs::perms::all;
}

// Planted links and loose modes, in a world-writable folder as /tmp is: a
// final link (to a file another user can read, or to nowhere) is refused and
// not followed; the record is made 0600 with O_EXCL; an existing file of
// ours, and the program's own folder, are tightened. Where the test runs as
// root, the other user is a throw-away uid with no account: it plants the
// links, and the drill runs as a second one.
TEST(ProgressStoreTest, PlantedLinksAreRefusedAndModesTightened) {
  TempFolder folder;
  const bool root = geteuid() == 0;
  constexpr uid_t kPlanter = 4243, kPlayer = 4244;
  fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
  const std::string theirs = folder / "theirs", record = folder / "progress.sqlite";
  auto plant = [&](const std::function<void()>& make) {
    if (!root) return make();
    ASSERT_TRUE(AsUser(kPlanter, [&] {
      make();
      return true;
    }));
  };
  auto keep = [&](const std::string& path) {
    std::string line;
    if (!root) return KeepRun(path, "Secret Child", 2);
    const std::string out = folder / "line";
    AsUser(kPlayer, [&] {
      std::ofstream(out) << KeepRun(path, "Secret Child", 2);
      return true;
    });
    std::ifstream in(out);
    std::getline(in, line);
    fs::remove(out);
    return line;
  };

  plant([&] {
    const int fd = open(theirs.c_str(), O_CREAT | O_WRONLY, 0666);
    fchmod(fd, 0666);
    close(fd);
    symlink(theirs.c_str(), record.c_str());
  });
  EXPECT_NE(keep(record).find("a symbolic link (not followed)"), std::string::npos);
  EXPECT_EQ(fs::file_size(theirs), 0u);
  fs::remove(record);

  plant([&] { symlink((folder / "made-elsewhere").c_str(), record.c_str()); });
  EXPECT_NE(keep(record).find("a symbolic link (not followed)"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "made-elsewhere"));
  fs::remove(record);

  // The log beside the record, planted as a link.
  plant([&] { symlink(theirs.c_str(), (record + "-wal").c_str()); });
  EXPECT_NE(keep(record).find("its -wal is a symbolic link"), std::string::npos);
  EXPECT_EQ(fs::file_size(theirs), 0u);
  fs::remove(record + "-wal");
  fs::remove(record);

  if (root) {
    // A file another user made where the record goes: left as it is.
    plant([&] {
      const int fd = open(record.c_str(), O_CREAT | O_WRONLY, 0666);
      fchmod(fd, 0666);
      close(fd);
    });
    EXPECT_NE(keep(record).find("another user's file"), std::string::npos);
    EXPECT_EQ(fs::file_size(record), 0u);
    fs::remove(record);
    // A folder of another user's.
    plant([&] { mkdir((folder / "their-folder").c_str(), 0777); });
    EXPECT_NE(keep(folder / "their-folder/progress.sqlite").find("another user's folder"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "their-folder/progress.sqlite"));
  } else {
    std::printf(
        "[ SKIPPED  ] another user's file and folder: the test needs root to be two "
        "users\n");
  }

  // An empty file of ours keeps the record, and is tightened from 0644.
  std::ofstream(record).close();
  fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  EXPECT_EQ(KeepRun(record, "ann", 1), "");
  EXPECT_EQ(Mode(record), fs::perms::owner_read | fs::perms::owner_write);

  // The program's own folder, found 0777, is tightened to 0700; a folder
  // LETRDRIL_PROGRESS points into is the user's choice and left.
  const std::string state = folder / "state";
  fs::create_directories(state + "/letrdril");
  fs::permissions(state + "/letrdril", fs::perms::all);
  const char* before = std::getenv(kProgressVariable);
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  unsetenv(kProgressVariable);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const std::optional<std::string> own = ProgressPath();
  ASSERT_EQ(own, state + "/letrdril/progress.sqlite");
  EXPECT_EQ(KeepRun(*own, "ann", 1), "");
  EXPECT_EQ(Mode(state + "/letrdril"), fs::perms::owner_all);
  setenv(kProgressVariable, (state + "/p.sqlite").c_str(), 1);
  fs::permissions(state, fs::perms::all);
  EXPECT_EQ(KeepRun(state + "/p.sqlite", "ann", 1), "");
  EXPECT_EQ(Mode(state), fs::perms::all);
  saved ? setenv(kProgressVariable, saved->c_str(), 1) : unsetenv(kProgressVariable);
  unsetenv("XDG_STATE_HOME");
}

// Another program holds the write lock for `seconds`, from 3 s into a run
// of 10 letters, answered one every 0.6 s: every letter and the end are
// kept once the lock is gone, before the run ends.
void LockHeldFor(int seconds) {
  TempFolder folder;
  const std::string path = folder / "locked.sqlite";
  ProgressWriter writer(path, "terminal", "1");
  writer.RunStarted("ann");
  ASSERT_EQ(writer.Finish(milliseconds(10000)), "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t locker = fork();
  if (locker == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    const bool held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    (void)!write(ready[1], held ? "y" : "n", 1);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  for (int l = 0; l < 10; ++l) {
    std::this_thread::sleep_for(milliseconds(600));
    writer.LetterAnswered({l, 0, false, 1.0});
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  // The run goes on past the lock's end.
  int status = 0;
  waitpid(locker, &status, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3 + seconds));
  writer.RunEnded(RunEnd::kFinished, {});
  EXPECT_EQ(writer.Finish(kProgressFinishLimit), "");
  close(ready[0]);
  close(ready[1]);
  const auto runs = ProgressDb::Open(path, ProgressDb::Mode::kRead)->LoadAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, RunEnd::kFinished);
  EXPECT_EQ(runs[0].letters.size(), 10u);
}

TEST(ProgressStoreTest, ALockOfSevenSecondsLosesNothing) {
  LockHeldFor(7);
}

// Under the `slow` label.
TEST(ProgressStoreSlowTest, ALockOfSixtySecondsLosesNothing) {
  LockHeldFor(60);
}

// A lock that outlasts the run: the one line, at the end, says so.
TEST(ProgressStoreTest, ALockPastTheRunsEndGivesTheLine) {
  TempFolder folder;
  const std::string path = folder / "locked.sqlite";
  ASSERT_EQ(KeepRun(path, "ann", 0), "");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ProgressWriter writer(path, "terminal", "1");
  writer.RunStarted("bob");
  writer.RunEnded(RunEnd::kFinished, {});
  EXPECT_EQ(writer.Finish(milliseconds(7000)),
            "letrdril: the progress was not kept: " + path + ": database is locked\n");
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST(ProgressStoreTest, FolderThatCannotBeMade) {
  TempFolder folder;
  std::ofstream(folder / "plain") << "a file where a folder should be";
  const std::string line = KeepRun(folder / "plain/letrdril/progress.sqlite", "ann", 2);
  EXPECT_NE(line.find("is not a folder"), std::string::npos) << line;
}

// In a child with a mount namespace of its own (root, or an unprivileged
// user namespace): `body` over a small tmpfs at `where`. The child's exit
// code: 0 passed, 1 failed, 77 the mount is not allowed here.
int InSmallTmpfs(const std::string& where, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (unshare(flags) != 0) _exit(77);
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("none", where.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) _exit(77);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Fills the file system of `folder` to the last byte.
void FillUp(const std::string& folder) {
  const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

TEST(ProgressStoreTest, FullDiskAndReadOnlyFolder) {
  TempFolder folder;
  const int full = InSmallTmpfs(folder.path(), [&] {
    const std::string path = folder / "p.sqlite";
    if (KeepRun(path, "ann", 1) != "") return false;
    ProgressWriter writer(path, "terminal", "1");
    writer.RunStarted("ann");
    writer.Finish(milliseconds(10000));
    FillUp(folder.path());
    for (int l = 0; l < 26; ++l) writer.LetterAnswered({l, 1, false, 1.0});
    const std::string line = writer.Finish(milliseconds(10000));
    std::fprintf(stderr, "%s", line.c_str());
    return line.find("full") != std::string::npos;
  });
  if (full == 77) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(full, 0);

  const int read_only = InSmallTmpfs(folder.path(), [&] {
    const std::string path = folder / "p.sqlite";
    if (KeepRun(path, "ann", 1) != "") return false;
    if (mount("none", folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return false;
    const std::string fresh = KeepRun(folder / "q.sqlite", "bob", 1);
    const std::string kept = KeepRun(path, "bob", 1);
    std::fprintf(stderr, "%s%s", fresh.c_str(), kept.c_str());
    return fresh.find("Read-only file system") != std::string::npos &&
           kept.find("Read-only file system") != std::string::npos;
  });
  EXPECT_EQ(read_only, 0);
}

// HOME as the environment gives it, or the password database's home.
TEST(ProgressStoreTest, WhereTheFileIs) {
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string own = std::string(user->pw_dir) + "/.local/state/letrdril/progress.sqlite";
  struct Case {
    const char* progress;  // nullptr: unset
    const char* state;
    const char* home;
    std::optional<std::string> path;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "/h", "/h/.local/state/letrdril/progress.sqlite"},
      {nullptr, "/s", "/h", "/s/letrdril/progress.sqlite"},
      {nullptr, "relative", "/h", "/h/.local/state/letrdril/progress.sqlite"},
      {"/x/y.db", "/s", "/h", "/x/y.db"},
      {"", "/s", "/h", std::nullopt},
      {nullptr, nullptr, nullptr, own},
      {nullptr, nullptr, "", own},
  };
  const char* before = std::getenv(kProgressVariable);
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  auto set = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  for (const Case& c : cases) {
    set(kProgressVariable, c.progress);
    set("XDG_STATE_HOME", c.state);
    set("HOME", c.home);
    EXPECT_EQ(ProgressPath(), c.path)
        << (c.progress ? c.progress : "-") << " " << (c.state ? c.state : "-");
  }
  EXPECT_EQ(OwnProgressFolder(), FolderOf(own));
  // A user the password database does not know, with no HOME: the one line.
  if (geteuid() == 0) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(4242) != 0 || setuid(4242) != 0) _exit(3);
      try {
        ProgressPath();
      } catch (const StoreError& error) {
        _exit(std::string(error.what()).find("no home folder") == 0 ? 0 : 2);
      }
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  saved ? setenv(kProgressVariable, saved->c_str(), 1) : unsetenv(kProgressVariable);
}

}  // namespace
}  // namespace letrdril::testing
