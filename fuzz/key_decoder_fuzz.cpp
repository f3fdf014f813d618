// libFuzzer target for the key decoder. The first two bytes seed how the rest
// is cut into reads and where the Esc timeout strikes, and choose the
// terminal's charset and whether Alt sets the eighth bit. Checked on every run:
// no crash; the same keys whatever the split (with no timeouts); no timeout
// leaves bytes pending; every key is well formed (F1 to F12 only, never
// code 127, modifiers within Shift, Alt, Ctrl); and input without Esc gives
// only plain characters: each byte below 128 its own code (DEL and ^H as 8),
// characters above 127 only codes the player could type (a base letter for
// a Latin letter code page 437 lacks), a refused character, or Alt with a
// key (the eighth bit, a request) where a terminal sends Alt that way.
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

  constexpr letrdril::Charset kCharsets[] = {letrdril::Charset::kUtf8, letrdril::Charset::kLatin1,
                                             letrdril::Charset::kAscii, letrdril::Charset::kUtf8};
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

  // Without Esc every key is a plain character, fed byte by byte (the same
  // keys, as checked above): each byte below 128 gives its own key last (DEL
  // and ^H as 8); before it, and for bytes above 127, only what a typed
  // character gives (a code, or a base letter, the player could type, or a
  // refused character), or a key with Alt from the eighth bit (a request).
  const auto from_high_bytes = [](const KeyEvent& key) {
    if (key.name == KeyName::kBreakRequest || key.name == KeyName::kHoldRequest ||
        key.name == KeyName::kPrintCopyRequest) {
      return true;
    }
    if (key.name == KeyName::kRefusedCharacter) return key.modifiers == 0;
    return key.name == KeyName::kCharacter &&
           (key.modifiers == 0 || (key.modifiers == letrdril::kAltModifier && key.code < 128));
  };
  if (input.find('\033') == std::string_view::npos) {
    KeyDecoder bytewise;
    set_up(bytewise);
    std::vector<KeyEvent> keys;
    for (const char byte : input) {
      keys.clear();
      bytewise.Feed(std::string_view(&byte, 1), keys);
      const auto b = static_cast<unsigned char>(byte);
      std::size_t owed = keys.size();
      if (b < 128) {
        Check(!keys.empty() && keys.back() == KeyEvent::Character(b == 127 ? 8 : b));
        --owed;
      }
      for (std::size_t i = 0; i < owed; ++i) Check(from_high_bytes(keys[i]));
    }
  }
  return 0;
}
