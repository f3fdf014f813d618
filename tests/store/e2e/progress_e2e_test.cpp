// The progress record with the real program in a pseudo-terminal: what a run
// and a break leave in the file, a run killed with SIGKILL at random moments,
// a file that cannot be kept (the drill runs on; one line after the screen
// is given back), and the report and CSV of `--progress`.
//
// The random moments come from a seeded generator; the seed is in every
// failure message, and LETRDRIL_FAULT_SEED=<n> runs that seed again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "alsa_config.h"
#include "pty_harness.h"
#include "store/progress_db.h"

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

class ProgressInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "letrdril_progress_" + std::to_string(getpid());
    fs::create_directories(folder_);
    path_ = folder_ + "/progress.sqlite";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Start(PtyTerminal& t, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv = {LETRDRIL_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    t.Start(argv, {{"ALSA_CONFIG_PATH", alsa_config_.ConfigPath()},
                   {"COLORTERM", "truecolor"},
                   {"LETRDRIL_PRINTER", ""},
                   {"LETRDRIL_PROGRESS", path_}});
  }
  // Types the name, then answers each letter once its prompt shows.
  static bool EnterName(PtyTerminal& t, const std::string& name) {
    if (!t.WaitForText("Enter your Name:", 12)) return false;
    t.Send(name + "\r");
    return t.WaitForText("ENTER LETTER =", 16);
  }
  // The RIGHT banner (row 21 from column 32) over the screen.
  static bool Right(PtyTerminal& t) { return t.Cell(21, 32).ch == U'╥'; }
  // Types `line` once the input waits (no banner shown, the cursor on).
  static bool Type(PtyTerminal& t, const std::string& line) {
    const bool waiting = t.WaitFor([](PtyTerminal& s) {
      return s.Cell(21, 30).ch == U' ' && s.Cell(21, 32).ch == U' ' && s.Cursor().visible;
    });
    t.Send(line);
    return waiting;
  }
  // Answers `letter` once its prompt is back, and waits for its RIGHT banner.
  static bool Answer(PtyTerminal& t, char letter) {
    return Type(t, std::string(1, letter) + "\r") && t.WaitFor(Right);
  }
  static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

  std::vector<RunRecord> Runs() {
    return ProgressDb::Open(path_, ProgressDb::Mode::kRead)->LoadAll();
  }

  std::string folder_;
  std::string path_;
  AlsaConfigFile alsa_config_;  // no test beeps
};

TEST_F(ProgressInTerminal, AScriptedRunAndABreakAreKept) {
  PtyTerminal whole;
  Start(whole);
  ASSERT_TRUE(EnterName(whole, "O'Neil; DROP TABLE runs;--")) << whole.ScreenText();
  // The worked example: A put aside for B, then B drilled again after A.
  std::string answers = "q\rw\re\rb\ra\r";
  for (char c = 'b'; c <= 'z'; ++c) answers += std::string(1, c) + "\r";
  whole.Send(answers);
  ASSERT_EQ(ExitCode(whole.WaitExit(std::chrono::seconds(120))), 0) << whole.ScreenText();

  PtyTerminal broken;
  Start(broken);
  ASSERT_TRUE(EnterName(broken, "Kim"));
  ASSERT_TRUE(Answer(broken, 'a'));
  ASSERT_TRUE(Type(broken, "x\r"));  // wrong: B again
  ASSERT_TRUE(broken.WaitFor([](PtyTerminal& s) { return s.Cell(21, 30).ch == U'╖'; }));
  ASSERT_TRUE(Type(broken, "\x03"));
  // The break's key wait drops keys pressed in its first moments: press until it ends.
  int status = -1;
  for (int i = 0; i < 100 && status == -1; ++i) {
    broken.Send(" ");
    status = broken.WaitExit(milliseconds(300));
  }
  ASSERT_EQ(ExitCode(status), 0);

  const std::vector<RunRecord> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].name, "O'Neil; DROP TABLE runs;--");  // the name input takes no comma
  EXPECT_EQ(runs[0].front_end, "terminal");
  EXPECT_EQ(runs[0].end, RunEnd::kFinished);
  ASSERT_EQ(runs[0].letters.size(), 26u);
  EXPECT_EQ(runs[0].letters[0].misses, 3);
  EXPECT_TRUE(runs[0].letters[0].put_aside);
  EXPECT_GT(*runs[0].letters[0].seconds, *runs[0].letters[1].seconds);  // A waited for B
  for (int l = 1; l < 26; ++l) EXPECT_EQ(runs[0].letters[l].misses, 0) << l;
  EXPECT_EQ(runs[1].end, RunEnd::kBreak);
  ASSERT_EQ(runs[1].letters.size(), 2u);
  EXPECT_EQ(runs[1].letters[1], (LetterRecord{1, 1, false, std::nullopt}));

  // The same record as CSV: standard output is not the terminal here.
  const std::string command =
      "LETRDRIL_PROGRESS='" + path_ + "' " LETRDRIL_BINARY " --progress kim </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string csv;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) csv.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "\xEF\xBB\xBFrun,player,started_utc,front_end,version,ended,letter,wrong,put_aside,"
            "seconds\r\n");
  EXPECT_NE(csv.find(",terminal," LETRDRIL_VERSION_TEXT ",break,B,1,no,\r\n"), std::string::npos)
      << csv;
  EXPECT_EQ(csv.find("O'Neil"), std::string::npos);
}

