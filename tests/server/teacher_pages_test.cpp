// A child's report on the teacher's page: the drill's own report screen,
// cell for cell, less the line that asks for a key (a page has none to
// press); the terminal's report keeps it.
#include "server/teacher_pages.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "progress/report_screen.h"

namespace letrdril::server {
namespace {

TEST(ChildPage, ShowsTheFramedReportWithoutItsKeyLine) {
  RunRecord run;
  run.name = "Ann";
  run.started_utc = 1796169600;
  run.end = RunEnd::kFinished;
  run.letters = {{0, 2, false, 4.5}};
  const PlayerReport report = SummarisePlayer(run.name, {run});

  Screen screen;
  DrawPlayerReport(screen, report);
  std::string terminal;
  for (int column = 1; column <= kScreenColumns; ++column) {
    terminal += static_cast<char>(screen.cell(kKeyRow, column).code);
  }
  ASSERT_NE(terminal.find("Press any key"), std::string::npos);

  const std::string page = ChildPage({"abcdefgh", "Class 1", 1, 0}, report);
  EXPECT_EQ(page.find("Press any key"), std::string::npos);
  const std::size_t start = page.find("<pre class=\"screen\"");
  const std::size_t end = page.find("</pre>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string shown = page.substr(start, end - start);
  EXPECT_NE(shown.find("PLAYER"), std::string::npos);
  EXPECT_NE(shown.find("\u255A"), std::string::npos) << "the frame's bottom row";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), kKeyRow - 1);
}

}  // namespace
}  // namespace letrdril::server
