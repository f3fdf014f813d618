// The devices against the real letrdril-server (its tests' own helpers start
// it and make a teacher's class): the terminal joins with LETRDRIL_CLASS and
// its letters are stored, each once; runs kept while the server is down
// (killed with SIGKILL) arrive once it is back on its port, none twice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "alsa_config.h"
#include "pty_harness.h"
#include "real_class.h"
#include "store/progress_writer.h"
#include "sync/class_link.h"
#include "sync/class_sender.h"
#include "sync_fixture.h"

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RealServer, TheTerminalJoinsAClassAndItsLettersAreStoredOnce) {
  RealClass room;
  TempFolder folder;
  AlsaConfigFile alsa;
  PtyTerminal t;
  t.Start({LETRDRIL_BINARY}, {{"ALSA_CONFIG_PATH", alsa.ConfigPath()},
                              {"LETRDRIL_PRINTER", ""},
                              {"LETRDRIL_PROGRESS", folder / "progress.sqlite"},
                              {"LETRDRIL_CLASS", room.link()},
                              {"LETRDRIL_CLASS_CA", room.server->certificate()}});
  ASSERT_TRUE(t.WaitForText("Enter your Name:", 12));
  t.Send("Ann\r");
  ASSERT_TRUE(t.WaitForText("ENTER LETTER =", 16));
  std::string answers;
  for (char c = 'a'; c <= 'z'; ++c) answers += std::string(1, c) + "\r";
  t.Send(answers);
  const int status = t.WaitExit(seconds(120));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << t.ScreenText();
  ASSERT_TRUE(room.WaitForLetters(26));
  EXPECT_EQ(room.Letters(), Expected("ANN", 26));
}

TEST(RealServer, RunsKeptWhileTheServerIsDownArriveOnceItIsBack) {
  RealClass room;
  TempFolder folder;
  const std::string record = folder / "progress.sqlite";
  const ClassLink link = *ParseClassLink(room.link());
  ClassSender sender(record, link, room.server->certificate(),
                     {milliseconds(0), milliseconds(50), milliseconds(500)});
  ProgressWriter writer(record, "terminal", "9.9");
  writer.JoinClass(link.link, sender.Waker());
  writer.RunStarted("Bo");
  for (int l = 0; l < 3; ++l) writer.LetterAnswered({l, 0, false, 1.0});
  ASSERT_TRUE(room.WaitForLetters(3));

  const std::vector<std::string> same_port = {"--port", std::to_string(room.server->port())};
  room.server->Kill();
  for (int l = 3; l < 6; ++l) writer.LetterAnswered({l, 1, false, 2.0});
  writer.RunEnded(RunEnd::kFinished, {});
  std::this_thread::sleep_for(milliseconds(300));  // tried, and waiting to try again
  room.Start(same_port);
  ASSERT_TRUE(room.WaitForLetters(6));
  EXPECT_EQ(writer.Finish(seconds(5)), "");
  EXPECT_EQ(sender.Finish(seconds(5)), "");
  EXPECT_EQ(room.Letters(), Expected("BO", 6));
}

}  // namespace
}  // namespace letrdril::testing
