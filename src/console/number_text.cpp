// Numbers as text without printf (see number_text.h). The three decimals are
// worked out from the double's exact binary value: its whole part, and its
// fraction times 1000 with the remainder deciding the rounding.
#include "console/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace letrdril {
namespace {

std::string Decimal(std::uint64_t value) {
  std::string digits;
  do {
    digits += static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// mantissa * 2^exponent in decimal, for a whole number too large for 64 bits:
// its digits doubled `exponent` times, least significant first.
std::string ShiftedDecimal(std::uint64_t mantissa, int exponent) {
  std::string digits = Decimal(mantissa);
  std::reverse(digits.begin(), digits.end());
  for (int i = 0; i < exponent; ++i) {
    int carry = 0;
    for (char& digit : digits) {
      const int doubled = (digit - '0') * 2 + carry;
      digit = static_cast<char>('0' + doubled % 10);
      carry = doubled / 10;
    }
    if (carry != 0) digits += static_cast<char>('0' + carry);
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string Padded(std::string digits, bool negative, int width) {
  const int shown = static_cast<int>(digits.size()) + (negative ? 1 : 0);
  if (shown < width) digits.insert(0, static_cast<std::size_t>(width - shown), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace

std::string PaddedDecimal(std::int64_t value, int width) {
  const bool negative = value < 0;
  // The magnitude in unsigned arithmetic, so the lowest value has one too.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  return Padded(Decimal(magnitude), negative, width);
}

std::string PaddedHex(std::uint64_t value, int width) {
  std::string digits;
  do {
    digits += "0123456789ABCDEF"[value % 16];
    value /= 16;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return Padded(digits, false, width);
}

std::string FixedThousandths(double value) {
  const std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  // |value| = mantissa * 2^exponent exactly.
  const int exponent = (biased != 0 ? biased : 1) - 1075;
  if (exponent >= 0) {
    const std::string whole =
        exponent < 11 ? Decimal(mantissa << exponent) : ShiftedDecimal(mantissa, exponent);
    return sign + whole + ".000";
  }
  // Below 2^-11 a value is under 0.0005: it rounds to nought.
  if (exponent < -63) return sign + "0.000";
  const int shift = -exponent;
  std::uint64_t whole = mantissa >> shift;
  const std::uint64_t fraction = mantissa & ((std::uint64_t{1} << shift) - 1);
  // fraction < 2^53, so the product fits: thousandths, and what is left over
  // out of 2^shift.
  const std::uint64_t scaled = fraction * 1000;
  std::uint64_t thousandths = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && thousandths % 2 == 1)) ++thousandths;
  if (thousandths == 1000) {
    thousandths = 0;
    ++whole;
  }
  return sign + Decimal(whole) + "." + PaddedDecimal(static_cast<std::int64_t>(thousandths), 3);
}

}  // namespace letrdril