// SIGKILL at a random moment of a run: the file passes its integrity check
// and holds every letter answered before the kill (the letter whose RIGHT
// showed in the last moments before the kill may still be on its way).
TEST_F(ProgressInTerminal, KilledAtRandomMomentsKeepsEveryLetterAnsweredBefore) {
  const char* seed_text = std::getenv("LETRDRIL_FAULT_SEED");
  const unsigned seed =
      seed_text ? static_cast<unsigned>(std::stoul(seed_text)) : std::random_device{}();
  std::mt19937 random(seed);
  for (int round = 0; round < 4; ++round) {
    PtyTerminal t;
    Start(t);
    ASSERT_TRUE(EnterName(t, "run" + std::to_string(round))) << "seed " << seed;
    const int answered = std::uniform_int_distribution<int>(0, 6)(random);
    for (int l = 0; l < answered; ++l) ASSERT_TRUE(Answer(t, static_cast<char>('a' + l))) << seed;
    const int after_ms = std::uniform_int_distribution<int>(0, 1200)(random);
    std::this_thread::sleep_for(milliseconds(after_ms));
    t.Signal(SIGKILL);
    ASSERT_EQ(t.WaitExit() & 0x7f, SIGKILL);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") << seed;
    sqlite3_finalize(check);
    sqlite3_close(db);

    const std::vector<RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(round + 1)) << "seed " << seed;
    EXPECT_EQ(runs.back().end, RunEnd::kUnknown);
    const std::size_t kept = runs.back().letters.size();
    const int sure = after_ms >= 100 ? answered : std::max(answered - 1, 0);
    EXPECT_GE(kept, static_cast<std::size_t>(sure))
        << "seed " << seed << ", " << answered << " answered, killed " << after_ms << " ms after";
    EXPECT_LE(kept, static_cast<std::size_t>(answered)) << "seed " << seed;
  }
}

// The terminal closed under the program mid-run, and a SIGHUP sent to it:
// each ends it by SIGHUP as before, with the end "hang-up" and the letters
// answered kept.
TEST_F(ProgressInTerminal, HangUpsMidRunAreKept) {
  for (const bool close : {true, false}) {
    PtyTerminal t;
    Start(t);
    ASSERT_TRUE(EnterName(t, "ann"));
    ASSERT_TRUE(Answer(t, 'a'));
    ASSERT_TRUE(Type(t, ""));
    if (close) {
      t.CloseMaster();
    } else {
      t.Signal(SIGHUP);
    }
    const int status = t.WaitExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    if (!close) {
      t.Pump();
      EXPECT_TRUE(t.Cursor().visible);
      EXPECT_NE(t.Modes().c_lflag & ECHO, 0u);
    }
    const std::vector<RunRecord> runs = Runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().end, RunEnd::kHangUp) << (close ? "closed" : "SIGHUP");
    ASSERT_EQ(runs.back().letters.size(), 2u);
    EXPECT_EQ(runs.back().letters[0].letter, 0);
    EXPECT_EQ(runs.back().letters[1], (LetterRecord{1, 0, false, std::nullopt}));
  }
}

