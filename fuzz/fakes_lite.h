// A console over ports that do nothing, for the fuzz targets: no clock runs,
// no key ever comes, nothing is drawn or sounded.
#pragma once

#include <optional>

#include "console/text_console.h"

namespace letrdril::fuzzing {

struct NullPorts : Display, KeyInput, Clock, SoundSink, ConsoleOutput {
  void Present(const Screen&, const CursorView&) override {}
  void Bell() override {}
  void HandOver(int, int) override {}
  std::optional<KeyEvent> WaitKey(Instant deadline) override {
    if (deadline != kForever) now = deadline;
    return std::nullopt;
  }
  std::optional<KeyEvent> WaitLeavingKeys(Instant deadline) override { return WaitKey(deadline); }
  Instant Now() override { return now; }
  void Play(const ToneRecord&) override {}
  void Silence() override {}
  void Write(std::string_view) override {}
  bool Interactive() override { return false; }
  Instant now = 0;
};

struct QuietConsole {
  NullPorts ports;
  TextConsole console{ConsolePorts{ports, ports, ports, ports, ports, nullptr}};
};

}  // namespace letrdril::fuzzing
