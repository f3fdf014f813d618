// The three places a user reads about letrdril say the same: the --help text,
// the manual page and the README list the same options and exit codes, and
// the manual page's key lists hold exactly the rows of the README's key tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What `command` writes to standard output; `status` gets pclose's status.
std::string CommandOutput(const std::string& command, int* status = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (!pipe) {
    if (status) *status = -1;
    return text;
  }
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int closed = pclose(pipe);
  if (status) *status = closed;
  return text;
}

std::string HelpText() {
  return CommandOutput(std::string(LETRDRIL_BINARY) + " --help");
}

std::string Readme() {
  return ReadFile(std::string(LETRDRIL_SOURCE_DIR) + "/README.md");
}
std::string ManPage() {
  return ReadFile(std::string(LETRDRIL_SOURCE_DIR) + "/docs/letrdril.6");
}

// ---- README tables

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the table whose header line is `header`, each cell trimmed and
// without the code marks (`) Markdown puts around commands.
std::vector<std::vector<std::string>> ReadmeTable(const std::string& header) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = Lines(Readme());
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != header) ++i;
  for (i += 2; i < lines.size() && lines[i].size() > 1 && lines[i][0] == '|'; ++i) {
    std::string line = lines[i].substr(1, lines[i].size() - 2);
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
      cells.push_back(line.substr(start, bar - start));
    }
    cells.push_back(line.substr(start));
    for (std::string& cell : cells) {
      std::erase(cell, '`');
      cell = Trim(cell);
    }
    rows.push_back(cells);
  }
  return rows;
}

// ---- manual page lists

// The text of a roff line as printed: escapes for "no break here" and the
// backslash taken back to what the reader sees.
std::string Unescape(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      if (next == 'e') out += '\\';
      if (next == '~') out += ' ';
      continue;  // \% and \& print nothing
    }
    out += line[i];
  }
  return out;
}

struct ManItem {
  std::string tag;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;  // a nested list's items
};

// The items of the first list after the line `start`: the tag of each, its
// text, and the items of a list nested in it, texts joined by blanks.
std::vector<ManItem> ManList(const std::string& start) {
  std::vector<ManItem> items;
  const std::vector<std::string> lines = Lines(ManPage());
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != start) ++i;
  int depth = 0;
  auto append = [](std::string& text, const std::string& more) {
    text += (text.empty() ? "" : " ") + Unescape(more);
  };
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".Bl", 0) == 0) {
      ++depth;
    } else if (line.rfind(".El", 0) == 0) {
      if (--depth == 0) break;
    } else if (line.rfind(".It ", 0) == 0) {
      if (depth == 1) items.push_back({line.substr(4), "", {}});
      if (depth == 2 && !items.empty()) items.back().fields.push_back({line.substr(4), ""});
    } else if (!items.empty() && line[0] != '.') {
      append(depth == 1 ? items.back().body : items.back().fields.back().second, line);
    }
  }
  return items;
}

// The section `name`'s tagged items, as their tags.
std::vector<std::string> ManTags(const std::string& section_start) {
  std::vector<std::string> tags;
  for (const ManItem& item : ManList(section_start)) tags.push_back(item.tag);
  return tags;
}

std::string Capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

// The LETRDRIL_ names that the program's C++ sources read, as string literals.
// The LETRDRIL_ variables the sources read: the drill's, or (server) those
// of the class server in src/server, which has a manual page of its own.
std::set<std::string> ProgramVariables(bool server = false) {
  std::set<std::string> names;
  const std::regex literal(R"re("(LETRDRIL_[A-Z_]+)")re");
  const std::string server_dir = std::string(LETRDRIL_SOURCE_DIR) + "/src/server/";
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(LETRDRIL_SOURCE_DIR) + "/src")) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    if (entry.path().string().starts_with(server_dir) != server) continue;
    names.merge(Matches(ReadFile(entry.path().string()), literal));
  }
  return names;
}

