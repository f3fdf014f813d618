// A small program for the display's end-to-end tests: draws a test screen
// through Screen and TerminalSession, then waits for keys. Each break request
// (SIGINT) does what the second argument says, so a test can take the
// program out of the terminal by every way there is. "READY" on row 1 shows
// once the whole scene is drawn.
//
//   screen_demo SCENE [ACTION]
//   SCENE:  plain | chars | colours | blink | drill
//   ACTION: count (default: show "BREAK n" on row 24) | change (one cell
//           changes) | exit (return from main) | exit-call (std::exit) |
//           throw (an uncaught exception) | overflow (a stack overflow) |
//           handover (HandOver, a line on standard output, then exit) |
//           timeouts (waits of a tenth of a second, counted on row 21)
// Every key shows on row 23; the end of a redirected input shows on row 22.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "console/errors.h"
#include "console/screen.h"
#include "console/text.h"
#include "system/console_output.h"
#include "system/hang_up_end.h"
#include "terminal/terminal_session.h"

namespace {

using letrdril::CursorShape;
using letrdril::CursorView;
using letrdril::KeyName;
using letrdril::Screen;
using letrdril::Text;

void Fill(Screen& screen, int foreground, int background) {
  screen.SetColourState(foreground, background);
  screen.BlankRows(1, 25);
}

void Write(Screen& screen, int row, int column, const std::string& text) {
  screen.MoveCursor(row, column);
  screen.DrawText(Text(text));
}

CursorView DrawScene(const std::string& scene, Screen& screen) {
  CursorView cursor;
  Fill(screen, 1, 15);
  if (scene == "chars") {
    // All 256 codes, 32 to a row, on rows 2 to 9, white on blue.
    for (int code = 0; code < 256; ++code) {
      screen.cell(2 + code / 32, 1 + code % 32) = {static_cast<std::uint8_t>(code), 0x1F};
    }
  } else if (scene == "colours") {
    // Foreground f on background b at row 2 + f, column 1 + 2b.
    for (int foreground = 0; foreground < 16; ++foreground) {
      for (int background = 0; background < 8; ++background) {
        screen.cell(2 + foreground, 1 + 2 * background) = {
            'X', static_cast<std::uint8_t>(foreground + 16 * background)};
      }
    }
  } else if (scene == "blink") {
    screen.cell(5, 10) = {'B', 0xF0};  // blinking black on light grey
    screen.cell(5, 12) = {219, 0xF2};  // blinking green full block
  } else if (scene == "drill") {
    for (int row = 4; row <= 11; ++row) {
      for (int column = 37; column <= 43; ++column) {
        if ((row + column) % 3 != 0) screen.cell(row, column) = {219, 0x74};
      }
    }
    screen.SetColourState(1, 15);
    Write(screen, 15, 12, "PLAYER");
    screen.SetColourState(12, 15);
    Write(screen, 16, 12, "ENTER LETTER =");
    Write(screen, 16, 28, "? ");
    cursor = {true, CursorShape::kUnderline, 16, 30};
  }
  return cursor;
}

volatile int g_depth_limit = 1 << 30;  // far beyond any stack

int Recurse(int depth) {
  if (depth > g_depth_limit) return 0;
  volatile char ballast[4096];
  ballast[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + ballast[0];
}

// Shows every key, and does the action at each break request.
int WaitForKeys(letrdril::TerminalSession& session, Screen& screen, const CursorView& cursor,
                const std::string& action) {
  int breaks = 0;
  int timeouts = 0;
  for (;;) {
    const bool timed = action == "timeouts";
    const auto key = session.WaitKey(timed ? session.clock().Now() + letrdril::kTimerHz / 10
                                           : letrdril::kForever);
    if (!key) {
      Write(screen, 21, 1, "TIMEOUT " + std::to_string(++timeouts));
      session.Present(screen, cursor);
      continue;
    }
    if (key->name == KeyName::kEndOfInput) {
      Write(screen, 22, 1, "END OF INPUT");
    } else if (key->name != KeyName::kBreakRequest) {
      Write(screen, 23, 1,
            "KEY " + std::to_string(static_cast<int>(key->name)) + " " + std::to_string(key->code) +
                "   ");
    } else {
      ++breaks;
      if (action == "exit") return 0;
      if (action == "exit-call") std::exit(0);
      if (action == "throw") throw std::runtime_error("screen_demo: thrown on purpose");
      if (action == "overflow") return Recurse(0);
      if (action == "handover") {
        session.HandOver(20, 1);
        letrdril::StandardOutput().Write("STOPPED\r\n");
        return 0;
      }
      if (action == "change") {
        screen.cell(10, 10) = {static_cast<std::uint8_t>('A' + (breaks - 1) % 26), 0x71};
      } else {
        Write(screen, 24, 1, "BREAK " + std::to_string(breaks));
      }
    }
    session.Present(screen, cursor);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // the fatal signals of the tests leave no core files
  const std::string scene = argc > 1 ? argv[1] : "plain";
  const std::string action = argc > 2 ? argv[2] : "count";

  std::string error;
  auto session = letrdril::TerminalSession::Open(&error);
  if (!session) {
    std::fprintf(stderr, "screen_demo: %s\n", error.c_str());
    return 1;
  }
  Screen screen;
  const CursorView cursor = DrawScene(scene, screen);
  session->Present(screen, cursor);
  // READY comes in a frame of its own after the scene's: a test that sees it
  // knows the whole scene is on the screen.
  screen.SetColourState(1, 15);
  Write(screen, 1, 70, "READY");
  session->Present(screen, cursor);

  try {
    return WaitForKeys(*session, screen, cursor, action);
  } catch (const letrdril::HangUpStop&) {
    letrdril::EndAsHangUp();  // the terminal went away, as the drill ends then
  }
}
