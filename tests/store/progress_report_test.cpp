// The progress report's pure parts over one small fixture: the summaries, the
// report screen's cells, the player list and its keys, and the CSV exactly.
#include <gtest/gtest.h>

#include "fakes.h"
#include "progress/progress_csv.h"
#include "progress/report_browser.h"
#include "progress/report_screen.h"
#include "progress/report_table.h"
#include "report/progress_command.h"

namespace letrdril::testing {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kDec1 = 1796083200;  // 2026-12-01T00:00:00Z

// Ann: three runs (one ended by a break at C, her name typed in two cases);
// "Bo, the \"quick\"": one run killed during A.
std::vector<RunRecord> Fixture() {
  return {
      {1,
       "ann",
       kDec1 + 3600,
       "terminal",
       "1.0.0",
       RunEnd::kFinished,
       {{0, 2, false, 4.5}, {1, 0, false, 1.25}, {16, 4, true, 30.0}}},
      {2, "Bo, the \"quick\"", kDec1 + kDay, "window", "1.0.0", RunEnd::kUnknown, {}},
      {3,
       "Ann",
       kDec1 + 2 * kDay,
       "window",
       "1.0.0",
       RunEnd::kBreak,
       {{0, 1, false, 2.0}, {1, 1, false, 3.0}, {2, 0, false, std::nullopt}}},
      {4,
       "ANN",
       kDec1 + 3 * kDay + 59,
       "terminal",
       "1.0.0",
       RunEnd::kFinished,
       {{0, 0, false, 1.0}, {16, 2, true, 9.999}}},
  };
}

TEST(ProgressSummaryTest, PlayersAndOnePlayersReport) {
  const auto runs = Fixture();
  const auto players = SummarisePlayers(runs);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0], (PlayerSummary{"ANN", 3, kDec1 + 3600, kDec1 + 3 * kDay + 59}));
  EXPECT_EQ(players[1].name, "Bo, the \"quick\"");

  const PlayerReport report = SummarisePlayer("aNN", RunsOfPlayer(runs, "aNN"));
  EXPECT_EQ(report.runs, 3);
  EXPECT_EQ(report.last_end, RunEnd::kFinished);
  EXPECT_DOUBLE_EQ(*report.letters[0].average, 1.0);   // A: 2, 1, 0
  EXPECT_DOUBLE_EQ(*report.letters[16].average, 3.0);  // Q: 4, 2 in the two runs that drilled it
  EXPECT_DOUBLE_EQ(*report.letters[2].average, 0.0);
  EXPECT_FALSE(report.letters[3].average);
  EXPECT_EQ(report.letters[16].last, 2);
  EXPECT_FALSE(report.letters[1].last);
  EXPECT_EQ(report.hardest, (std::vector<int>{16, 0, 1}));  // A and B tie at 1.0: A first
}

// The text form holds what the screen shows: a row per letter, a dash where
// the letter was not drilled, the name and counts in the caption.
TEST(ProgressTableTest, ReportAndListAsText) {
  const auto runs = Fixture();
  const ReportTable report = PlayerReportTable(SummarisePlayer("aNN", RunsOfPlayer(runs, "aNN")));
  ASSERT_EQ(report.rows.size(), 26u);
  EXPECT_EQ(report.rows[0], (std::vector<std::string>{"A", "1.00", "0"}));
  EXPECT_EQ(report.rows[1], (std::vector<std::string>{"B", "0.50", "-"}));
  EXPECT_EQ(report.rows[3], (std::vector<std::string>{"D", "-", "-"}));
  EXPECT_EQ(report.rows[16], (std::vector<std::string>{"Q", "3.00", "2"}));
  EXPECT_EQ(report.caption,
            "Progress of ANN: 3 runs, 2026-12-01 to 2026-12-04; the last run ended: finished; "
            "hardest letters: Q, A, B.");
  EXPECT_EQ(report.header.at(1), "Average misses, last 3 runs");

  const ReportTable list = PlayerListTable(SummarisePlayers(runs));
  EXPECT_EQ(list.rows, (std::vector<std::vector<std::string>>{
                           {"ANN", "3", "2026-12-04"}, {"Bo, the \"quick\"", "1", "2026-12-02"}}));
  EXPECT_EQ(
      TableText(list),
      "Players\nPlayer\tRuns\tLast run\nANN\t3\t2026-12-04\nBo, the \"quick\"\t1\t2026-12-02\n");
  // A control code in a name is its picture, never a tab or a line end.
  const ReportTable odd = PlayerListTable({{"a\tb\nc", 1, 0, 0}});
  EXPECT_EQ(TableText(odd).find("a\tb"), std::string::npos);
  EXPECT_EQ(PlayerListTable({}).caption, "No progress kept yet.");
}

