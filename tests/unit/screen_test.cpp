// The text screen model: attributes, the fit check, the wrap, the scroll, row 25,
// control codes, and the refusals of out-of-range values.
#include <gtest/gtest.h>

#include "fakes.h"

namespace letrdril::testing {
namespace {

TEST(ScreenAttributes, PlaceholderBuilds) { ConsoleRig rig; EXPECT_EQ(rig.console->screen().attribute(), 7); }

}  // namespace
}  // namespace letrdril::testing