// A terminal window closed under a shell's job: the pty is gone before any
// signal, and the shell passes its SIGHUP on a moment later, while the
// program is ending through the closed terminal. The run is still kept as a
// hang-up, with the letter in progress, whether the program was at an input
// or in the sweep after a wrong answer; a few times each, for the race.
TEST_F(ProgressInTerminal, ATerminalClosedBeforeTheSignalIsAHangUp) {
  const std::string job_shell = std::string(LETRDRIL_TEST_HELPERS_DIR) + "/job_shell";
  const std::string pid_file = folder_ + "/job.pid";
  for (const bool in_sweep : {false, true}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE((in_sweep ? "in the sweep, round " : "at an input, round ") +
                   std::to_string(round));
      fs::remove(path_);
      PtyTerminal t;
      t.Start({job_shell, "--pass-hangup", pid_file, LETRDRIL_BINARY, "--terminal"},
              {{"ALSA_CONFIG_PATH", alsa_config_.ConfigPath()},
               {"COLORTERM", "truecolor"},
               {"LETRDRIL_PRINTER", ""},
               {"LETRDRIL_PROGRESS", path_}});
      ASSERT_TRUE(EnterName(t, "ann"));
      ASSERT_TRUE(Answer(t, 'a'));
      if (in_sweep) {
        ASSERT_TRUE(Type(t, "x\r"));
        // The WRONG banner is up: the sweep plays under it.
        ASSERT_TRUE(t.WaitFor([](PtyTerminal& s) { return s.Cell(21, 30).ch == U'╖'; }));
      } else {
        ASSERT_TRUE(Type(t, ""));
      }
      t.CloseMaster();
      const int status = t.WaitExit();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
      const std::vector<RunRecord> runs = Runs();
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs.back().end, RunEnd::kHangUp);
      ASSERT_EQ(runs.back().letters.size(), 2u);
      EXPECT_EQ(runs.back().letters[1].letter, 1);  // B, in progress
      EXPECT_EQ(runs.back().letters[1].seconds, std::nullopt);
    }
  }
}

// A file that is not a progress file: the drill runs as without a record,
// the file stays as it was, and one line says why once the drill has ended.
TEST_F(ProgressInTerminal, AFileThatCannotBeKeptLeavesTheDrillAsItIsAndOneLine) {
  const std::string bytes = "these are someone's notes, not a database\n";
  std::ofstream(path_) << bytes;
  PtyTerminal t;
  Start(t);
  ASSERT_TRUE(EnterName(t, "ann"));
  std::string answers;
  for (char c = 'a'; c <= 'z'; ++c) answers += std::string(1, c) + "\r";
  t.Send(answers);
  ASSERT_EQ(ExitCode(t.WaitExit(std::chrono::seconds(120))), 0);
  t.Pump();
  // Z's RIGHT stays, and below it the line (wrapped at the screen's edge).
  std::string screen = t.ScreenText();
  EXPECT_NE(screen.find("╥─╖  ╥ ╓─╖ ╖ ╓ ╓╥╖"), std::string::npos) << screen;
  std::string rows = t.RowText(23) + t.RowText(24);
  EXPECT_EQ(
      rows.substr(0, rows.find_last_not_of(' ') + 1),
      "letrdril: the progress was not kept: " + path_ + ": not a progress file (left as it is)")
      << screen;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream after;
  after << in.rdbuf();
  EXPECT_EQ(after.str(), bytes);
}

// --progress in the terminal: the list, a player's report, back, and Esc.
TEST_F(ProgressInTerminal, ReportInTheTerminal) {
  {
    auto db = ProgressDb::Open(path_, ProgressDb::Mode::kWrite);
    const std::int64_t ann = db->BeginRun("Ann", 1796083200, "terminal", "1.0.0");
    db->AddLetter(ann, {16, 3, true, 12.0});
    db->EndRun(ann, RunEnd::kFinished, {});
    db->EndRun(db->BeginRun("\x01 Bo", 1796169600, "window", "1.0.0"), RunEnd::kHangUp, {});
  }
  PtyTerminal t;
  Start(t, {"--progress"});
  ASSERT_TRUE(t.WaitForText("PLAYERS", 2)) << t.ScreenText();
  t.Settle();
  // In the order of the names' bytes: the control code's picture first.
  EXPECT_NE(t.RowText(4).find("☺ Bo"), std::string::npos) << t.ScreenText();
  EXPECT_NE(t.RowText(5).find("Ann"), std::string::npos) << t.ScreenText();
  t.Send("\x1b[B\r");
  ASSERT_TRUE(t.WaitForText("PLAYER Ann", 2)) << t.ScreenText();
  t.Settle();
  EXPECT_NE(t.RowText(22).find("HARDEST Q"), std::string::npos) << t.ScreenText();
  EXPECT_EQ(t.Cell(18, 51).ch, U'█');
  EXPECT_EQ(t.Cell(18, 51).fg, PcColour(4));
  t.Send(" ");
  ASSERT_TRUE(t.WaitForText("PLAYERS", 2));
  t.Send("\x1b");
  ASSERT_EQ(ExitCode(t.WaitExit()), 0);
  const termios modes = t.Modes();
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
}

