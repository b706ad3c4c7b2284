// The worlds' set pieces run as processes: the flights follow their key
// loops (converted once per program run), the pole ships' lights blink with
// the segments, the disks hover and spin, and the city's rays orbit and
// flicker with the drawn frames.
#include "race/world_animations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_objects.h"
#include "engine/sprites.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "platform/debug_output.h"
#include "race/race_clock.h"
#include "race/scene/object_slots.h"

namespace {

class WorldAnimationsTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);  // the models are not in this folder
    gRaceSelection.textureSwitch = 0;
    InstallSceneLayer();
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    ClearObjectSlots();
  }
  void TearDown() override {
    ProcessSystemStop();  // the set pieces' world-stop runs forget them
    MobDestroyAll();
    DisplayListFree();
    N3D_ClearSpriteTable();
    N3D_ReleaseAll();
    ClearObjectSlots();
    platform::DebugOutputSetQuiet(false);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) RunProcesses(0);
  }
};

TEST_F(WorldAnimationsTest, FlightsRunTheirKeyLoopsConvertedOnce) {
  ASSERT_NE(ProcessCreate(-1, PoleShipFlight), nullptr);
  ASSERT_NE(ProcessCreate(-1, PoleShipFlightLong), nullptr);
  ASSERT_NE(ProcessCreate(-1, MoonShipFlight), nullptr);
  Frames(1);
  const float (*positions)[3];
  // The pole tables are moved into the track's frame, the moon's used as
  // stored; the long loop closes on its first key.
  ASSERT_EQ(FlightKeys(0, &positions, nullptr), 13);
  EXPECT_FLOAT_EQ(positions[0][0], 80.0f);
  EXPECT_FLOAT_EQ(positions[0][1], -1210.0f);
  EXPECT_FLOAT_EQ(positions[0][2], 260.0f);
  EXPECT_FLOAT_EQ(positions[9][0], 680.0f);
  EXPECT_FLOAT_EQ(positions[9][2], 740.0f);
  ASSERT_EQ(FlightKeys(1, &positions, nullptr), 22);
  EXPECT_FLOAT_EQ(positions[0][0], 107.0f);
  EXPECT_FLOAT_EQ(positions[0][1], -1867.0f);
  EXPECT_FLOAT_EQ(positions[0][2], 131.0f);
  EXPECT_EQ(positions[21][0], positions[0][0]);
  EXPECT_EQ(positions[21][1], positions[0][1]);
  ASSERT_EQ(FlightKeys(2, &positions, nullptr), 17);
  EXPECT_FLOAT_EQ(positions[8][0], -909.3f);
  EXPECT_FLOAT_EQ(positions[8][1], 1770.7f);

  // On its first frame each ship stands on key 0 of its first segment.
  for (int f = 0; f < 3; ++f) {
    const FlightState& s = GetFlightState(f);
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.mob, nullptr);
    FlightKeys(f, &positions, nullptr);
    EXPECT_NEAR(s.mob->position[0], positions[0][0], 1e-3f) << f;
    EXPECT_NEAR(s.mob->position[2], positions[0][2], 1e-3f) << f;
    const float* q = s.mob->orientation;
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4f);
  }
  // The pole ship's lights show in the first half of a segment only.
  const FlightState& pole = GetFlightState(0);
  ASSERT_NE(pole.lights[0], nullptr);
  EXPECT_TRUE(pole.lights[0]->flags & kSpriteVisible);
  EXPECT_EQ(GetFlightState(2).lights[0], nullptr) << "the moon ship has none";
  const int halfSegment = static_cast<int>(std::ceil(0.5f * 2.6f / gFrameTime)) + 1;
  Frames(halfSegment);
  EXPECT_FALSE(pole.lights[0]->flags & kSpriteVisible);
  Frames(halfSegment);
  EXPECT_EQ(pole.segment, 1) << "a segment takes 2.6 s";

  // A second race on the same world keeps the keys converted by the first.
  ProcessSystemStop();
  EXPECT_FALSE(GetFlightState(0).initialised);
  MobDestroyAll();
  ASSERT_TRUE(ProcessSystemStart(0));
  ASSERT_TRUE(MobSystemStart());
  ASSERT_NE(ProcessCreate(-1, PoleShipFlight), nullptr);
  Frames(1);
  FlightKeys(0, &positions, nullptr);
  EXPECT_FLOAT_EQ(positions[0][0], 80.0f);
  EXPECT_NEAR(GetFlightState(0).mob->position[1], -1210.0f, 1e-3f);
}

TEST_F(WorldAnimationsTest, DisksHoverAndSpinAndRaysOrbit) {
  ASSERT_NE(ProcessCreate(-1, PoleSpinningDisks), nullptr);
  ASSERT_NE(ProcessCreate(-1, CityEnergyRays), nullptr);
  gRaceTime = 0.5;
  gDrawnFrameCounter = 3;
  Frames(1);
  // Three disk mobs at their places, raised by the hover and turned 0.2
  // degrees about z.
  int disks = 0;
  float hover = 4.0f * std::sin(0.5f * 1.26f);
  for (Mob* m = GetMobList()->next; m != GetMobList(); m = m->next) {
    ++disks;
    if (disks == 1) {
      EXPECT_FLOAT_EQ(m->position[0], -144.0f);
      EXPECT_FLOAT_EQ(m->position[2], 152.0f + hover);
      EXPECT_NEAR(m->orientation[3], std::sin(0.0034906585f / 2), 1e-6f);
    }
  }
  EXPECT_EQ(disks, 3);
  // Six cylinder sprites, their start orbiting the anchor 15 units out,
  // full red on an odd drawn frame.
  int rays = 0;
  N3D_SPRITE* first = nullptr;
  for (N3D_SPRITE& s : gSprites)
    if ((s.flags & kSpriteInUse) && s.shape == kSpriteCylinder) {
      if (!first) first = &s;
      ++rays;
    }
  ASSERT_EQ(rays, 6);
  EXPECT_FLOAT_EQ(first->position[0], -1249.0f + 15.0f);
  EXPECT_FLOAT_EQ(first->colour[0], 1.0f);
  gDrawnFrameCounter = 4;
  Frames(1);
  EXPECT_FLOAT_EQ(first->colour[0], 0.75f);
  EXPECT_NEAR(first->position[0], -1249.0f + 15.0f * std::cos(0.017453292f), 1e-3f);
  EXPECT_NEAR(first->position[1], 836.0f - 15.0f * std::sin(0.017453292f), 1e-3f);
}

}  // namespace
