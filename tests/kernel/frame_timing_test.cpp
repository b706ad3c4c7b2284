#include "kernel/frame_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace {

// The settings the pacing reads, and what it calls.
struct Fake {
  int sync = 1;
  int skip = 0;
  bool network = false;
  bool pacing = false;
  int pumps = 0;
  std::vector<std::pair<int, bool>> passes;
} gFake;

const FramePacingServices kFakeServices = {
    [] { return gFake.sync; },
    [] { return gFake.skip; },
    [] { return gFake.network; },
    [] { return gFake.pacing; },
    [] { return ++gFake.pumps, 1; },
    [](int pass, bool on) { gFake.passes.emplace_back(pass, on); },
};

constexpr int64_t kStep = 100;  // each clock read moves time on, so busy-waits end
constexpr int64_t kPeriod30 = 33333;

class FrameTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = Fake{};
    clock_.Set(1000000);
    clock_.SetStepPerRead(kStep);
    platform::ClockInstall(&clock_);
    SetFramePacingServices(&kFakeServices);
  }
  void TearDown() override {
    SetFramePacingNoWait(false);
    SetFramePacingServices(nullptr);
    platform::ClockInstall(nullptr);
  }
  // One frame: 'L' makes it 40 ms late (just over one period at 30/s).
  std::string Frames(const std::string& lateness) {
    std::string drawn;
    for (char c : lateness) {
      if (c == 'L') clock_.Advance(40000);
      drawn += FrameShouldDraw() ? '1' : '0';
      FrameWait();
    }
    return drawn;
  }
  platform::ManualClock clock_;
};

TEST_F(FrameTimingTest, DrawPatternsBySyncModeAndFrameSkip) {
  struct Case {
    int sync, skip;
    bool network;
    const char* lateness;
    const char* drawn;
  };
  const Case cases[] = {
      {0, 0, false, "......", "010101"},  // every second frame of the scene
      {1, 0, false, "......", "111111"},
      {3, 0, false, "......", "111111"},
      {4, 0, false, "......", "111111"},
      {1, 0, false, ".L..", "1011"},
      {1, 1, false, ".L..", "1011"},  // never-twice does not save a late frame
      {0, 1, false, "L...", "0110"},  // but turns the skip after it into a draw
      {0, 0, false, "L...", "0010"},
      {4, 2, false, ".L..", "1111"},  // frame-skip 2 draws every frame
      {2, 2, true, ".L..", "1011"},   // network: 30/s, late frames skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sync " << c.sync << " skip " << c.skip
                                    << " network " << c.network << " " << c.lateness);
    gFake.sync = c.sync;
    gFake.skip = c.skip;
    gFake.network = c.network;
    FrameTimingStart();
    EXPECT_EQ(Frames(c.lateness), c.drawn);
  }
}

TEST_F(FrameTimingTest, RateAndWaitingFollowTheMode) {
  struct Case {
    int sync;
    bool network;
    uint32_t rate;
    int64_t period;
    const char* waiting;  // "busy": one yield per frame; "yield": many; "none"
  };
  const Case cases[] = {
      {0, false, 30, kPeriod30, "busy"}, {1, false, 30, kPeriod30, "busy"},
      {2, false, 60, 16666, "yield"},    {3, false, 30, kPeriod30, "none"},
      {4, false, 30, kPeriod30, "busy"}, {2, true, 30, kPeriod30, "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sync " << c.sync << " network " << c.network);
    gFake.sync = c.sync;
    gFake.network = c.network;
    EXPECT_EQ(FrameTimingStart(), 1);
    EXPECT_EQ(gFrameRate, c.rate);
    EXPECT_EQ(gSceneFrameRate, c.rate);
    EXPECT_EQ(FramePeriodMicros(), c.period);
    int sleepsBefore = clock_.sleeps();
    int64_t start = clock_.Now();
    for (int i = 0; i < 4; ++i) FrameWait();
    int sleeps = clock_.sleeps() - sleepsBefore;
    if (std::string(c.waiting) == "none") {
      EXPECT_EQ(sleeps, 0);
      EXPECT_LT(clock_.Now() - start, c.period);
    } else {
      EXPECT_GE(clock_.Now() - start, 4 * c.period - kStep);
      if (std::string(c.waiting) == "busy") EXPECT_EQ(sleeps, 4);
      else EXPECT_GT(sleeps, 4);
    }
  }
}

