// How gtest shows a key in a failure message, for the key tables' tests.
#pragma once

#include <ostream>

#include "console/key.h"

namespace letrdril {

inline void PrintTo(const KeyEvent& key, std::ostream* os) {
  *os << "{name " << static_cast<int>(key.name) << ", code " << static_cast<int>(key.code)
      << ", mods " << static_cast<int>(key.modifiers) << "}";
}

}  // namespace letrdril
