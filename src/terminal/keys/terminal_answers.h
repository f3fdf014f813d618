// What the terminal said in answer to the start-up queries, as the key
// decoder found it among the keys. Nothing here is ever typed: the session
// reads it to choose how to use the terminal (terminal/terminal_probe.h).
#pragma once

namespace letrdril {

struct TerminalAnswers {
  // The kitty keyboard protocol query (CSI ? flags u).
  bool kitty = false;
  int kitty_flags = -1;
  // The primary device attributes (CSI ? ... c), asked last: once seen, no
  // other answer will come.
  bool attributes = false;
  // DECRQM answers (CSI ? mode ; value $ y) for the Alt modes: 0 mode
  // unknown, 1 set, 2 reset, 3 permanently set, 4 permanently reset; -1 no
  // answer yet.
  int alt_sends_escape = -1;     // mode 1036
  int alt_sets_eighth_bit = -1;  // mode 1034
  // DECRQSS of the cursor style (DCS 1 $ r number SP q ST): the DECSCUSR
  // number in force, or -1 (no answer, or the terminal refused the question).
  int cursor_style = -1;
  // The last cursor position report (CSI row ; column R) off row 1 (on row 1
  // it could be Shift-F3); 0 before one came.
  int position_row = 0;
  int position_column = 0;
};

}  // namespace letrdril
