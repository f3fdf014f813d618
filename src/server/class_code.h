// Class codes: 10 characters from an alphabet without look-alikes (no 0, 1,
// i, l, o), drawn from libsodium's CSPRNG. A code is part of the class's
// link, so it is all a child's device needs, and all a stranger lacks.
#pragma once

#include <string>
#include <string_view>

namespace letrdril::server {

inline constexpr std::string_view kClassCodeAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";
inline constexpr std::size_t kClassCodeLength = 10;

std::string NewClassCode();
// True for a text that could be a code (the right length and alphabet).
bool IsClassCode(std::string_view text);

}  // namespace letrdril::server
