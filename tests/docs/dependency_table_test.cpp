// The folders of src/ keep to the table of allowed dependencies in
// src/DEPENDENCIES: every quoted #include of every source file, and every
// library's links as this build tree has them. A failure names each arrow
// that breaks the table, and each known exception that is no longer needed;
// and the README's layout section shows the same table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace letrdril::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

const fs::path kSourceRoot = fs::path(LETRDRIL_SOURCE_DIR) / "src";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The table: what each folder may use, and the known exceptions (by file
// under src/, or by library), each with what it may use besides.
struct Table {
  std::map<std::string, Names> folders;
  std::map<std::string, Names> exceptions;
};

Table ReadTable() {
  std::ifstream in(kSourceRoot / "DEPENDENCIES");
  EXPECT_TRUE(in) << "no src/DEPENDENCIES";
  Table table;
  std::map<std::string, Names>* section = nullptr;
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (line == "[folders]") {
      section = &table.folders;
    } else if (line == "[known exceptions]") {
      section = &table.exceptions;
    } else {
      const auto colon = line.find(':');
      EXPECT_TRUE(section && colon != std::string::npos) << "src/DEPENDENCIES: " << line;
      if (!section || colon == std::string::npos) continue;
      Names& uses = (*section)[Trimmed(line.substr(0, colon))];
      for (const std::string& word : Words(line.substr(colon + 1))) uses.insert(word);
    }
  }
  return table;
}

// The folder a source file belongs to: its first folder under src/, or
// "main" for a file at the top.
std::string FolderOf(const fs::path& relative) {
  return relative.has_parent_path() ? relative.begin()->string() : "main";
}

bool MayUse(const Table& table, const std::string& folder, const std::string& used) {
  const auto row = table.folders.find(folder);
  return folder == used || (row != table.folders.end() && row->second.count(used));
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Flags a known exception as used; the rest are reported as stale.
class Exceptions {
 public:
  explicit Exceptions(const Table& table) : table_(table) {}
  bool Allows(const std::string& user, const std::string& used) {
    const auto row = table_.exceptions.find(user);
    if (row == table_.exceptions.end() || !row->second.count(used)) return false;
    used_.insert(user + ": " + used);
    return true;
  }
  // Those of the given kind (a file, or a library) that nothing needed.
  std::vector<std::string> Unused(bool files) const {
    std::vector<std::string> unused;
    for (const auto& [user, uses] : table_.exceptions) {
      if ((user.find('/') != std::string::npos) != files) continue;
      for (const std::string& used : uses) {
        const std::string line = user + ": " + used;
        if (!used_.count(line)) {
          unused.push_back("known exception \"" + line +
                           "\" is no longer needed: delete it from src/DEPENDENCIES");
        }
      }
    }
    return unused;
  }

 private:
  const Table& table_;
  Names used_;
};

TEST(DependencyTable, EveryIncludeKeepsToTheTable) {
  const Table table = ReadTable();
  Exceptions exceptions(table);
  const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
  std::vector<std::string> broken;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    ++files;
    const fs::path relative = entry.path().lexically_relative(kSourceRoot);
    const std::string folder = FolderOf(relative);
    if (!table.folders.count(folder)) {
      broken.push_back("src/" + relative.string() + ": its folder " + folder +
                       " has no line in src/DEPENDENCIES");
      continue;
    }
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string used = match[1];
      // Only folders of src/ are arrows; other quoted paths are not ours.
      if (!fs::is_directory(kSourceRoot / used) || MayUse(table, folder, used)) continue;
      if (exceptions.Allows(relative.string(), used)) continue;
      broken.push_back("src/" + relative.string() + ":" + std::to_string(number) + " includes " +
                       used + "/: " + folder + " may not use " + used);
    }
  }
  EXPECT_GT(files, 50u) << "the sources were not found under " << kSourceRoot;
  const std::vector<std::string> stale = exceptions.Unused(true);
  broken.insert(broken.end(), stale.begin(), stale.end());
  EXPECT_TRUE(broken.empty()) << Listed(broken);
}

