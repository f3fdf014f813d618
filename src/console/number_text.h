// Numbers as text, the way printf's "%0*d", "%0*X" and "%.3f" write them,
// without printf: the web page's module is fetched whole, and the C
// library's formatter, with its floating point, is much of its size.
#ifndef LETRDRIL_CONSOLE_NUMBER_TEXT_H
#define LETRDRIL_CONSOLE_NUMBER_TEXT_H

#include <cstdint>
#include <string>

namespace letrdril {

// `value` in decimal, zero-padded to `width` characters (a minus sign
// counted in them), as "%0*d" writes it.
std::string PaddedDecimal(std::int64_t value, int width);

// `value` in upper-case hexadecimal, zero-padded to `width` digits ("%0*X").
std::string PaddedHex(std::uint64_t value, int width);

// `value` with three decimals, rounded exactly (a tie to even), as "%.3f"
// writes it: "-0.000" for minus zero, "inf", "-inf", "nan" and "-nan".
std::string FixedThousandths(double value);

}  // namespace letrdril

#endif  // LETRDRIL_CONSOLE_NUMBER_TEXT_H
