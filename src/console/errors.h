// The ways a run ends early or on purpose, as exceptions that unwind to main.
//
// A console step that meets a value outside its range raises ConsoleError;
// the console turns it into an ErrorStop report. Every stop then unwinds as a
// ProgramStop to main, which runs the one stop sequence and picks the exit code.
// A hang-up unwinds as HangUpStop, past the stop sequence, to the program's
// end, which ends the process as SIGHUP does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace letrdril {

// Error numbers of the console and their messages.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kInputPastEnd = 62;
const char* ErrorMessage(int error_number);

// A refusal by a console step. `resume_address` is where the program goes on
// after the call of the failing step; the ErrorStop report shows it.
class ConsoleError : public std::runtime_error {
 public:
  ConsoleError(int error_number, const void* resume_address)
      : std::runtime_error(ErrorMessage(error_number)),
        error_number_(error_number),
        resume_address_(resume_address) {}
  int error_number() const { return error_number_; }
  const void* resume_address() const { return resume_address_; }

 private:
  int error_number_;
  const void* resume_address_;
};

// Raises error 5, "Illegal function call"; `resume_address` as above.
[[noreturn]] void RefuseCall(const void* resume_address);

// The caller's return address, for RefuseCall from a public console step.
#define LETRDRIL_RESUME_ADDRESS() __builtin_extract_return_addr(__builtin_return_address(0))

enum class StopKind : std::uint8_t {
  kEnd,    // EndProgram: the drill is over
  kBreak,  // BreakStop: Ctrl-Break or Ctrl-C
  kError,  // ErrorStop: a console step failed
};

// Thrown once a stop has written its message; main catches it, runs the stop
// sequence and exits.
struct ProgramStop {
  StopKind kind;
};

// Thrown by a key wait once the screen and keys are gone (the terminal hung
// up, the window was closed): no message and no key wait, only the run's
// record ended on the way out.
struct HangUpStop {};

}  // namespace letrdril
