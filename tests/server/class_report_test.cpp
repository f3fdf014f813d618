// The class's CSV (formula-like cells guarded, the drill's columns then
// child, device and received time) and its hardest letters; and the pieces
// of HTML that carry children's names.
#include "server/class_report.h"

#include <gtest/gtest.h>

#include "server/html_text.h"

namespace letrdril::server {
namespace {

TEST(ClassCsv, GuardsCellsASpreadsheetWouldRun) {
  const struct {
    std::string cell, written;
  } kCases[] = {
      {"Ann", "Ann"},
      {"=1+1", "'=1+1"},
      {"+A1", "'+A1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=b", "a=b"},
      {"=a,b", "\"'=a,b\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(GuardedCsvField(c.cell), c.written) << c.cell;
}

TEST(ClassCsv, GivesTheDrillsColumnsThenChildDeviceAndReceivedTime) {
  ClassRun run;
  run.record.name = "=Ann";
  run.record.started_utc = 1796169600;  // received 2026-12-02
  run.record.front_end = "terminal";
  run.record.version = "1.0.0";
  run.record.end = RunEnd::kFinished;
  run.record.letters = {{0, 2, false, 4.5}, {2, 1, true, std::nullopt}};
  run.letter_received_utc = {1796169600, 1796169660};
  run.device = "device-aaaaaaaaaaaa";
  run.device_started_utc = 1796083200;
  ClassRun empty = run;
  empty.record.name = "Bo";
  empty.record.letters.clear();
  empty.letter_received_utc.clear();
  EXPECT_EQ(ClassCsv({run, empty}),
            "run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds,child,"
            "device,received_utc\r\n"
            "1,'=Ann,2026-12-01T00:00:00Z,terminal,1.0.0,finished,A,2,no,4.500,'=ANN,"
            "device-aaaaaaaaaaaa,2026-12-02T00:00:00Z\r\n"
            "1,'=Ann,2026-12-01T00:00:00Z,terminal,1.0.0,finished,C,1,yes,,'=ANN,"
            "device-aaaaaaaaaaaa,2026-12-02T00:01:00Z\r\n"
            "2,Bo,2026-12-01T00:00:00Z,terminal,1.0.0,finished,,,,,BO,device-aaaaaaaaaaaa,"
            "2026-12-02T00:00:00Z\r\n");
}

TEST(ClassTable, HardestLettersAreTheMostMissedPerChild) {
  const auto child = [](const char* name, std::vector<LetterRecord> letters) {
    ClassRun run;
    run.record.name = name;
    run.record.letters = std::move(letters);
    return ChildRuns{name, 1, {run}};
  };
  const ClassTable table = SummariseClass({
      child("ann", {{0, 4, false, 1.0}, {1, 1, false, 1.0}, {2, 0, false, 1.0}}),
      child("bo", {{1, 2, false, 1.0}, {3, 3, false, 1.0}, {4, 1, false, 1.0}}),
  });
  ASSERT_EQ(table.children.size(), 2u);
  EXPECT_EQ(table.children[0].report.letters[0].average, 4.0);
  // A 4, D 3, B 1.5 per child that drilled it; C (no miss) never counts.
  EXPECT_EQ(table.hardest, (std::vector<int>{0, 3, 1}));
}

TEST(HtmlText, EscapesMarkupAndDecodesForms) {
  EXPECT_EQ(Escape("<img src=x onerror=\"alert(1)\">&'"),
            "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;&#39;");
  const auto form = ParseForm("name=A%26B+c&csrf=%zz&name=second&flag");
  EXPECT_EQ(form.at("name"), "A&B c");
  EXPECT_EQ(form.at("csrf"), "%zz");
  EXPECT_EQ(form.at("flag"), "");
  EXPECT_EQ(UrlDecode(UrlEncode("Zoë <&> %")), "Zoë <&> %");
}

}  // namespace
}  // namespace letrdril::server