TEST_F(FrameTimingTest, FrameSkipTwoRebasesTheScheduleOnEachDraw) {
  for (int skip : {2, 0}) {
    SCOPED_TRACE(skip);
    gFake.skip = skip;
    FrameTimingStart();
    clock_.Advance(200000);
    EXPECT_EQ(FrameShouldDraw(), skip == 2 ? 1 : 0);
    int64_t drawn = clock_.Now();
    FrameWait();
    if (skip == 2)
      EXPECT_GE(clock_.Now() - drawn, kPeriod30 - kStep);  // a period from the draw
    else
      EXPECT_LT(clock_.Now() - drawn, 2000);  // still behind: no wait
  }
}

TEST_F(FrameTimingTest, LongStallsRestartTheSchedule) {
  // Draw test: past 0.5 s of delay the deadline restarts from now.
  for (auto [stall, drawn] : {std::pair{400000, 0}, std::pair{600000, 1}}) {
    SCOPED_TRACE(stall);
    FrameTimingStart();
    clock_.Advance(stall);
    EXPECT_EQ(FrameShouldDraw(), drawn);
  }
  // Wait: past 5 s of delay the wait restarts the schedule and waits a period.
  for (auto [stall, waits] : {std::pair{4000000, false}, std::pair{6000000, true}}) {
    SCOPED_TRACE(stall);
    FrameTimingStart();
    clock_.Advance(stall);
    int64_t before = clock_.Now();
    FrameWait();
    EXPECT_EQ(clock_.Now() - before >= kPeriod30, waits);
  }
}

TEST_F(FrameTimingTest, ModeChangeDuringASceneKeepsThePeriodUntilTheNextStart) {
  FrameTimingStart();
  SetFrameRateMode(2);
  EXPECT_EQ(FrameSyncMode(), 2);
  EXPECT_EQ(gFrameRate, 60u);
  EXPECT_EQ(gSceneFrameRate, 30u);
  EXPECT_EQ(FramePeriodMicros(), kPeriod30);
  int sleeps = clock_.sleeps();
  int64_t before = clock_.Now();
  FrameWait();
  EXPECT_GT(clock_.sleeps() - sleeps, 1);  // mode 2 yields while it waits
  EXPECT_GE(clock_.Now() - before, kPeriod30 - 2 * kStep);
  gFake.sync = 2;
  FrameTimingStart();
  EXPECT_EQ(gSceneFrameRate, 60u);
  EXPECT_EQ(FramePeriodMicros(), 16666);
}

TEST_F(FrameTimingTest, FrontEndPacingByteMeansNoWaitAndEveryFrame) {
  gFake.pacing = true;
  gFake.sync = 4;
  FrameTimingStart();  // the world start does not heed the byte
  EXPECT_EQ(FrameSyncMode(), 4);
  ApplyFrameRateSettings();
  EXPECT_EQ(FrameSyncMode(), 3);
  EXPECT_EQ(Frames(".L.L"), "1111");
  gFake.network = true;
  SetFrameRateMode(4);
  EXPECT_EQ(FrameSyncMode(), 1);
}

TEST_F(FrameTimingTest, CatchUpSwitchesRenderPassesAndModes) {
  gFake.sync = 2;
  FrameTimingStart();
  SetCatchUpMode(true);
  EXPECT_EQ(FrameSyncMode(), 2);
  SetCatchUpMode(false);
  EXPECT_EQ(FrameSyncMode(), 3);
  EXPECT_EQ(gFrameRate, 30u);
  gFake.network = true;
  SetCatchUpMode(false);
  EXPECT_EQ(FrameSyncMode(), 1);
  const std::vector<std::pair<int, bool>> expected = {
      {1, false}, {0, false}, {1, true}, {0, true}, {1, true}, {0, true}};
  EXPECT_EQ(gFake.passes, expected);
}