TEST(DocsAgree, OptionsAreTheSameInHelpManualAndReadme) {
  const std::set<std::string> help = Matches(HelpText(), std::regex(R"((?:^|\n)  (--[a-z=-]+))"));
  // An option's name is the tag or cell up to its argument ("--progress [NAME]").
  auto name = [](const std::string& text) { return text.substr(0, text.find(' ')); };
  std::set<std::string> manual;
  for (const std::string& tag : ManTags(".Ss Options")) {
    ASSERT_EQ(tag.rfind("Fl ", 0), 0u) << tag;
    manual.insert("-" + name(tag.substr(3)));
  }
  std::set<std::string> readme;
  for (const auto& row : ReadmeTable("| Option | Effect |")) readme.insert(name(row.at(0)));

  const std::set<std::string> expected = {
      "--terminal",     "--window", "--square-pixels", "--quiet", "--progress",
      "--progress=csv", "--no-bom", "--forget",        "--help",  "--version"};
  EXPECT_EQ(help, expected);
  EXPECT_EQ(manual, expected);
  EXPECT_EQ(readme, expected);
}

TEST(DocsAgree, ExitCodesAreTheSameInHelpManualAndReadme) {
  const std::string help = HelpText();
  const std::size_t at = help.find("Exit codes:");
  ASSERT_NE(at, std::string::npos);
  const std::set<std::string> help_codes =
      Matches(help.substr(at), std::regex(R"((?:: |, |\n)(\d+) [a-z])"));
  const std::vector<std::string> manual = ManTags(".Sh EXIT STATUS");
  std::set<std::string> readme;
  for (const auto& row : ReadmeTable("| Code | When |")) readme.insert(row.at(0));

  const std::set<std::string> expected = {"0", "1", "2", "255"};
  EXPECT_EQ(help_codes, expected);
  EXPECT_EQ(std::set<std::string>(manual.begin(), manual.end()), expected);
  EXPECT_EQ(readme, expected);
}

TEST(DocsAgree, EditingKeysAreTheReadmeTable) {
  const auto readme = ReadmeTable("| PC key | Press | Effect |");
  const auto manual = ManList(".Ss Editing the answer");
  ASSERT_FALSE(readme.empty());
  ASSERT_EQ(manual.size(), readme.size());
  for (std::size_t i = 0; i < readme.size(); ++i) {
    ASSERT_EQ(readme[i].size(), 3u);
    EXPECT_EQ(manual[i].tag, readme[i][0]);
    EXPECT_EQ(manual[i].body, "Press " + readme[i][1] + ": " + readme[i][2] + ".");
  }
}

TEST(DocsAgree, SpecialKeysAreTheReadmeTable) {
  const auto readme = ReadmeTable("| PC key | In the terminal | In the window | Effect |");
  const auto manual = ManList(".Ss The PC's special keys");
  ASSERT_FALSE(readme.empty());
  ASSERT_EQ(manual.size(), readme.size());
  for (std::size_t i = 0; i < readme.size(); ++i) {
    ASSERT_EQ(readme[i].size(), 4u);
    EXPECT_EQ(manual[i].tag, readme[i][0]);
    EXPECT_EQ(manual[i].body, Capitalised(readme[i][3]) + ".");
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Terminal:", readme[i][1] + "."}, {"Window:", readme[i][2] + "."}};
    EXPECT_EQ(manual[i].fields, fields) << readme[i][0];
  }
  // The one key of the window alone, and the variables the keys and colours use.
  for (const std::string& text : {HelpText(), Readme(), Unescape(ManPage())}) {
    EXPECT_NE(text.find("Alt-Enter"), std::string::npos);
    EXPECT_NE(text.find("LETRDRIL_PRINTER"), std::string::npos);
  }
  std::set<std::string> environment;
  for (const std::string& tag : ManTags(".Sh ENVIRONMENT")) {
    for (const std::string& name : Matches(tag, std::regex(R"(Ev ([A-Z_]+))"))) {
      environment.insert(name);
      EXPECT_NE(Readme().find("`" + name), std::string::npos) << name;
    }
  }
  // Every LETRDRIL_ variable the program reads, and the system's it answers to.
  std::set<std::string> read = ProgramVariables();
  read.insert({"XDG_STATE_HOME", "COLORTERM", "TERM", "LC_ALL", "LC_CTYPE", "LANG", "DISPLAY",
               "WAYLAND_DISPLAY"});
  EXPECT_EQ(environment, read);
  // The server's variables are in its own manual page and in the README.
  const std::string server_manual =
      ReadFile(std::string(LETRDRIL_SOURCE_DIR) + "/docs/letrdril-server.8");
  for (const std::string& name : ProgramVariables(/*server=*/true)) {
    EXPECT_NE(server_manual.find("Ev " + name), std::string::npos) << name;
  }
  for (const std::string& text : {HelpText(), Readme(), Unescape(ManPage())}) {
    EXPECT_NE(text.find("LETRDRIL_PROGRESS"), std::string::npos);
    EXPECT_NE(text.find("letrdril/progress.sqlite"), std::string::npos);
    EXPECT_NE(text.find("LETRDRIL_CLASS_CA"), std::string::npos);
  }
}

