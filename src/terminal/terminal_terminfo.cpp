// Whether a terminal can place its cursor, from its terminfo entry. Alone in
// this file: <term.h> defines macros (lines, columns, ...) that clash with
// ordinary names.
//
// setupterm() says "no" in three ways, told apart by its error code: 1 for a
// hard-copy entry (a printer, a teletype), 0 for an entry too generic to
// drive a screen ("unknown", "network") and also for a name with no entry at
// all. Only the last says nothing against the terminal (an entry missing on
// this machine, as after ssh from a newer one): the common sequences are
// tried there. So a 0 is looked up once more, in the folders ncurses reads.
#include <curses.h>
#include <sys/stat.h>
#include <term.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_probe.h"

namespace letrdril {
namespace {

// setupterm's error codes.
constexpr int kEntryHardCopy = 1;
constexpr int kEntryMissingOrGeneric = 0;

// The folders of compiled entries, in the order ncurses searches them:
// $TERMINFO, ~/.terminfo, then $TERMINFO_DIRS (an empty member standing for
// the system's folders) or, when it is unset, the system's folders.
std::vector<std::string> TerminfoFolders() {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own && *own) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs) {
    const std::string_view list = dirs;
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      const std::string_view member = list.substr(start, end - start);
      if (member.empty()) {
        folders.insert(folders.end(), system.begin(), system.end());
      } else {
        folders.emplace_back(member);
      }
      start = end + 1;
    }
    return folders;
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

// True when some folder holds a compiled entry named `name`, filed under its
// first letter or that letter's hexadecimal code (as on case-blind disks).
bool TerminfoEntryExists(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  struct stat found {};
  for (const std::string& folder : TerminfoFolders()) {
    for (const std::string& under : {std::string(1, name[0]), std::string(hex)}) {
      const std::string path = folder + "/" + under + "/" + std::string(name);
      if (stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode)) return true;
    }
  }
  return false;
}

}  // namespace

bool TerminalAddressesCursor(const char* term) {
  const std::string_view name = term ? term : "";
  if (name == "dumb") return false;
  if (name.empty()) return true;  // unknown: the common sequences are tried
  int error = -1;
  TERMINAL* previous = cur_term;
  const bool loaded = setupterm(term, -1, &error) == OK;
  bool addresses = false;
  if (loaded) {
    const char* cup = tigetstr(const_cast<char*>("cup"));
    addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  }
  // A hard-copy entry is loaded even though setupterm says no: whatever
  // was loaded goes, and the entry in use before comes back.
  if (cur_term != previous) {
    del_curterm(cur_term);
    set_curterm(previous);
  }
  if (loaded) return addresses;
  if (error == kEntryHardCopy) return false;
  if (error == kEntryMissingOrGeneric) return !TerminfoEntryExists(name);
  return true;  // no terminfo folders at all: tried
}

int TerminfoColours(const char* term) {
  if (term == nullptr || *term == '\0') return -1;
  int error = -1;
  TERMINAL* previous = cur_term;
  int colours = -1;
  if (setupterm(term, -1, &error) == OK) colours = tigetnum(const_cast<char*>("colors"));
  if (cur_term != previous) {
    del_curterm(cur_term);
    set_curterm(previous);
  }
  return colours < 0 ? -1 : colours;
}

}  // namespace letrdril
