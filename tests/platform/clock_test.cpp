/*
 * Checks platform time twice: on the real clock, where a 2 ms sleep must span at least 2000
 * microseconds, and on an installed manual one.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, RealClockIsMonotonicAndSleeps) {
  int64_t a = platform::ClockMicros();
  platform::ClockSleepMs(2);
  int64_t b = platform::ClockMicros();
  EXPECT_GE(b - a, 2000);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  platform::ManualClock clock;
  platform::ClockInstall(&clock);
  clock.Set(5000000000LL);  // past 2^32 microseconds: no wrap
  EXPECT_EQ(platform::ClockMicros(), 5000000000LL);
  platform::ClockSleepMs(7);
  EXPECT_EQ(platform::ClockMicros(), 5000007000LL);
  EXPECT_EQ(platform::ClockTickMs(), 5000007u);
  clock.SetStepPerRead(10);
  // A read returns the time before adding the step: first 5000007000, then 5000007010.
  EXPECT_EQ(platform::ClockMicros(), 5000007000LL);
  EXPECT_EQ(platform::ClockMicros(), 5000007010LL);
  platform::ClockInstall(nullptr);
  EXPECT_NE(platform::ClockMicros(), clock.Now());
}

}  // namespace