// Forgetting, as a parent would: --forget asks on the screen (any key but Y
// keeps the runs), and F on a report from the list does the same; the line
// after the screen says what was forgotten; a name with no runs is said so.
TEST_F(ProgressInTerminal, ForgetAsksOnTheScreenFirst) {
  {
    auto db = ProgressDb::Open(path_, ProgressDb::Mode::kWrite);
    for (const char* name : {"Ann", "ANN", "Bo"}) {
      db->EndRun(db->BeginRun(name, 1796083200, "terminal", "1.0.0"), RunEnd::kFinished, {});
    }
  }
  const auto players = [&] {
    std::vector<Text> names;
    for (const RunRecord& run : Runs()) names.push_back(run.name);
    return names;
  };
  {
    PtyTerminal t;
    Start(t, {"--forget", "ann"});
    ASSERT_TRUE(t.WaitForText("FORGET EVERY RECORD OF ANN?")) << t.ScreenText();
    t.Settle();
    EXPECT_NE(t.ScreenText().find("2 RUNS. THIS CANNOT BE UNDONE."), std::string::npos);
    t.Send("n");
    EXPECT_EQ(ExitCode(t.WaitExit()), 0);
    EXPECT_EQ(players(), (std::vector<Text>{"Ann", "ANN", "Bo"}));
  }
  {
    PtyTerminal t;
    Start(t, {"--forget", "ann"});
    ASSERT_TRUE(t.WaitForText("FORGET EVERY RECORD OF ANN?")) << t.ScreenText();
    t.Send("y");
    EXPECT_EQ(ExitCode(t.WaitExit()), 0);
    EXPECT_NE(t.transcript().find("letrdril: the progress of ANN is forgotten (2 runs)"),
              std::string::npos);
    EXPECT_EQ(players(), (std::vector<Text>{"Bo"}));
  }
  {
    PtyTerminal t;
    Start(t, {"--progress"});
    ASSERT_TRUE(t.WaitForText("PLAYERS", 2)) << t.ScreenText();
    t.Send("\r");
    ASSERT_TRUE(t.WaitForText("PLAYER Bo", 2)) << t.ScreenText();
    t.Send("f");
    ASSERT_TRUE(t.WaitForText("FORGET EVERY RECORD OF Bo?")) << t.ScreenText();
    t.Send("Y");
    ASSERT_TRUE(t.WaitForText("NO PROGRESS KEPT YET")) << t.ScreenText();
    t.Send("\x1b");
    EXPECT_EQ(ExitCode(t.WaitExit()), 0);
    EXPECT_TRUE(players().empty());
  }
  PtyTerminal t;
  Start(t, {"--forget", "Cy"});
  EXPECT_EQ(ExitCode(t.WaitExit()), 1);
  EXPECT_NE(t.transcript().find("letrdril: no progress is kept for Cy"), std::string::npos)
      << t.transcript();
}

