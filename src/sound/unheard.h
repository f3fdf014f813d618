// The words for tones that went unheard, shared by every sound device: the
// line given once the screen is back says whether none or only part of the
// sound was heard, and why.
#pragma once

#include <string>

namespace letrdril {

inline std::string UnheardSound(bool some_played, const std::string& why) {
  return (some_played ? "part of the sound was not heard: " : "there was no sound: ") + why;
}

}  // namespace letrdril
