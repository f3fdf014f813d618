// The random ids, from getrandom(2).
#include "store/random_ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "store/progress_db.h"

namespace letrdril {
namespace {

// Fills a buffer from the kernel and turns its bytes into text, as a UUID or as a device id. The
// loop asks again for the remainder after a short read and retries when a signal interrupts, so
// callers get all N bytes or a StoreError.
template <std::size_t N>
std::array<std::uint8_t, N> RandomBytes() {
  std::array<std::uint8_t, N> bytes{};
  std::size_t filled = 0;
  while (filled < N) {
    const ssize_t got = getrandom(bytes.data() + filled, N - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw StoreError("no random numbers from the system");
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

std::string RandomUuid() {
  auto bytes = RandomBytes<16>();
  // The mask keeps the low four random bits: 0xff becomes 0x4f.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // the RFC's variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uuid;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
    uuid += kHex[bytes[i] >> 4];
    uuid += kHex[bytes[i] & 0x0f];
  }
  return uuid;
}

std::string RandomDeviceId() {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string id;
  // There are 64 digits, so the low six bits pick each with equal chance, four byte values apiece.
  for (const std::uint8_t byte : RandomBytes<22>()) id += kDigits[byte & 63];
  return id;
}

}  // namespace letrdril
