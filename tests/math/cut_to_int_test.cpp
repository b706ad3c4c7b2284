// A float used as an integer (an index, a count): CutToInt cuts toward zero
// every float that fits and gives the fallback for every other, and the
// checked build stops a plain conversion that does not fit.
#include "math/cut_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(CutToInt, CutsTowardZeroWhatFitsAndGivesTheFallbackForTheRest) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {3.9f, 3},
      {-3.9f, -3},
      {2147483520.0f, 2147483520},    // the largest float below 2^31
      {-2147483520.0f, -2147483520},
      {2147483648.0f, -7},            // 2^31 and beyond do not fit
      {1e12f, -7},
      {-1e12f, -7},
      {kInf, -7},
      {-kInf, -7},
      {std::nanf(""), -7},
  };
  for (const Case& c : cases) EXPECT_EQ(CutToInt(c.value, -7), c.expected) << c.value;
  EXPECT_EQ(CutToInt(std::nanf("")), 0);
}

#if TYROVAST_CHECKED_BUILD
TEST(CheckedBuildDeathTest, AFloatConvertedToAnIntegerThatCannotHoldItStops) {
  volatile float huge = 1e12f;
  EXPECT_DEATH(
      {
        volatile int32_t cut = static_cast<int32_t>(huge);
        (void)cut;
      },
      "outside the range of representable values");
}
#endif

}  // namespace