TEST(ProgressSummaryTest, ReportCoversTheLastTenRuns) {
  std::vector<RunRecord> runs;
  for (int i = 0; i < 12; ++i) {
    runs.push_back({i + 1,
                    "kim",
                    kDec1 + i * kDay,
                    "terminal",
                    "1",
                    RunEnd::kFinished,
                    {{25, i < 2 ? 50 : 1, false, 1.0}}});
  }
  const PlayerReport report = SummarisePlayer("kim", runs);
  EXPECT_EQ(report.runs, 12);
  EXPECT_EQ(report.window_starts.size(), 10u);
  EXPECT_EQ(report.window_starts.front(), kDec1 + 2 * kDay);
  EXPECT_DOUBLE_EQ(*report.letters[25].average, 1.0);
}

TEST(ProgressSummaryTest, Dates) {
  EXPECT_EQ(UtcTimestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(UtcTimestamp(kDec1 + 3 * kDay + 59), "2026-12-04T00:00:59Z");
  EXPECT_EQ(UtcTimestamp(951825600), "2000-02-29T12:00:00Z");
  EXPECT_EQ(UtcDate(-1), "1969-12-31");
}

std::uint8_t Paper(int colour) {
  return AttributeFor(colour, 7);
}

TEST(ProgressScreenTest, ReportCells) {
  const auto runs = Fixture();
  Screen screen;
  DrawPlayerReport(screen, SummarisePlayer("ann", RunsOfPlayer(runs, "ann")));
  EXPECT_EQ(RowText(screen, 2, 3, 12), "PLAYER ANN  ");
  EXPECT_EQ(RowText(screen, 3, 3, 33), "3 RUNS, 2026-12-01 TO 2026-12-04 ");
  EXPECT_EQ(RowText(screen, 4, 3, 30), "MISSES PER RUN, LAST 3 RUNS: \xdb");
  EXPECT_NE(RowText(screen, 4, 1, 80).find("4 ROWS = 1 MISS"), std::string::npos);
  EXPECT_EQ(screen.cell(1, 1), (ScreenCell{201, Paper(4)}));
  EXPECT_EQ(screen.cell(24, 80), (ScreenCell{188, Paper(4)}));
  EXPECT_EQ(screen.cell(2, 3).attribute, Paper(12));
  EXPECT_EQ(screen.cell(2, 10).attribute, Paper(1));

  // Q (column 3 + 48): average 3 misses as twelve full rows (the most fills
  // the chart at 4 rows a miss), last run 2 as eight shaded rows beside it, in
  // Q's own colour (4); the letter below; the count.
  const int q = kChartColumn + 3 * 16;
  for (int row = kChartTop; row <= kChartBottom; ++row) {
    const bool average = row > kChartBottom - 12;
    const bool last = row > kChartBottom - 8;
    EXPECT_EQ(screen.cell(row, q),
              (ScreenCell{std::uint8_t(average ? 219 : 32), Paper(average ? 4 : 1)}))
        << row;
    EXPECT_EQ(screen.cell(row, q + 1),
              (ScreenCell{std::uint8_t(last ? 177 : 32), Paper(last ? 4 : 1)}))
        << row;
  }
  EXPECT_EQ(screen.cell(kChartBottom + 1, q), (ScreenCell{'Q', Paper(4)}));
  EXPECT_EQ(RowText(screen, kChartBottom + 2, q, 2), " 2");
  // A: average 1 = four rows in light red (12); B (colour 2): 0.5, two rows.
  EXPECT_EQ(screen.cell(kChartBottom - 3, 3), (ScreenCell{219, Paper(12)}));
  EXPECT_EQ(screen.cell(kChartBottom - 4, 3).code, 32);
  EXPECT_EQ(screen.cell(kChartBottom - 1, 6), (ScreenCell{219, Paper(2)}));
  EXPECT_EQ(screen.cell(kChartBottom - 2, 6).code, 32);
  EXPECT_EQ(screen.cell(kChartBottom, 7).code, 32);  // B not in the last run
  EXPECT_EQ(RowText(screen, kChartBottom + 2, 6, 2), "  ");
  EXPECT_EQ(RowText(screen, kChartBottom + 2, 3, 2), " 0");
  // The letters row in their colours: M (18) shows without its blink.
  EXPECT_EQ(screen.cell(kChartBottom + 1, kChartColumn + 3 * 12), (ScreenCell{'M', Paper(2)}));

  EXPECT_EQ(RowText(screen, 21, 3, 24), "LAST RUN ENDED: finished");
  EXPECT_EQ(RowText(screen, 22, 3, 15), "HARDEST Q  A  B");
  EXPECT_EQ(screen.cell(22, 11).attribute, Paper(4));
  EXPECT_EQ(RowText(screen, 23, 3, 29), "RUN DATES 12-01 12-03 12-04  ");
  EXPECT_EQ(RowText(screen, 25, 34, 13), "Press any key");
}

TEST(ProgressScreenTest, ReportScalesToTheMostMissesAndCutsLongNames) {
  std::vector<RunRecord> runs = {{1,
                                  std::string(255, '\x01'),
                                  kDec1,
                                  "terminal",
                                  "1",
                                  RunEnd::kFinished,
                                  {{7, 100, true, 1.0}}}};
  Screen screen;
  DrawPlayerReport(screen, SummarisePlayer(runs[0].name, runs));
  EXPECT_EQ(RowText(screen, 2, 10, 70), std::string(68, '\x01') + "> ");
  EXPECT_NE(RowText(screen, 4, 1, 80).find("ROW = 10 MISSES"), std::string::npos);
  const int h = kChartColumn + 3 * 7;
  EXPECT_EQ(screen.cell(kChartBottom - 9, h).code, 219);  // 100 misses: ten rows of ten
  EXPECT_EQ(screen.cell(kChartBottom - 10, h).code, 32);
  EXPECT_EQ(RowText(screen, kChartBottom + 2, h, 2), "++");
  // Halves: 1.5 misses at 1 row a miss ends in a lower half block.
  runs[0].letters = {{7, 1, false, 1.0}};
  runs.push_back(runs[0]);
  runs[1].letters = {{7, 2, false, 1.0}, {0, 14, false, 1.0}};
  DrawPlayerReport(screen, SummarisePlayer(runs[0].name, runs));
  EXPECT_EQ(screen.cell(kChartBottom, h).code, 219);
  EXPECT_EQ(screen.cell(kChartBottom - 1, h).code, 220);
  EXPECT_EQ(screen.cell(kChartBottom - 2, h).code, 32);
}

TEST(ProgressBrowserTest, ListPickReportAndLeave) {
  const auto runs = Fixture();
  int loads = 0;
  ProgressBrowser browser(
      SummarisePlayers(runs),
      [&](const Text& name) {
        ++loads;
        return RunsOfPlayer(runs, name);
      },
      std::nullopt);
  Screen screen;
  browser.Draw(screen);
  EXPECT_EQ(RowText(screen, 4, 4, 3), "ANN");
  EXPECT_EQ(screen.cell(4, 4).attribute, AttributeFor(7, 1));  // the highlight
  EXPECT_EQ(RowText(screen, 4, 58, 17), "    3  2026-12-04");
  EXPECT_EQ(RowText(screen, 5, 4, 16), "Bo, the \"quick\" ");

  EXPECT_TRUE(browser.Key(KeyEvent::Named(KeyName::kDown)));
  EXPECT_TRUE(browser.Key(KeyEvent::Named(KeyName::kDown)));  // stays on the last
  EXPECT_TRUE(browser.Key(KeyEvent::Character(13)));
  EXPECT_EQ(loads, 1);
  browser.Draw(screen);
  EXPECT_EQ(RowText(screen, 2, 10, 15), "Bo, the \"quick\"");
  EXPECT_EQ(RowText(screen, 3, 3, 18), "1 RUN, 2026-12-02 ");
  EXPECT_TRUE(browser.Key(KeyEvent::Named(KeyName::kShift)));  // types nothing: stays
  EXPECT_TRUE(browser.Key(KeyEvent::Character('x')));          // back to the list
  browser.Draw(screen);
  EXPECT_EQ(screen.cell(5, 4).attribute, AttributeFor(7, 1));
  EXPECT_FALSE(browser.Key(KeyEvent::Character(27)));
}

std::string ScreenText(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) text += RowText(screen, row) + "\n";
  return text;
}