// What a shell command wrote to standard output and standard error, and its
// exit status.
struct Outcome {
  std::string out, err;
  int status = -1;
};
Outcome RunShell(const std::string& folder, const std::string& command) {
  const std::string out = folder + "/stdout", err = folder + "/stderr";
  Outcome outcome;
  const int status = std::system(("(" + command + ") >'" + out + "' 2>'" + err + "'").c_str());
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream o(out, std::ios::binary), e(err, std::ios::binary);
  std::stringstream ob, eb;
  ob << o.rdbuf();
  eb << e.rdbuf();
  outcome.out = ob.str();
  outcome.err = eb.str();
  fs::remove(out);
  fs::remove(err);
  return outcome;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Sql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A record of five runs of "ann", its runs in one page, in WAL mode.
void KeepFiveRuns(const std::string& path) {
  auto db = ProgressDb::Open(path, ProgressDb::Mode::kWrite);
  for (int r = 0; r < 5; ++r) {
    const std::int64_t run = db->BeginRun("ann", 1796083200 + r, "terminal", "1");
    db->AddLetter(run, {0, 1, false, 2.5});
    db->EndRun(run, RunEnd::kFinished, {});
  }
}

// Both reports over files they must refuse: the same one line as the drill
// gives, exit 1, nothing on standard output, the file as it was and nothing
// made beside it; and over a sound record, nothing made beside it either.
TEST_F(ProgressInTerminal, ReportsRefuseWhatTheDrillRefusesAndLeaveNothingBeside) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0600); }, "not a regular file"},
      {"4 bytes of the runs' page overwritten",
       [](const std::string& path) {
         KeepFiveRuns(path);
         Sql(path, "PRAGMA journal_mode = DELETE");
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(4096 + 3);  // page 2, the runs' root: its cell count and content start
         file.write("\x00\xfe\x00\x00", 4);
       },
       "damaged (left as it is)"},
      {"the id and version but no tables",
       [](const std::string& path) {
         Sql(path, "PRAGMA application_id = 1279545936; PRAGMA user_version = 2;");
       },
       "damaged (left as it is)"},
      {"a link to a record",
       [this](const std::string& path) {
         KeepFiveRuns(folder_ + "/real.sqlite");
         fs::create_symlink(folder_ + "/real.sqlite", path);
       },
       "a symbolic link (not followed)"},
      {"a dangling link",
       [this](const std::string& path) { fs::create_symlink(folder_ + "/nowhere", path); },
       "a symbolic link (not followed)"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string path = folder_ + "/case" + std::to_string(++number) + ".sqlite";
    c.make(path);
    const std::string before = fs::is_regular_file(fs::symlink_status(path)) ? Bytes(path) : "";
    const std::string line = "letrdril: cannot read the progress: " + path + ": " + c.why + "\n";
    for (const char* report : {"--progress=csv", "--progress=csv ann", "--progress"}) {
      const Outcome outcome = RunShell(
          folder_, "LETRDRIL_PROGRESS='" + path + "' timeout 20 " LETRDRIL_BINARY " " + report);
      EXPECT_EQ(outcome.status, 1) << c.what << ", " << report;
      EXPECT_EQ(outcome.err, line) << c.what << ", " << report;
      EXPECT_EQ(outcome.out, "") << c.what << ", " << report;
    }
    // The screen's report, in a terminal: the line before the screen is taken.
    PtyTerminal t;
    t.Start({LETRDRIL_BINARY, "--progress", "ann"}, {{"LETRDRIL_PROGRESS", path}});
    EXPECT_EQ(ExitCode(t.WaitExit(std::chrono::seconds(20))), 1) << c.what;
    t.Pump();
    EXPECT_NE(t.ScreenText().find(line.substr(0, 40)), std::string::npos) << t.ScreenText();
    if (!before.empty()) {
      EXPECT_TRUE(Bytes(path) == before) << c.what;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + "-wal"))) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + "-shm"))) << c.what;
    EXPECT_FALSE(fs::exists(folder_ + "/nowhere")) << c.what;
  }

  KeepFiveRuns(path_);
  ASSERT_FALSE(fs::exists(path_ + "-wal"));
  for (const char* report : {"--progress=csv", "--progress=csv ANN", "--progress"}) {
    const Outcome outcome = RunShell(
        folder_, "LETRDRIL_PROGRESS='" + path_ + "' " LETRDRIL_BINARY " " + report + " </dev/null");
    EXPECT_EQ(outcome.status, 0) << report << outcome.err;
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 6) << outcome.out;
    EXPECT_FALSE(fs::exists(path_ + "-wal")) << report;
    EXPECT_FALSE(fs::exists(path_ + "-shm")) << report;
  }
}

