// Whether a terminal can place its cursor, from its terminfo entry. Alone in
// this file: <term.h> defines macros (lines, columns, ...) that clash with
// ordinary names.
#include <curses.h>
#include <term.h>

#include <string_view>

#include "terminal/terminal_probe.h"

namespace letrdril {

bool TerminalAddressesCursor(const char* term) {
  const std::string_view name = term ? term : "";
  if (name == "dumb") return false;
  if (name.empty()) return true;  // unknown: the common sequences are tried
  int error = 0;
  TERMINAL* previous = cur_term;
  // An entry that cannot be found says nothing against the terminal.
  if (setupterm(term, -1, &error) != OK) return true;
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  set_curterm(previous);
  return addresses;
}

}  // namespace letrdril
