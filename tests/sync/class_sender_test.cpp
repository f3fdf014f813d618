// The sender thread against a stand-in class: every letter arrives once as
// the run grows; answers that mean "later" are tried again, and what is
// refused leaves the outbox without keeping the other runs out; the end's
// wait is bounded and what it could not send goes at the next start; an
// unknown certificate sends nothing. Runs made in a class the device has
// left still go to that class, without holding the current one back.
#include "sync/class_sender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "stand_in_class.h"
#include "store/progress_db.h"
#include "store/progress_outbox.h"
#include "store/progress_writer.h"
#include "sync/class_link.h"
#include "sync_fixture.h"

namespace letrdril::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr ClassSenderTiming kQuick{milliseconds(0), milliseconds(20), milliseconds(100)};

struct Device {
  TempFolder folder;
  StandInClass server{folder.path()};
  std::string record = folder / "p.sqlite";
  ClassLink link = *ParseClassLink(server.link());

  std::unique_ptr<ClassSender> Sender(std::string ca_file) {
    return std::make_unique<ClassSender>(record, link, std::move(ca_file), kQuick);
  }
  std::unique_ptr<ClassSender> Sender() { return Sender(server.ca_file()); }

  // A run of `letters` answered, kept through the writer with `sender` woken.
  void Drill(ClassSender* sender, const Text& name, int letters) {
    ProgressWriter writer(record, "terminal", "9.9");
    writer.JoinClass(link.link, sender ? sender->Waker() : nullptr);
    writer.RunStarted(name);
    for (int l = 0; l < letters; ++l) writer.LetterAnswered({l, l % 4, false, 1.0});
    writer.RunEnded(RunEnd::kFinished, {{letters, 2, true, std::nullopt}});
    ASSERT_EQ(writer.Finish(seconds(10)), "");
  }

  std::size_t Due() {
    return DueRuns(*ProgressDb::Open(record, ProgressDb::Mode::kWrite), link.link, 100).size();
  }
};

bool AllEnded(const std::map<std::string, StandInClass::Run>& runs, std::size_t count) {
  if (runs.size() != count) return false;
  for (const auto& [uuid, run] : runs)
    if (run.ended != "finished") return false;
  return true;
}

TEST(ClassSenderTest, EachLetterArrivesOnceAsTheRunGrows) {
  Device device;
  auto sender = device.Sender();
  device.Drill(sender.get(), "Zo\x81", 5);  // ü in code page 437
  ASSERT_TRUE(device.server.WaitFor([](auto& runs) { return AllEnded(runs, 1); }, seconds(20)));
  EXPECT_EQ(sender->Finish(seconds(5)), "");
  const auto runs = device.server.Runs();
  const StandInClass::Run& run = runs.begin()->second;
  EXPECT_EQ(run.name, "Zo\u00fc");
  EXPECT_EQ(run.front_end, "terminal");
  EXPECT_EQ(run.version, "9.9");
  EXPECT_EQ(run.wrong.size(), 6u);  // five answered, one never
  for (const auto& [letter_post, count] : device.server.LetterPosts())
    EXPECT_EQ(count, 1) << "letter " << letter_post.second;
  EXPECT_EQ(device.Due(), 0u);
}

TEST(ClassSenderTest, TriesAgainAfterAnswersThatMeanLater) {
  Device device;
  device.server.AnswerNext({503, 429, 408});
  device.Drill(nullptr, "ANN", 2);
  auto sender = device.Sender();
  ASSERT_TRUE(device.server.WaitFor([](auto& runs) { return AllEnded(runs, 1); }, seconds(20)));
  EXPECT_EQ(sender->Finish(seconds(5)), "");
  EXPECT_EQ(device.server.Posts(), 4);
  EXPECT_EQ(device.Due(), 0u);
}