// F (or Del) on a report asks; only Y forgets; the list then shows what is
// left. Without the right to forget, F is any key.
TEST(ProgressBrowserTest, ForgetAsksAndOnlyYForgets) {
  const auto runs = Fixture();
  auto load = [&](const Text& name) { return RunsOfPlayer(runs, name); };
  ProgressBrowser browser(SummarisePlayers(runs), load, std::nullopt, true);
  Screen screen;
  EXPECT_TRUE(browser.Key(KeyEvent::Character(13)));  // Ann's report
  browser.Draw(screen);
  EXPECT_EQ(RowText(screen, 25, 3, 8), "F FORGET");
  for (const KeyEvent& keep : {KeyEvent::Character('n'), KeyEvent::Character(27)}) {
    EXPECT_TRUE(browser.Key(KeyEvent::Character('f')));
    browser.Draw(screen);
    EXPECT_NE(ScreenText(screen).find("FORGET EVERY RECORD OF ANN?"), std::string::npos);
    EXPECT_NE(ScreenText(screen).find("3 RUNS. THIS CANNOT BE UNDONE."), std::string::npos);
    EXPECT_TRUE(browser.Key(keep));  // kept: still the report
    EXPECT_FALSE(browser.TakeForget());
    browser.Draw(screen);
    EXPECT_EQ(ScreenText(screen).find("FORGET EVERY"), std::string::npos);
    EXPECT_NE(browser.report(), nullptr);
  }
  EXPECT_TRUE(browser.Key(KeyEvent::Named(KeyName::kDelete)));
  EXPECT_TRUE(browser.Key(KeyEvent::Character('Y')));
  EXPECT_EQ(browser.TakeForget(), Text("ANN"));
  EXPECT_FALSE(browser.TakeForget());  // given once
  EXPECT_TRUE(browser.Forgotten({SummarisePlayers(runs)[1]}));
  browser.Draw(screen);
  EXPECT_EQ(RowText(screen, 4, 4, 15), "Bo, the \"quick\"");

  // Asked for by name, the report is left once the player is forgotten.
  ProgressBrowser named({}, load, Text("ann"), true);
  named.AskForget();
  EXPECT_TRUE(named.Key(KeyEvent::Character('y')));
  EXPECT_TRUE(named.TakeForget());
  EXPECT_FALSE(named.Forgotten({}));

  ProgressBrowser page(SummarisePlayers(runs), load, Text("ann"));
  EXPECT_FALSE(page.Key(KeyEvent::Character('f')));  // no forgetting here: any key leaves
}

