// Writing all of a buffer to a file descriptor, as every writer of the
// program's own output does: the terminal's frames and its restore, the
// stop messages, the report and the start-up faults.
#pragma once

#include <string_view>

namespace letrdril {

// Writes every byte of `bytes` to `fd`, again after a short write and after a
// signal interrupted the call. False when the descriptor takes no more (an
// error, or nothing written): what is left is lost. Async-signal-safe: it
// calls write() alone, so the terminal's restore can use it from a handler.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace letrdril