TEST(ClassSenderTest, ARefusedRunLeavesTheOutboxAndTheOthersStillGo) {
  Device device;
  device.Drill(nullptr, "ANN", 1);
  device.Drill(nullptr, "BO", 1);
  // The post of both refused, then the first run alone.
  device.server.AnswerNext({400, 400});
  auto sender = device.Sender();
  ASSERT_TRUE(device.server.WaitFor([](auto& runs) { return AllEnded(runs, 1); }, seconds(20)));
  EXPECT_EQ(sender->Finish(seconds(5)), "");
  EXPECT_EQ(device.server.Runs().begin()->second.name, "BO");
  EXPECT_EQ(device.Due(), 0u);
  EXPECT_EQ(ProgressDb::Open(device.record, ProgressDb::Mode::kRead)->LoadAll().size(), 2u);
}

TEST(ClassSenderTest, TheEndsWaitIsBoundedAndTheRestGoesAtTheNextStart) {
  Device device;
  device.Drill(nullptr, "ANN", 3);
  device.server.Hold(true);
  {
    auto sender = device.Sender();
    while (device.server.Posts() == 0) std::this_thread::sleep_for(milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sender->Finish(milliseconds(200)), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(3));
  }
  EXPECT_EQ(device.Due(), 1u);
  device.server.Hold(false);
  auto sender = device.Sender();
  ASSERT_TRUE(device.server.WaitFor([](auto& runs) { return AllEnded(runs, 1); }, seconds(20)));
  EXPECT_EQ(sender->Finish(seconds(5)), "");
  EXPECT_EQ(device.Due(), 0u);
}

TEST(ClassSenderTest, RunsGoToTheClassTheyWereMadeInAfterTheDeviceMoves) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "old");
  std::filesystem::create_directory(folder / "new");
  StandInClass old_class(folder / "old"), new_class(folder / "new");
  const std::string both = folder / "both.pem";
  std::ofstream(both) << std::ifstream(old_class.ca_file()).rdbuf()
                      << std::ifstream(new_class.ca_file()).rdbuf();
  const std::string record = folder / "p.sqlite";
  const ClassLink old_link = *ParseClassLink(old_class.link());
  const ClassLink new_link = *ParseClassLink(new_class.link());
  {
    ProgressWriter writer(record, "terminal", "9.9");
    writer.JoinClass(old_link.link, nullptr);
    writer.RunStarted("ANN");
    writer.RunEnded(RunEnd::kFinished, {{0, 1, false, 2.0}});
    ASSERT_EQ(writer.Finish(seconds(10)), "");
  }
  // The old class cannot take it now, and is not tried again for a minute.
  old_class.AnswerNext({503});
  ClassSender sender(record, new_link, both, {milliseconds(0), seconds(60), seconds(60)});
  for (int i = 0; i < 2000 && old_class.Posts() == 0; ++i)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_EQ(old_class.Posts(), 1);
  {
    ProgressWriter writer(record, "terminal", "9.9");
    writer.JoinClass(new_link.link, sender.Waker());
    writer.RunStarted("BO");
    writer.LetterAnswered({0, 0, false, 1.0});
    writer.RunEnded(RunEnd::kFinished, {});
    ASSERT_EQ(writer.Finish(seconds(10)), "");
  }
  // The new class's run goes while the old class waits its turn.
  ASSERT_TRUE(new_class.WaitFor([](auto& runs) { return AllEnded(runs, 1); }, seconds(20)));
  EXPECT_TRUE(old_class.Runs().empty());
  // The end gives each class its one try.
  EXPECT_EQ(sender.Finish(seconds(5)), "");
  ASSERT_EQ(old_class.Runs().size(), 1u);
  EXPECT_EQ(old_class.Runs().begin()->second.name, "ANN");
  EXPECT_EQ(new_class.Runs().begin()->second.name, "BO");
  EXPECT_TRUE(DueClasses(*ProgressDb::Open(record, ProgressDb::Mode::kWrite)).empty());
}

TEST(ClassSenderTest, AServerOfUnknownCertificateGetsNothing) {
  Device device;
  device.Drill(nullptr, "ANN", 1);
  auto sender = device.Sender("");  // the system's certificates only
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(sender->Finish(milliseconds(500)), "");
  EXPECT_TRUE(device.server.Runs().empty());
  EXPECT_EQ(device.Due(), 1u);
}

}  // namespace
}  // namespace letrdril::testing
