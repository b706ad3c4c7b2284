/*
 * Checks the cabinet's lamp output byte by byte. A recording parallel port takes the place of a
 * real one, so tests compare the exact list of writes, while GetLampByte gives the latch, which
 * can change without a write. Pulses, flashes and the airborne count advance by explicit calls, so
 * no clock is involved. The lamp state is global, and SetUp puts it into a known state before each
 * test.
 */
#include "frontend/arcade/lamps.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedata/race_selection.h"
#include "platform/ports.h"
#include "race/race_scene.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LampsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ParallelPortInstall(&port_);
    gCredits = 0;
    gFreePlay = 0;
    gDemoRace = 0;
    gLampEffectsOff = 0;
    gAirborneCount = 0;
    ResetLamps();
    // The reset itself writes to the port, so the record is emptied for tests to see their own
    // writes alone.
    port_.Clear();
  }
  void TearDown() override {
    gDemoRace = 0;
    // port_ dies with the fixture, so the lamp code must not keep a pointer to it.
    platform::ParallelPortInstall(nullptr);
  }
  // Bit 5 after each of n updates.
  std::vector<int> FlashBits(int n) {
    std::vector<int> bits;
    for (int i = 0; i < n; ++i) {
      UpdateLamps();
      bits.push_back((GetLampByte() & 0x20) != 0);
    }
    return bits;
  }

  platform::RecordingParallelPort port_;
};

TEST_F(LampsTest, ResetLightsStartOnlyWithACreditOrFreePlayAndAlwaysWritesLast) {
  struct Case {
    int32_t credits;
    uint8_t freePlay;
    uint8_t demo;
    Bytes writes;
  } cases[] = {
      {0, 0, 0, {0x00, 0x00}},
      {2, 0, 0, {0x00, 0x01, 0x01}},
      {0, 1, 0, {0x00, 0x01, 0x01}},
      {1, 0, 1, {0x01}},  // the demo race: only the closing write
  };
  for (const Case& c : cases) {
    // Old bits, a pulse and a flash are left on first: the expected bytes then prove that the
    // reset drops 0x3e, even in the demo, where no 0x00 is written.
    LampsOn(0x3e);
    gPulseCount = 1;
    gFlashActive = 1;
    gCredits = c.credits;
    gFreePlay = c.freePlay;
    gDemoRace = c.demo;
    port_.Clear();
    ResetLamps();
    EXPECT_EQ(port_.Writes(), c.writes) << c.credits << " " << int(c.freePlay) << " " << int(c.demo);
    EXPECT_EQ(gPulseCount, 0);
    EXPECT_EQ(gFlashActive, 0);
    gDemoRace = 0;
  }
}

TEST_F(LampsTest, SteeringBitsChangeTheLatchButNotThePortDuringTheDemo) {
  LampsOn(0x04);
  LampsOn(0x08);
  LampsOff(0x04);
  EXPECT_EQ(port_.Writes(), (Bytes{0x04, 0x0c, 0x08}));
  port_.Clear();
  gDemoRace = 1;
  LampsOn(0x01);
  EXPECT_EQ(GetLampByte(), 0x09);
  EXPECT_TRUE(port_.Writes().empty());
  gCredits = 1;
  ResetLamps();
  EXPECT_EQ(port_.Writes(), (Bytes{0x01}));
}

TEST_F(LampsTest, HitPulseLastsOneUpdateAndIsIgnoredDuringTheHold) {
  LampsOn(0x01);
  PulseLamp();
  UpdateLamps();
  UpdateLamps();
  // The pulse adds 0x10 to the steady 0x01; the two updates account for the last three writes, all
  // without it.
  EXPECT_EQ(port_.Writes(), (Bytes{0x01, 0x11, 0x01, 0x01, 0x01}));
  port_.Clear();
  gLampEffectsOff = 1;
  PulseLamp();
  FlashLamp(1);
  UpdateLamps();
  EXPECT_TRUE(port_.Writes().empty());
  EXPECT_EQ(gFlashActive, 0);
}

TEST_F(LampsTest, FlashPatternsAreOneOnOffCycle) {
  gRaceSelection.lampPulse[0][0] = 4;
  gRaceSelection.lampPulse[0][1] = 4;
  EXPECT_EQ(FlashLamp(-1), 0);  // clamped to pattern 1: 4 on, 4 off
  EXPECT_EQ(FlashBits(10), (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(gFlashActive, 0);
  EXPECT_EQ(FlashLamp(3), 2);  // 2 on, 4 off
  EXPECT_EQ(FlashBits(8), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FlashLamp(7), 3);  // pattern 4 never lights
  EXPECT_EQ(FlashBits(2), (std::vector<int>{0, 0}));
  EXPECT_EQ(gFlashActive, 0);
  // "Textures.txt" may give any lengths: the longest light, and do not
  // overflow, the cycle.
  gRaceSelection.lampPulse[1][0] = INT32_MAX;
  // On plus off is beyond 32 bits here; a sum that wrapped would end the flash early.
  gRaceSelection.lampPulse[1][1] = INT32_MAX;
  EXPECT_EQ(FlashLamp(2), 1);
  EXPECT_EQ(FlashBits(3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(gFlashActive, 1);
  FlashLamp(0);
  // The table is global and outlives this test, so the huge lengths must not stay in it.
  gRaceSelection.lampPulse[1][0] = gRaceSelection.lampPulse[1][1] = 2;
}

TEST_F(LampsTest, FlashRequestedDuringAnotherKeepsItsCountAndZeroStopsIt) {
  FlashLamp(3);  // 2 on, 4 off
  FlashBits(3);
  FlashLamp(1);  // 4 on, 4 off, count goes on from 3
  // Count 3 is still inside the 4 lit updates, so one more is lit, then 4 dark ones end the cycle.
  EXPECT_EQ(FlashBits(6), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  FlashLamp(1);
  FlashBits(2);
  FlashLamp(0);
  EXPECT_EQ(FlashBits(1), (std::vector<int>{0}));
  EXPECT_EQ(gFlashActive, 0);
}

TEST_F(LampsTest, AirborneLampLightsOnTheNinthUpdateInTheAir) {
  for (int i = 0; i < 8; ++i) AirborneLampTick();
  EXPECT_TRUE(port_.Writes().empty());
  AirborneLampTick();
  EXPECT_EQ(port_.Writes(), (Bytes{0x02}));
  AirborneLampReset();
  EXPECT_EQ(port_.Writes(), (Bytes{0x02, 0x00}));
  // Eight more ticks stay dark because the reset also restarted the count; otherwise the first
  // would light the lamp.
  for (int i = 0; i < 8; ++i) AirborneLampTick();
  EXPECT_EQ(GetLampByte(), 0x00);
}

}  // namespace
