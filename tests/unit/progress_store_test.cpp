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

#include "store/progress_db.h"
#include "store/progress_location.h"
#include "store/progress_writer.h"

namespace letrdril::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A folder under the system's temporary directory that lives as long as the object. Tests declare
// it first, so it is destroyed after the writers and database handles declared below it, and those
// are closed before their files go.
class TempFolder {
 public:
  TempFolder() {
    // The pattern needs to be a writable string because mkdtemp replaces the six X's in place.
    std::string pattern = (fs::temp_directory_path() / "letrdril-store-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // Removing entries needs write and search permission on the folder, so the owner's rights are
    // put back first. The error_code overloads keep a failed cleanup from throwing out of a
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path) {
  // Binary mode, since the bytes are compared before and after a refused write. A file that cannot
  // be opened reads as an empty string.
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
  // Each record follows from l, so a test can work out what to expect: l = 2 gives {2, 2, true,
  // 1.0}.
  for (int l = 0; l < letters; ++l) writer.LetterAnswered({l, l % 3, l % 3 == 2, 0.5 * l});
  // The end of the run carries one more record, numbered after the last answered letter and
  // without a time. Three letters therefore load back as four records, while 26 are expected back
  // as 26: a record numbered 26 is not among them.
  writer.RunEnded(end, {{letters, 2, true, std::nullopt}});
  // An empty result means the run was kept; otherwise it is the line that gives the reason.
  // Callers compare with the empty string for success.
  return writer.Finish(milliseconds(20000));
}

TEST(ProgressStoreTest, RunsKeptAndLoadedBackWithTheirNamesAsTyped) {
  TempFolder folder;
  const std::string path = folder / "made/on/demand/progress.sqlite";
  MakeProgressFolders(path);
  // Quotes, separators and SQL text would break a statement pasted together from strings, and the
  // bytes above 0x7F are not valid UTF-8. The names have to come back byte for byte.
  const std::vector<Text> names = {
      "O'Brien \"Bob\"",
      "Smith, Ann; Jr",
      "Robert'); DROP TABLE runs;--",
      "SELECT * FROM letters",
      std::string(255, 'x') + "",
      "\x01\x02\x03\x81\x9b\xdb\xe0\xfe\xff",
      "",
  };
  // Each name gets a writer of its own on the same file: the first run creates it, the later ones
  // add to it. The order matters, as runs[i] is compared with names[i] below.
  for (const Text& name : names) ASSERT_EQ(KeepRun(path, name, 3), "") << name;

  // The file is expected at mode 0600 and the folders made for it at 0700, so other users can read
  // neither. Both the outermost and the innermost new folder are checked.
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
    // The start is stamped by the writer's clock in seconds, so a minute's difference is allowed
    // for a slow machine.
    EXPECT_NEAR(static_cast<double>(runs[i].started_utc), static_cast<double>(std::time(nullptr)),
                60);
    // The first three records come from LetterAnswered, the fourth from RunEnded, whose missing
    // time must load as nullopt and not as 0.
    EXPECT_EQ(runs[i].letters, (std::vector<LetterRecord>{{0, 0, false, 0.0},
                                                          {1, 1, false, 0.5},
                                                          {2, 2, true, 1.0},
                                                          {3, 2, true, std::nullopt}}));
  }
  // A player is found whatever the case of the ASCII letters typed.
  EXPECT_EQ(db->LoadPlayer("o'brien \"BOB\"", 10).size(), 1u);
  EXPECT_EQ(db->LoadPlayer(names[5], 10).at(0).name, names[5]);
}

TEST(ProgressStoreTest, OnePlayersRunsCarryLettersOnlyForTheLastOnes) {
  TempFolder folder;
  const std::string path = folder / "p.sqlite";
  // Even rounds are Lee's and odd ones kim's, so each has two of the four runs.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(KeepRun(path, i % 2 ? "kim" : "Lee", 2), "");
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  // The second argument limits the runs that carry letters, not the runs returned: both of Lee's
  // come back, oldest first, and only the newer has its 2 + 1 letter records.
  const auto lee = db->LoadPlayer("LEE", 1);
  ASSERT_EQ(lee.size(), 2u);
  EXPECT_TRUE(lee[0].letters.empty());
  EXPECT_EQ(lee[1].letters.size(), 3u);
  EXPECT_EQ(db->LoadRunHeads().size(), 4u);
}

// A file of the first schema (no player column) is upgraded in place and
// keeps its runs.
TEST(ProgressStoreTest, UpgradeFromTheFirstSchema) {
  TempFolder folder;
  const std::string path = folder / "old.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Step 0 alone builds the tables of the first schema, so the rows below are in that layout.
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
  // The old run must be found, in any case of letters, before a writer has touched the file.
  ASSERT_EQ(ProgressDb::Open(path, ProgressDb::Mode::kRead)->LoadPlayer("ANN", 10).size(), 1u);
  ASSERT_EQ(KeepRun(path, "Ann", 1), "");
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kRead);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db->handle(), "PRAGMA user_version", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), kProgressSchemaVersion);
  // The statement has to be finalized before its connection closes, since sqlite3_close refuses
  // while one is outstanding.
  sqlite3_finalize(statement);
  const auto ann = db->LoadPlayer("aNn", 10);
  ASSERT_EQ(ann.size(), 2u);
  // The old run keeps its id 7 and stands before the new one.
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
    // The writer of the first run is already gone here, so no SQLite connection is carried across
    // the fork, which SQLite does not allow.
    const pid_t child = fork();
    // _exit skips the destructors of the copied stack; a normal exit from the test would let the
    // child's TempFolder delete the folder under the other writer.
    if (child == 0) _exit(KeepRun(path, name, 26).empty() ? 0 : 1);
    children.push_back(child);
  }
  // Waiting starts only after both forks, so that the two children can overlap.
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
  // `what` names the case and its file, `make` builds the file at the given path, and `reason` is
  // a piece of the line expected from the writer.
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
         // The application id is the right one, so the refusal has to come from the version 9 and
         // not from the file being foreign.
         sqlite(path,
                "PRAGMA application_id = 1279545936; PRAGMA user_version = 9;"
                "CREATE TABLE runs (id INTEGER);");
       },
       "newer letrdril"},
      {"a damaged page",
       [&](const std::string& path) {
         ASSERT_EQ(KeepRun(path, "ann", 26), "");
         // Leaving WAL mode moves the whole content into the main file and removes the log, so a
         // -wal file found later can only come from the refused run.
         sqlite(path, "PRAGMA journal_mode = DELETE;");
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         // With SQLite's default page size of 4096 bytes this leaves the first page intact, so the
         // file still passes as a progress file and the damage shows only further in. Opening for
         // both reading and writing keeps the file from being truncated.
         file.seekp(4096);  // the second page's header
         file << std::string(12, '\xff');
       },
       "damaged"},
  };
  for (const Case& c : cases) {
    const std::string path = folder / (std::string(c.what) + ".sqlite");
    c.make(path);
    // Read after `make` and before the refused run, so that only the latter can cause a
    // difference.
    const std::string before = ReadBytes(path);
    const std::string line = KeepRun(path, "bob", 3);
    EXPECT_NE(line.find("letrdril: the progress was not kept: " + path + ": "), std::string::npos)
        << c.what << ": " << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.back(), '\n');
    // The only newline is the last character: the reason is a single line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // Compared inside EXPECT_TRUE, so a failure does not print the binary contents.
    EXPECT_TRUE(ReadBytes(path) == before) << c.what;
    EXPECT_FALSE(fs::exists(path + "-wal")) << c.what;
  }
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
    // Root may make a mount namespace directly; another user needs a new user namespace with it to
    // gain the right to mount.
    const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (unshare(flags) != 0) _exit(77);
    // Made private first, so the tmpfs does not spread to the parent's mounts. It disappears with
    // the child.
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("none", where.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) _exit(77);
    // Only the exit code reaches the parent, so `body` reports by its result and not through
    // EXPECT macros, whose failures would stay in the child.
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
  // A short write still counts as progress; the loop stops at the first error. Single bytes then
  // use up what is less than a block.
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
    // This first Finish gets the run itself stored while there is room, so what fails later is the
    // letters. The same writer goes on afterwards.
    writer.Finish(milliseconds(10000));
    FillUp(folder.path());
    for (int l = 0; l < 26; ++l) writer.LetterAnswered({l, 1, false, 1.0});
    const std::string line = writer.Finish(milliseconds(10000));
    std::fprintf(stderr, "%s", line.c_str());
    return line.find("full") != std::string::npos;
  });
  // Without the mount neither half can run, so the whole test is skipped.
  if (full == 77) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(full, 0);

  const int read_only = InSmallTmpfs(folder.path(), [&] {
    const std::string path = folder / "p.sqlite";
    if (KeepRun(path, "ann", 1) != "") return false;
    // The remount comes after a good run, so that an existing file and a new one can both be tried
    // on the read-only folder.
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
  // getpwuid returns storage that a later call may overwrite; `own` copies the folder out of it at
  // once.
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string own = std::string(user->pw_dir) + "/.local/state/letrdril/progress.sqlite";
  struct Case {
    const char* progress;  // nullptr: unset
    const char* state;
    const char* home;
    std::optional<std::string> path;
  };
  // The program's own variable wins over XDG_STATE_HOME, which wins over HOME. A relative state
  // folder is passed over: "relative" with "/h" gives the path under /h/.local/state.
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
  // Copied, because setenv and unsetenv may invalidate the pointer from getenv.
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
    // Done in a child because the change of user cannot be undone. Its exit codes: 0 the expected
    // message, 1 nothing thrown, 2 another message, 3 the ids could not be changed.
    const pid_t child = fork();
    if (child == 0) {
      // The group goes first: after setuid the process no longer has the right to change it.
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