// One line of the build tree's list: a library (or the program), its
// sources and the libraries it links.
struct Library {
  Names folders;
  std::vector<std::string> links;
};

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ';');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::map<std::string, Library> ReadLibraries() {
  std::ifstream in(LETRDRIL_LIBRARY_LINKS);
  EXPECT_TRUE(in) << "no " << LETRDRIL_LIBRARY_LINKS;
  std::map<std::string, Library> libraries;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, sources, links;
    std::getline(fields, name, '\t');
    std::getline(fields, sources, '\t');
    std::getline(fields, links, '\t');
    Library& library = libraries[name];
    for (const std::string& source : SplitList(sources)) {
      const fs::path relative = fs::path(source).lexically_relative(kSourceRoot);
      if (!relative.empty() && *relative.begin() != "..")
        library.folders.insert(FolderOf(relative));
    }
    library.links = SplitList(links);
  }
  return libraries;
}

TEST(DependencyTable, EveryLibraryLinksOnlyWhatItsFoldersMayUse) {
  const Table table = ReadTable();
  Exceptions exceptions(table);
  const std::map<std::string, Library> libraries = ReadLibraries();
  EXPECT_TRUE(libraries.count("letrdril_core") && libraries.count("letrdril"));
  std::vector<std::string> broken;
  for (const auto& [name, library] : libraries) {
    for (const std::string& link : library.links) {
      const auto linked = libraries.find(link);
      if (linked == libraries.end()) continue;  // not one of ours
      bool reason = false;
      for (const std::string& folder : library.folders) {
        for (const std::string& used : linked->second.folders)
          reason |= MayUse(table, folder, used);
      }
      if (reason || exceptions.Allows(name, link)) continue;
      std::string folders;
      for (const std::string& folder : library.folders) folders += " " + folder;
      broken.push_back(name + " links " + link + ": none of its folders (" + folders.substr(1) +
                       ") may use one of " + link + "'s");
    }
  }
  const std::vector<std::string> stale = exceptions.Unused(false);
  broken.insert(broken.end(), stale.begin(), stale.end());
  EXPECT_TRUE(broken.empty()) << Listed(broken);
}

// The table itself points one way: no folder reaches itself through others.
TEST(DependencyTable, TheTableHasNoCycle) {
  const Table table = ReadTable();
  std::vector<std::string> cycles;
  std::map<std::string, int> state;  // 1: on the path, 2: done
  std::vector<std::string> path;
  const std::function<void(const std::string&)> visit = [&](const std::string& folder) {
    state[folder] = 1;
    path.push_back(folder);
    const auto row = table.folders.find(folder);
    if (row != table.folders.end()) {
      for (const std::string& used : row->second) {
        if (state[used] == 1) {
          std::string cycle;
          for (const std::string& step : path) cycle += step + " -> ";
          cycles.push_back(cycle + used);
        } else if (state[used] == 0) {
          visit(used);
        }
      }
    }
    path.pop_back();
    state[folder] = 2;
  };
  for (const auto& [folder, uses] : table.folders) {
    if (state[folder] == 0) visit(folder);
    for (const std::string& used : uses) {
      EXPECT_TRUE(table.folders.count(used)) << folder << " uses " << used << ", which has no line";
    }
  }
  EXPECT_TRUE(cycles.empty()) << Listed(cycles);
}

// The README's layout table shows the same arrows: each row's folder and the
// folders in its last column ("nothing" for none).
TEST(DependencyTable, TheReadmeShowsTheTable) {
  std::ifstream in(fs::path(LETRDRIL_SOURCE_DIR) / "README.md");
  std::map<std::string, Names> shown;
  bool in_layout = false;
  const std::regex row(R"(^\| `(\w+)` \|.*\| ([^|]+) \|$)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) in_layout = line == "## Layout";
    std::smatch match;
    if (!in_layout || !std::regex_match(line, match, row)) continue;
    Names& uses = shown[match[1]];
    std::string list = match[2];
    for (char& c : list) c = c == ',' ? ' ' : c;
    for (const std::string& word : Words(list)) {
      if (word != "nothing") uses.insert(word);
    }
  }
  EXPECT_EQ(shown, ReadTable().folders);
}

}  // namespace
}  // namespace letrdril::testing
