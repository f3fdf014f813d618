// One control sequence from the terminal, parsed generically: the
// introducer (CSI or SS3), a private marker, the parameters with their
// colon-separated sub-parameters, the last intermediate byte and the final
// byte. The key tables look at this shape only, so any sequence, known or
// not, is read whole before anything is decided about it.
#pragma once

#include <array>
#include <cstdint>

namespace letrdril {

struct ControlSequence {
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxSubParams = 8;
  static constexpr std::int32_t kEmpty = -1;          // a parameter left out
  static constexpr std::int32_t kMaxValue = 9999999;  // larger numbers are clamped here

  char introducer = '[';   // '[' for CSI, 'O' for SS3
  char marker = 0;         // '<', '=', '>' or '?' right after the introducer, else 0
  char intermediate = 0;   // the last byte 0x20 to 0x2F, else 0
  char final = 0;          // the byte 0x40 to 0x7E that ended it
  bool malformed = false;  // too long, too many parameters, or bytes out of order
  int count = 0;           // parameters present (an empty one counts)
  std::array<std::array<std::int32_t, kMaxSubParams>, kMaxParams> values{};

  // Sub-parameter `sub` of parameter `index`, or `fallback` when it is left out.
  std::int32_t Get(int index, int sub, std::int32_t fallback) const {
    if (index < 0 || index >= count || sub < 0 || sub >= kMaxSubParams) return fallback;
    const std::int32_t value =
        values[static_cast<std::size_t>(index)][static_cast<std::size_t>(sub)];
    return value == kEmpty ? fallback : value;
  }
  std::int32_t Param(int index, std::int32_t fallback) const { return Get(index, 0, fallback); }

  // True for a plain sequence: no private marker, no intermediate byte.
  bool plain() const { return marker == 0 && intermediate == 0 && !malformed; }

  // The modifiers of parameter `index` in the terminals' common form, 1 plus
  // the bits shift 1, alt 2, ctrl 4 (higher bits such as meta or the locks
  // are dropped). Left out or 1: none.
  std::uint8_t Modifiers(int index) const {
    const std::int32_t value = Param(index, 1);
    return value < 1 ? 0 : static_cast<std::uint8_t>((value - 1) & 7);
  }

  // True when parameter 1 carries the event type "release" (";mods:3").
  bool IsRelease() const { return Get(1, 1, 1) == 3; }
};

}  // namespace letrdril
