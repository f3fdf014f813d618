// What each key does at the line input: the key table of the editor.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace letrdril {

enum class LineAction : std::uint8_t {
  kIgnore,           // no effect at all
  kType,             // put the key's character at the edit position
  kEnter,            // end the input
  kBackspace,        // delete before the position (at the start: at the position)
  kDelete,           // delete at the position
  kLeft,             // one position left
  kRight,            // one position right; at the end a blank is added
  kHome,             // to the start of the line
  kEnd,              // to the end of the line
  kWordLeft,         // to the start of the word before the position
  kWordRight,        // to the start of the next word, or the end of the line
  kEraseToEnd,       // erase from the position to the end
  kEraseLine,        // erase the whole line
  kToggleInsert,     // insert mode on or off
  kTab,              // blanks up to the next multiple of 8
  kToggleKeyLabels,  // the key-label row on or off
  kLineFeed,         // nothing (but insert mode goes off)
  kBreak,            // Ctrl-C: the break stop
  kBeep,             // a key without use here
  kEndOfInput,       // the piped input ran out
  kCount,            // not an action: how many there are
};

// The action of a key, by the key table.
LineAction ActionForKey(const KeyEvent& key);

}  // namespace letrdril
