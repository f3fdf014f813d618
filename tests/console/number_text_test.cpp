// The printf-free number texts against printf itself: the same text for the
// same value, ties, signs, the largest and smallest doubles and a sweep of
// random ones included.
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace letrdril {
namespace {

// The longest text is that of DBL_MAX with three decimals: 309 digits, the point and 3 more, well
// within 400. The value keeps its own type on the way to snprintf, so the format has to match it.
std::string Printf(const char* format, auto value) {
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The width counts the sign and is only a minimum: -7 at width 3 gives "-07", and 12345 stays
// whole. INT64_MIN is the hard case, as its magnitude does not fit in an int64_t.
TEST(NumberText, DecimalAndHexPadAsPrintfDoes) {
  const std::int64_t values[] = {0, 7, -7, 42, 999, 1000, 12345, -12345, INT64_MAX, INT64_MIN};
  for (const std::int64_t value : values) {
    for (const int width : {2, 3, 4}) {
      EXPECT_EQ(PaddedDecimal(value, width), Printf(width == 2   ? "%02" PRId64
                                                    : width == 3 ? "%03" PRId64
                                                                 : "%04" PRId64,
                                                    value))
          << value << " width " << width;
    }
  }
  for (const std::uint64_t value : {0x0, 0xA, 0x1F2, 0xFFFF, 0x12345}) {
    EXPECT_EQ(PaddedHex(value, 4), Printf("%04" PRIX64, value)) << value;
  }
}

TEST(NumberText, ThousandthsAsPrintfForChosenValues) {
  // 0.0625 is an exact tie in binary, while 0.0005 only looks like one, since no double holds it;
  // its two neighbours test the rounding on either side. Values such as -0.0004 round to zero but
  // keep their minus sign.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           4.5,
                           9.999,
                           9.9995,
                           0.0625,
                           0.0005,
                           0.0015,
                           0.0025,
                           -0.0004,
                           -1.2345,
                           1.0005,
                           2.675,
                           123456.789,
                           4503599627370495.5,
                           9007199254740993.0,
                           1e300,
                           -1e300,
                           DBL_MAX,
                           DBL_MIN,
                           DBL_TRUE_MIN,
                           std::nextafter(0.0005, 1.0),
                           std::nextafter(0.0005, 0.0),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
  for (const double value : values) {
    // The message gives the bits, which tell 0.0 from -0.0 and one NaN from another.
    EXPECT_EQ(FixedThousandths(value), Printf("%.3f", value))
        << std::bit_cast<std::uint64_t>(value);
  }
}

TEST(NumberTextSlowTest, ThousandthsAsPrintfForRandomValues) {
  // A fixed seed, so that a failing value turns up again on the next run.
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<int> exponent(-30, 60);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    // Measured seconds, and now and then any bit pattern a damaged store
    // might hold (a few hundred digits long when it is large).
    const double value =
        i % 100 ? std::ldexp(unit(random), exponent(random)) : std::bit_cast<double>(random());
    // An assertion, to stop at the first mismatch instead of reporting up to 100000 of them.
    ASSERT_EQ(FixedThousandths(value), Printf("%.3f", value))
        << std::bit_cast<std::uint64_t>(value);
  }
}

}  // namespace
}  // namespace letrdril