// Names that a spreadsheet would run as formulas, through --progress=csv and
// read back with Python's csv module: each cell is text, and with its guard
// taken off it is the name as typed.
TEST_F(ProgressInTerminal, FormulaNamesReadBackAsTextThroughTheCsv) {
  if (std::system("python3 -c 'import csv' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 with its csv module is not installed";
  const std::vector<std::string> names = {"=HYPERLINK(\"http://example.invalid/\";\"click\")",
                                          "=1+1",
                                          "=SUM(1;2)",
                                          "+1",
                                          "-1",
                                          "@A1",
                                          "Zo\x82"};  // code page 437's é
  {
    auto db = ProgressDb::Open(path_, ProgressDb::Mode::kWrite);
    for (const std::string& name : names)
      db->EndRun(db->BeginRun(name, 1796083200, "terminal", "1"), RunEnd::kFinished, {});
  }
  const std::string script = folder_ + "/read.py";
  std::ofstream(script) << "import csv, sys\n"
                           "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig',"
                           " newline='')))\n"
                           "for row in rows[1:]:\n"
                           "    cell = row[1]\n"
                           "    if cell[:2] in (\"'=\", \"'+\", \"'-\", \"'@\"): cell = cell[1:]\n"
                           "    print(cell.encode('unicode_escape').decode())\n";
  const Outcome outcome = RunShell(
      folder_, "LETRDRIL_PROGRESS='" + path_ + "' " LETRDRIL_BINARY " --progress=csv > '" +
                   folder_ + "/p.csv' && python3 '" + script + "' '" + folder_ + "/p.csv'");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "=HYPERLINK(\"http://example.invalid/\";\"click\")\n=1+1\n=SUM(1;2)\n+1\n-1\n@A1\n"
            "Zo\\xe9\n");
  const std::string csv = Bytes(folder_ + "/p.csv");
  EXPECT_NE(csv.find(",'=1+1,"), std::string::npos) << csv;
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  const Outcome plain = RunShell(
      folder_, "LETRDRIL_PROGRESS='" + path_ + "' " LETRDRIL_BINARY " --progress=csv --no-bom");
  EXPECT_EQ(plain.out.rfind("run,player,", 0), 0u);
}

// No HOME and no home in the password database (a user with no account,
// where the test runs as root): the drill runs, keeps nothing, and says so
// in the one line at its end; the report says it cannot read.
TEST_F(ProgressInTerminal, NoHomeFolderGivesTheOneLine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user with no account";
  if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
  // The program copied where that user can reach it: the tree may sit in a
  // folder only its owner may enter (a clone in a private temporary folder).
  char reachable[] = "/tmp/letrdril-nohome-XXXXXX";
  ASSERT_NE(mkdtemp(reachable), nullptr);
  fs::permissions(reachable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const std::string binary = std::string(reachable) + "/letrdril";
  fs::copy_file(LETRDRIL_BINARY, binary);
  struct RemoveAfter {
    std::string folder;
    ~RemoveAfter() { fs::remove_all(folder); }
  } remove_after{reachable};
  const std::vector<std::string> as_nobody = {
      "setpriv",           "--reuid=4242", "--regid=4242",   "--clear-groups", "env", "-u",
      "LETRDRIL_PROGRESS", "-u",           "XDG_STATE_HOME", "HOME=",          binary};
  PtyTerminal t;
  t.Start(as_nobody, {{"ALSA_CONFIG_PATH", alsa_config_.ConfigPath()}, {"LETRDRIL_PRINTER", ""}});
  ASSERT_TRUE(EnterName(t, "ann")) << t.ScreenText();
  ASSERT_TRUE(Type(t, "\x03"));
  int status = -1;
  for (int i = 0; i < 100 && status == -1; ++i) {
    t.Send(" ");
    status = t.WaitExit(milliseconds(300));
  }
  ASSERT_EQ(ExitCode(status), 0);
  t.Pump();
  EXPECT_NE(t.ScreenText().find("letrdril: the progress was not kept: no home folder"),
            std::string::npos)
      << t.ScreenText();

  const std::string command =
      "setpriv --reuid=4242 --regid=4242 --clear-groups env -u "
      "LETRDRIL_PROGRESS -u XDG_STATE_HOME HOME= " +
      binary + " --progress=csv";
  const Outcome outcome = RunShell(folder_, command);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("letrdril: cannot read the progress: no home folder", 0), 0u)
      << outcome.err;
}

}  // namespace
}  // namespace letrdril::testing
