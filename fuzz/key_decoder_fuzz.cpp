// libFuzzer target for the key decoder. The first two bytes seed how the rest
// is cut into reads and where the Esc timeout strikes, and choose the
// terminal's charset and whether Alt sets the eighth bit. Checked on every run:
// no crash; the same keys whatever the split (with no timeouts); no timeout
// leaves bytes pending; every key is well formed (F1 to F12 only, never
// code 127, modifiers within Shift, Alt, Ctrl); and input without Esc gives
// only plain characters: each byte below 128 its own code (DEL and ^H as 8),
// characters above 127 only codes the player could type, or Alt with a key
// (the eighth bit, a request) where a terminal sends Alt that way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/keys/key_decoder.h"

namespace {

using letrdril::KeyDecoder;
using letrdril::KeyEvent;
using letrdril::KeyName;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A small generator for the read lengths and the timeout points.
struct Splitter {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

void CheckKey(const KeyEvent& key) {
  Check(key.name <= KeyName::kOther);  // never kEndOfInput: that is the reader's
  Check((key.modifiers & ~7u) == 0);
  if (key.name == KeyName::kFunction) Check(key.code >= 1 && key.code <= 12);
  if (key.name == KeyName::kCharacter) Check(key.code != 127);
  if (key.name != KeyName::kCharacter && key.name != KeyName::kFunction) Check(key.code == 0);
  if (letrdril::IsModifierOnly(key.name) || key.name == KeyName::kBreakRequest ||
      key.name == KeyName::kHoldRequest || key.name == KeyName::kPrintCopyRequest) {
    Check(key.modifiers == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t seed = (std::uint32_t{data[0]} << 8 | data[1]) | 0x10000u;
  const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

  constexpr letrdril::KeyCharset kCharsets[] = {
      letrdril::KeyCharset::kUtf8, letrdril::KeyCharset::kLatin1, letrdril::KeyCharset::kAscii,
      letrdril::KeyCharset::kUtf8};
  const auto set_up = [&](KeyDecoder& decoder) {
    decoder.set_charset(kCharsets[data[0] & 3]);
    decoder.set_eighth_bit_alt((data[1] & 1) != 0);
  };

  std::vector<KeyEvent> whole;
  KeyDecoder one_read;
  set_up(one_read);
  one_read.Feed(input, whole);

  // Random reads, no timeout: the same keys.
  std::vector<KeyEvent> split;
  KeyDecoder many_reads;
  set_up(many_reads);
  Splitter splitter{seed};
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t length = 1 + splitter.Next() % 8;
    many_reads.Feed(input.substr(at, length), split);
    at += length;
  }
  Check(split == whole);

  // Random reads with timeouts between some of them.
  std::vector<KeyEvent> timed;
  KeyDecoder with_timeouts;
  set_up(with_timeouts);
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t length = 1 + splitter.Next() % 8;
    with_timeouts.Feed(input.substr(at, length), timed);
    at += length;
    if (splitter.Next() % 3 == 0) {
      with_timeouts.Timeout(timed);
      Check(!with_timeouts.pending());
    }
  }
  with_timeouts.Timeout(timed);
  Check(!with_timeouts.pending());

  for (const KeyEvent& key : whole) CheckKey(key);
  for (const KeyEvent& key : timed) CheckKey(key);

  // Without Esc every key is a plain character: ASCII one for one, UTF-8
  // only as the printable codes 128 to 255.
  // A key made from a character above 127 with Alt: the eighth bit.
  const auto eighth_bit = [](const KeyEvent& key) {
    return key.name == KeyName::kBreakRequest || key.name == KeyName::kHoldRequest ||
           key.name == KeyName::kPrintCopyRequest ||
           (key.name == KeyName::kCharacter && key.modifiers == letrdril::kAltModifier &&
            key.code < 128);
  };
  if (input.find('\033') == std::string_view::npos) {
    std::size_t ascii = 0;
    for (const KeyEvent& key : whole) {
      if (eighth_bit(key)) continue;
      Check(key.name == KeyName::kCharacter && key.modifiers == 0);
      if (key.code < 128) ++ascii;
    }
    std::size_t ascii_bytes = 0;
    for (const char byte : input) {
      if (static_cast<unsigned char>(byte) < 128) ++ascii_bytes;
    }
    Check(ascii == ascii_bytes);
    std::size_t next = 0;
    for (const char byte : input) {
      const auto b = static_cast<unsigned char>(byte);
      while (next < whole.size() && (whole[next].code >= 128 || eighth_bit(whole[next]))) ++next;
      if (b >= 128) continue;
      Check(next < whole.size() && whole[next].code == (b == 127 ? 8 : b));
      ++next;
    }
  }
  return 0;
}
