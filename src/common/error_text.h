// The words for an errno value, safe on any thread: std::strerror may share
// one buffer between threads, and the store's writer runs on a thread of its own.
#pragma once

#include <string>

namespace letrdril {

// What `error_number` (an errno value) means, as the C library says it.
std::string ErrorText(int error_number);

}  // namespace letrdril
