// Error messages of the console, and the refusal of an out-of-range value.
#include "console/errors.h"

namespace letrdril {

const char* ErrorMessage(int error_number) {
  switch (error_number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kInputPastEnd:
      return "Input past end of file";
    default:
      return "Unprintable error";
  }
}

void RefuseCall(const void* resume_address) {
  throw ConsoleError(kIllegalFunctionCall, resume_address);
}

}  // namespace letrdril
