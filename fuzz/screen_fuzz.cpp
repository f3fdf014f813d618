// Fuzz target: the screen model's writes. The bytes become a run of console
// steps (colours, moves, texts with every control code, clears, key labels);
// refused values must come back as ConsoleError, and the cursor must always be
// inside the screen or at the pending wrap of column 81.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fakes_lite.h"

using namespace letrdril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::QuietConsole rig;
  TextConsole& console = rig.console;
  std::size_t i = 0;
  auto next = [&]() -> int { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int op = next() % 7;
    try {
      switch (op) {
        case 0:
          console.SetColour(next() - 100);
          break;
        case 1:
          console.SetColour(next() % 40, next() % 20);
          break;
        case 2:
          console.Locate(next() % 28, next() % 84);
          break;
        case 3:
        case 4: {
          const std::size_t length = static_cast<std::size_t>(next()) % 200;
          Text text;
          for (std::size_t k = 0; k < length && i < size; ++k) text += static_cast<char>(next());
          if (op == 3) {
            console.PrintText(text);
          } else {
            console.PrintLine(text);
          }
          break;
        }
        case 5:
          console.ClearScreen();
          break;
        case 6:
          console.ToggleKeyLabels();
          break;
      }
    } catch (const ConsoleError& error) {
      if (error.error_number() != kIllegalFunctionCall) std::abort();
    }
    const Screen& screen = console.screen();
    const bool row_ok = screen.row() >= 1 && screen.row() <= kScreenRows;
    const bool column_ok = screen.column() >= 1 && screen.column() <= kScreenColumns + 1;
    if (!row_ok || !column_ok) std::abort();
  }
  return 0;
}
