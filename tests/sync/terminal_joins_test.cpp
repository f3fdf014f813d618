// The real program in a pseudo-terminal joins a class with LETRDRIL_CLASS:
// a whole run's letters arrive at the stand-in class, each once; a value
// that is not a class link leaves the drill and its record as they are, with
// one line once the screen is given back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "alsa_config.h"
#include "pty_harness.h"
#include "stand_in_class.h"
#include "store/progress_db.h"
#include "sync_fixture.h"

namespace letrdril::testing {
namespace {

using std::chrono::seconds;

struct Drill {
  TempFolder folder;
  AlsaConfigFile alsa;  // no test beeps
  std::string record = folder / "progress.sqlite";

  // A whole run of "Ann" with LETRDRIL_CLASS and LETRDRIL_CLASS_CA as given;
  // the program's exit status.
  int Run(PtyTerminal& t, const std::string& link, const std::string& ca_file) {
    t.Start({LETRDRIL_BINARY}, {{"ALSA_CONFIG_PATH", alsa.ConfigPath()},
                                {"LETRDRIL_PRINTER", ""},
                                {"LETRDRIL_PROGRESS", record},
                                {"LETRDRIL_CLASS", link},
                                {"LETRDRIL_CLASS_CA", ca_file}});
    if (!t.WaitForText("Enter your Name:", 12)) return -1;
    t.Send("Ann\r");
    if (!t.WaitForText("ENTER LETTER =", 16)) return -1;
    std::string answers;
    for (char c = 'a'; c <= 'z'; ++c) answers += std::string(1, c) + "\r";
    t.Send(answers);
    const int status = t.WaitExit(seconds(120));
    t.Pump();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(TerminalJoinsAClass, ItsLettersArriveOnce) {
  Drill drill;
  StandInClass server(drill.folder.path());
  PtyTerminal t;
  ASSERT_EQ(drill.Run(t, server.link(), server.ca_file()), 0) << t.ScreenText();
  ASSERT_TRUE(server.WaitFor(
      [](auto& runs) { return runs.size() == 1 && runs.begin()->second.ended == "finished"; },
      seconds(10)));
  const StandInClass::Run run = server.Runs().begin()->second;
  EXPECT_EQ(run.name, "Ann");
  EXPECT_EQ(run.front_end, "terminal");
  EXPECT_EQ(run.wrong.size(), 26u);
  for (const auto& [letter_post, count] : server.LetterPosts())
    EXPECT_EQ(count, 1) << "letter " << letter_post.second;
  // Nothing but the screen: no line about the class.
  EXPECT_EQ(t.ScreenText().find("letrdril:"), std::string::npos) << t.ScreenText();
}

TEST(TerminalJoinsAClass, ANonLinkGivesOneLineAndTheRecordIsKept) {
  Drill drill;
  PtyTerminal t;
  ASSERT_EQ(drill.Run(t, "http://school:8443/c/abcdefghjk\x1b[2J", ""), 0) << t.ScreenText();
  const std::string rows = t.RowText(23) + t.RowText(24);
  EXPECT_EQ(rows.substr(0, rows.find_last_not_of(' ') + 1),
            "letrdril: LETRDRIL_CLASS is not a class link of the form "
            "https://HOST:PORT/c/CODE; the runs are kept here only")
      << t.ScreenText();
  const std::vector<RunRecord> runs =
      ProgressDb::Open(drill.record, ProgressDb::Mode::kRead)->LoadAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].letters.size(), 26u);
}

}  // namespace
}  // namespace letrdril::testing