// What the manual, the help and the package say of the program is what it does.
TEST(DocsAgree, TheDocsDescribeTheProgramAsItIs) {
  const std::string manual = ManPage();
  const std::string help = HelpText();
  // The manual's footer names the program and the version it prints, not a
  // system it does not belong to.
  const std::smatch os = [&] {
    std::smatch match;
    std::regex_search(manual, match, std::regex(R"(\n\.Os ([^\n]*)\n)"));
    return match;
  }();
  ASSERT_FALSE(os.empty());
  const std::string version = "letrdril " LETRDRIL_VERSION_TEXT;
  EXPECT_EQ(os[1].str(), version);
  // The manual can be read where the program was built, as --help says.
  EXPECT_NE(help.find("man -l docs/letrdril.6"), std::string::npos) << help;
  // The terminal size the drill needs, in the package's words as in the README's.
  const std::string package =
      ReadFile(std::string(LETRDRIL_SOURCE_DIR) + "/packaging/CMakeLists.txt");
  EXPECT_NE(Readme().find("At least 80 columns by 24 rows"), std::string::npos);
  EXPECT_NE(package.find("at least 80 columns\nby 24 rows"), std::string::npos);
  EXPECT_EQ(package.find("80 columns."), std::string::npos);
  // Latin-1 and ASCII locales are drawn too: no page says UTF-8 is needed.
  for (const std::string& text : {Unescape(manual), help, Readme()}) {
    EXPECT_EQ(text.find("needs a UTF-8 locale"), std::string::npos);
  }
  // No stand-in address ships in what is installed.
  for (const char* file : {"/packaging/CMakeLists.txt", "/packaging/letrdril.metainfo.xml.in",
                           "/packaging/letrdril.desktop.in", "/packaging/copyright"}) {
    EXPECT_EQ(ReadFile(std::string(LETRDRIL_SOURCE_DIR) + file).find("example."), std::string::npos)
        << file;
  }
}

// Every screenshot in docs/ was made from the drawing code and the page as
// they are now: scripts/screenshots makes them anew and notes what from.
TEST(DocsAgree, TheScreenshotsShowTheProgramAsItIs) {
  int status = -1;
  const std::string now = CommandOutput(
      "bash " + std::string(LETRDRIL_SOURCE_DIR) + "/scripts/screenshot_inputs.sh", &status);
  ASSERT_EQ(status, 0);
  const std::string made = ReadFile(std::string(LETRDRIL_SOURCE_DIR) + "/docs/screenshots.txt");
  EXPECT_EQ(made, now) << "a screenshot in docs/ shows an older program: run scripts/screenshots";
  for (const std::string& line : Lines(now)) {
    const std::string shot = line.substr(0, line.find(' '));
    EXPECT_NE(Readme().find("](" + shot + ")"), std::string::npos)
        << shot << " is not in the README";
  }
}

}  // namespace