TEST(ProgressBrowserTest, NamedReportLeavesOnAnyKeyAndAnEmptyListOnAnyKey) {
  const auto runs = Fixture();
  ProgressBrowser named(
      {}, [&](const Text& name) { return RunsOfPlayer(runs, name); }, "ann");
  Screen screen;
  named.Draw(screen);
  EXPECT_EQ(RowText(screen, 2, 3, 10), "PLAYER ANN");
  EXPECT_FALSE(named.Key(KeyEvent::Character(' ')));

  ProgressBrowser unknown(
      {}, [&](const Text& name) { return RunsOfPlayer(runs, name); }, "Cy");
  unknown.Draw(screen);
  EXPECT_EQ(RowText(screen, 11, 28, 26), "NO RUNS KEPT FOR THIS NAME");

  ProgressBrowser empty(
      {}, [](const Text&) { return std::vector<RunRecord>{}; }, std::nullopt);
  empty.Draw(screen);
  EXPECT_EQ(RowText(screen, 11, 31, 20), "NO PROGRESS KEPT YET");
  EXPECT_FALSE(empty.Key(KeyEvent::Named(KeyName::kDown)));
}

// A name left empty is a row that can be seen and picked, and its report
// says whose it is.
TEST(ProgressBrowserTest, ANameLeftEmptyShowsAndCanBePicked) {
  std::vector<RunRecord> runs = Fixture();
  runs.push_back(
      {5, "", kDec1 + 4 * kDay, "terminal", "1.0.0", RunEnd::kHangUp, {{0, 3, false, 2.0}}});
  const std::vector<PlayerSummary> players = SummarisePlayers(runs);
  ProgressBrowser browser(
      players, [&](const Text& name) { return RunsOfPlayer(runs, name); }, std::nullopt);
  Screen screen;
  browser.Draw(screen);
  int row = 0;
  for (int r = 4; r < 4 + static_cast<int>(players.size()); ++r) {
    if (RowText(screen, r, 4, 10) == "(NO NAME) ") row = r;
  }
  ASSERT_GT(row, 0) << "no row for the empty name";
  for (int r = 4; r < row; ++r) EXPECT_TRUE(browser.Key(KeyEvent::Named(KeyName::kDown)));
  EXPECT_TRUE(browser.Key(KeyEvent::Character(13)));
  browser.Draw(screen);
  EXPECT_EQ(RowText(screen, 2, 3, 16), "PLAYER (NO NAME)");
  EXPECT_EQ(RowText(screen, 3, 3, 18), "1 RUN, 2026-12-05 ");
}