TEST_F(FrameTimingTest, TimesPastTwoToThe32MicrosecondsKeepTheSchedule) {
  FrameTimingStart();
  // A scene running towards 71 minutes: the frames across 2^32 microseconds
  // keep their period (32-bit times would wrap and wait for 71 more minutes).
  clock_.Advance((int64_t(1) << 32) - 10 * kPeriod30);
  FrameWait();  // the stall restarts the schedule
  int64_t last = clock_.Now();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(FrameShouldDraw(), 1);
    FrameWait();
    ASSERT_NEAR(double(clock_.Now() - last), double(kPeriod30), double(3 * kStep));
    last = clock_.Now();
  }
  EXPECT_GT(FrameTimer().Micros64(), int64_t(1) << 32);
}

TEST_F(FrameTimingTest, NoWaitModePumpsAndAdvancesButNeverWaits) {
  gFake.sync = 4;
  FrameTimingStart();
  SetFramePacingNoWait(true);
  int64_t before = clock_.Now();
  EXPECT_EQ(Frames("......"), "111111");
  EXPECT_LT(clock_.Now() - before, kPeriod30);
  EXPECT_GE(gFake.pumps, 6);
  // The schedule moved on by whole periods: the frames count as on time.
  clock_.Advance(5 * kPeriod30);
  EXPECT_EQ(FrameShouldDraw(), 1);
  // However late a frame comes, it is drawn by the mode's rules alone, so
  // a run draws the same frames on a slow machine as on a fast one.
  gFake.sync = 1;
  gFake.skip = 0;
  FrameTimingStart();
  EXPECT_EQ(Frames(".L.L"), "1111");
  gFake.sync = 0;
  FrameTimingStart();
  EXPECT_EQ(Frames("L.L.L."), "010101");
}

// What is timed in real time follows the tick in a normal run; in the no-wait
// run mode it follows the frames run through, so a run times it the same
// whatever the machine's speed.
TEST_F(FrameTimingTest, TheFrameClockIsTheTickOrTheFramesRunThrough) {
  gFake.sync = 1;
  FrameTimingStart();
  clock_.SetStepPerRead(0);
  EXPECT_EQ(FrameClockMs(), platform::ClockTickMs());
  clock_.Advance(250000);
  EXPECT_EQ(FrameClockMs(), platform::ClockTickMs());

  SetFramePacingNoWait(true);
  const uint32_t start = FrameClockMs();
  clock_.Advance(10000000);  // the real time it takes does not count
  EXPECT_EQ(FrameClockMs(), start);
  // 30 periods of 33,333 us, within the millisecond the clock is cut to.
  for (int i = 0; i < 30; ++i) FrameWait();
  EXPECT_NEAR(double(FrameClockMs() - start), 1000.0, 1.0);
  for (int i = 0; i < 60; ++i) FrameWait();
  EXPECT_NEAR(double(FrameClockMs() - start), 3000.0, 1.0);
}

TEST(PerfTimer, MeasuresFromRestartIn64Bits) {
  platform::ManualClock clock;
  clock.Set(7);
  platform::ClockInstall(&clock);
  PerfTimer timer;
  clock.Advance((int64_t(1) << 32) + 1500);
  EXPECT_EQ(timer.Micros64(), (int64_t(1) << 32) + 1500);
  EXPECT_EQ(timer.Micros(), 1500u);  // the 32-bit compatibility value
  timer.Restart();
  clock.Advance(2500);
  EXPECT_EQ(timer.Millis(), 3u);  // rounded to the nearest
  platform::ClockInstall(nullptr);
}

}  // namespace