TEST(ProgressCsvTest, FixtureExactly) {
  auto runs = Fixture();
  runs[2].name = "Ann;DROP TABLE runs;--\x01\x81";
  EXPECT_EQ(ProgressCsv(runs),
            "run,player,started_utc,front_end,version,ended,letter,wrong,put_aside,seconds\r\n"
            "1,ann,2026-12-01T01:00:00Z,terminal,1.0.0,finished,A,2,no,4.500\r\n"
            "1,ann,2026-12-01T01:00:00Z,terminal,1.0.0,finished,B,0,no,1.250\r\n"
            "1,ann,2026-12-01T01:00:00Z,terminal,1.0.0,finished,Q,4,yes,30.000\r\n"
            "2,\"Bo, the \"\"quick\"\"\",2026-12-02T00:00:00Z,window,1.0.0,unknown,,,,\r\n"
            "3,Ann;DROP TABLE runs;--\u263a\u00fc,2026-12-03T00:00:00Z,window,1.0.0,break,A,1,no,"
            "2.000\r\n"
            "3,Ann;DROP TABLE runs;--\u263a\u00fc,2026-12-03T00:00:00Z,window,1.0.0,break,B,1,no,"
            "3.000\r\n"
            "3,Ann;DROP TABLE runs;--\u263a\u00fc,2026-12-03T00:00:00Z,window,1.0.0,break,C,0,no,"
            "\r\n"
            "4,ANN,2026-12-04T00:00:59Z,terminal,1.0.0,finished,A,0,no,1.000\r\n"
            "4,ANN,2026-12-04T00:00:59Z,terminal,1.0.0,finished,Q,2,yes,9.999\r\n");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(ProgressCsv({}, true), "\xEF\xBB\xBF" + CsvHeader());
}

// A cell that a spreadsheet would run as a formula is written as text.
TEST(ProgressCsvTest, FormulaStartsAreGuarded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=1+1", "'=1+1"},
      {"=HYPERLINK(\"http://example.invalid/\";\"click\")",
       "\"'=HYPERLINK(\"\"http://example.invalid/\"\";\"\"click\"\")\""},
      {"=SUM(1;2)", "'=SUM(1;2)"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a=1", "a=1"},
      {"'quoted", "'quoted"},
      {"", ""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(CsvField(field), written) << field;
}

// The name argument of --progress: the pictures the list and the CSV show
// for control codes ask for those codes; what the code page lacks is '?'.
TEST(ProgressArgumentTest, NamesWithPicturesAsTheListShowsThem) {
  EXPECT_EQ(NameFromArgument("\u263a Bo\u2302"), "\x01 Bo\x7f");
  EXPECT_EQ(NameFromArgument("Zo\u00e9 \u2665\u25ac"), "Zo\x82 \x03\x16");
  EXPECT_EQ(NameFromArgument("\u4e2d!"), "?!");
}

}  // namespace
}  // namespace letrdril::testing
