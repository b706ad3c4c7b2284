// The de-res, the re-res and the car shadows over the recording device: a
// car whose body is the shadow quad's model (a real mesh in an object slot)
// on a written ground with a slope. The effects move the body through their
// effect slots and back, hide and show the car and fade its shadow; a newer
// look takes over without being undone; a record that ended is never read
// through a mesh again; the shadow lies on the ground under the car, shows
// only near the camera and follows a computer car that takes a player car's
// place.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/triangle_set.h"
#include "engine/vertex_cache.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/ground_grid.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/car_looks.h"
#include "race/car_shadow.h"
#include "race/de_res.h"
#include "race/race_clock.h"
#include "race/race_camera.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/weapons.h"
#include "tests/race/game_display_fixture.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"

namespace {

constexpr int32_t kQuadModel = 12;

class DeResTest : public GameDisplayTest {
 protected:
  void SetUp() override {
    GameDisplayTest::SetUp();
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(Open(""));
    gSceneFrameRate = 30;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    RaceClockReset();
    ForgetWeaponScene();
    // Flat at height 0 for x below 100, a 45-degree ramp rising along +x
    // from x = 200.
    tools::GroundWriter ground(2000, 2000);
    ground.AddRectangle(-900, -900, 100, 900, 0.0f);
    ground.AddTriangle({200, -50, 0}, {260, -50, 60}, {260, 50, 60});
    ground.AddTriangle({200, -50, 0}, {260, 50, 60}, {200, 50, 0});
    ASSERT_TRUE(ground.WriteFile(folder_.path() + "/track.gnd"));
    ASSERT_TRUE(LoadGround((folder_.path() + "/track").c_str()));

    car_.bodyMob = MobCreate(kQuadModel, nullptr, nullptr);
    ASSERT_NE(car_.bodyMob, nullptr);
    InitBoxShape(shape_, 2.0f, 1.0f, 0.6f, 1000.0f);
    InitRigidBody(&car_.body, &shape_);
    RigidBodySetPosition(&car_.body, {10.0f, 0.0f, 0.6f});
    ShadowAttach(&car_);
    ASSERT_NE(car_.companion, nullptr);
    Frames(3);
    ASSERT_NE(GetCarShadowMob(&car_), nullptr);
  }
  void TearDown() override {
    SetPlayerCar(nullptr);
    RaceClockTick();
    ProcessSystemStop();
    MobDestroyAll();
    DisplayListFree();
    FreeGround();
    ResetRigidBodyShape(shape_);
    ForgetWeaponScene();
    gRaceCamera.listener = nullptr;
    platform::DebugOutputSetQuiet(false);
    GameDisplayTest::TearDown();
  }

  void Frame() {
    RaceClockTick();
    RunProcesses(0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // An effect of the car, started as the respawn starts them.
  Process* Start(ProcessFunction f) {
    Process* p = ProcessCreate(kEffectProcessType, f);
    p->data = &car_;
    ProcessSetOrder(p, 1);
    return p;
  }
  // The effect slot and the user data the drawing of the body sees.
  int BodySlot() {
    auto* node = static_cast<N3D_MESHNODE*>(GetSlotEntity(car_.bodyMob->slot));
    return node->component->materials[0] ? node->component->materials[0]->effectSlot : 0;
  }
  uint32_t BodyUserData() { return static_cast<N3D_MESHNODE*>(GetSlotEntity(car_.bodyMob->slot))->userData; }
  static bool Shown(Mob* mob) { return GetObjectSlot(mob->slot)->node->flags & kEntityActive; }
  float ShadowLevel() {
    auto* node = static_cast<N3D_MESHNODE*>(GetSlotEntity(GetCarShadowMob(&car_)->slot));
    return node->component->triangleSet->vertices[0].nx;
  }
  uint32_t BodyOverrideOff() { return GetSlotEntity(car_.bodyMob->slot)->overrideOff; }

  TempFolder folder_;
  RigidBodyShape shape_{};
  CarBase car_;
};

TEST_F(DeResTest, TheDeResDissolvesTheCarAndHidesItAndItsShadow) {
  Process* p = Start(CarDeResStart);
  Frame();
  EXPECT_EQ(GetCarLookProcess(&car_), p);
  EXPECT_EQ(BodySlot(), 6);
  const uint32_t word = BodyUserData();
  ASSERT_NE(word, 0u);
  EXPECT_EQ(ShadowLevel(), 1.0f);
  Frames(10);
  EXPECT_NEAR(ShadowLevel(), 1.0f - 10.0f / 30.0f / 1.2f, 1e-4f);
  // At the switch to slot 7 the car counts as hidden and its shadow goes;
  // depth writes are off from then on.
  Frames(9);
  EXPECT_EQ(BodySlot(), 7);
  EXPECT_EQ(car_.modelHidden, 1);
  EXPECT_FALSE(Shown(GetCarShadowMob(&car_)));
  EXPECT_TRUE(BodyOverrideOff() & 0x2);
  EXPECT_TRUE(Shown(car_.bodyMob));
  // The end hides the Mobs; the mesh names no record any more.
  Frames(20);
  EXPECT_FALSE(Shown(car_.bodyMob));
  EXPECT_EQ(BodyUserData(), 0u);
  EXPECT_EQ(LookRecordOf(word), nullptr);
  EXPECT_EQ(GetCarLookProcess(&car_), nullptr);
  EXPECT_TRUE(BodyOverrideOff() & 0x2) << "the override stays after the effect";
}

TEST_F(DeResTest, TheReResShowsTheCarAndGivesItsNormalLookBack) {
  car_.flags() = kCarLocalPlayer;
  car_.collider = nullptr;
  HideGameObject(car_.bodyMob, true);
  car_.modelHidden = 1;
  Start(CarReResStart);
  Frame();
  EXPECT_TRUE(car_.flags() & kCarReResRunning);
  EXPECT_EQ(BodySlot(), 7);
  EXPECT_TRUE(Shown(car_.bodyMob));
  EXPECT_EQ(car_.modelHidden, 0);
  EXPECT_NEAR(ShadowLevel(), 0.0f, 1e-6f);
  Frames(25);
  EXPECT_EQ(BodySlot(), 6);
  EXPECT_EQ(GetSlotEntity(car_.bodyMob->slot)->overrideOn & 0x2, 0x2u);
  Frames(14);
  EXPECT_FALSE(car_.flags() & kCarReResRunning);
  EXPECT_EQ(BodySlot(), car_.normalBodySlot);
  EXPECT_EQ(BodyUserData(), 0u);
  EXPECT_EQ(GetCarLookProcess(&car_), nullptr);
  EXPECT_GT(ShadowLevel(), 0.9f);
}

TEST_F(DeResTest, ANewerLookTakesOverAndAnEndedRecordIsNeverReadAgain) {
  // A shield starts during the re-res: the re-res end leaves the shield's
  // look alone but still ends the re-res flag.
  car_.activePowerUp = POWERUP_SHIELD;
  Start(CarReResStart);
  Frame();
  const uint32_t reResWord = BodyUserData();
  Process* shield = Start(ShieldStart);
  Frame();
  EXPECT_EQ(GetCarLookProcess(&car_), shield);
  EXPECT_EQ(BodySlot(), 3);
  const uint32_t shieldWord = BodyUserData();
  Frames(40);
  EXPECT_FALSE(car_.flags() & kCarReResRunning);
  EXPECT_EQ(GetCarLookProcess(&car_), shield);
  EXPECT_EQ(BodySlot(), 3);
  EXPECT_EQ(BodyUserData(), shieldWord);
  // A mesh still naming the ended re-res draws as naming nothing: black,
  // whatever memory the record was in.
  EXPECT_EQ(LookRecordOf(reResWord), nullptr);
  gCurrentNodeUserData = reResWord;
  N3D_VERTEX v{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f};
  N3D_CACHEVERTEX entry{};
  entry.r = entry.g = entry.b = 1.0f;
  DeResTexGen(&entry, &v);
  EXPECT_EQ(entry.r, 0.0f);
  EXPECT_EQ(entry.g, 0.0f);
  gCurrentNodeUserData = 0;
  car_.activePowerUp = POWERUP_NONE;
}

TEST_F(DeResTest, TheBandSweepsAlongTheCarWithAJitterPerVertexIndex) {
  Start(CarDeResStart);
  Frames(10);
  gCurrentNodeUserData = BodyUserData();
  ASSERT_NE(LookRecordOf(gCurrentNodeUserData), nullptr);
  // Early in the first stage the band has not reached the rear: the front
  // (+x) is lit, the rear black; each vertex takes its jitter by its index,
  // the same for the same mesh anywhere in memory.
  std::vector<N3D_VERTEX> a(40), b;
  for (size_t i = 0; i < a.size(); ++i) a[i] = N3D_VERTEX{i % 2 ? 3.0f : -3.0f, 0, 0, 0, 0, 1, 0, 0};
  b = a;
  auto gen = [](const std::vector<N3D_VERTEX>& mesh, size_t i) {
    N3D_CACHEVERTEX e{};
    gSourceVertices = mesh.data();
    DeResTexGen(&e, &mesh[i]);
    return e;
  };
  for (size_t i : {0u, 3u, 6u}) {
    const N3D_CACHEVERTEX x = gen(a, i), y = gen(b, i), z = gen(a, i + 32);
    EXPECT_EQ(x.u, y.u) << i;
    EXPECT_EQ(x.v, y.v) << i;
    EXPECT_EQ(x.r, y.r) << i;
    EXPECT_EQ(x.u, z.u) << i;
    EXPECT_EQ(x.v, z.v) << i;
  }
  const N3D_CACHEVERTEX front = gen(a, 1), rear = gen(a, 0);
  EXPECT_GT(front.r, rear.r);
  EXPECT_EQ(rear.r, 0.0f);
  gSourceVertices = nullptr;
  gCurrentNodeUserData = 0;
}

TEST_F(DeResTest, TheRespawnGlowLastsWhileTheRespawnCounterIsAtLeast60) {
  Car& player = gCars[0];
  player = gCarTemplate;
  player.bodyMob = car_.bodyMob;
  player.process = ProcessCreate(1, [](Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); });
  player.alignmentCounter = 62;
  Process* glow = ProcessCreate(12, RespawnGlowStart);
  glow->data = &player;
  ProcessSetOrder(glow, 1);
  Frame();
  EXPECT_EQ(GetCarLookProcess(&player), glow);
  EXPECT_EQ(BodySlot(), 5);  // the antimatter's slot
  player.alignmentCounter = 60;
  Frames(5);
  EXPECT_EQ(BodySlot(), 5);
  // Below 60 it fades for half a second and gives the normal look back.
  player.alignmentCounter = 59;
  Frames(10);
  EXPECT_EQ(GetCarLookProcess(&player), glow);
  Frames(7);
  EXPECT_EQ(GetCarLookProcess(&player), nullptr);
  EXPECT_EQ(BodySlot(), 0);
  EXPECT_EQ(BodyUserData(), 0u);
  player = gCarTemplate;
}

TEST_F(DeResTest, TheShadowLiesOnTheGroundUnderTheCarTurnedAndTilted) {
  const struct {
    Vec3 at;
    float heading;  // degrees
    Vec3 normal;    // of the ground there (on flat ground the quad turns with the car)
  } cases[] = {
      {{10.0f, 0.0f, 0.6f}, 0.0f, {0.0f, 0.0f, 1.0f}},
      {{-40.0f, 20.0f, 3.0f}, 90.0f, {0.0f, 0.0f, 1.0f}},
      {{230.0f, 0.0f, 31.0f}, 30.0f, {-0.70710678f, 0.0f, 0.70710678f}},
  };
  for (const auto& c : cases) {
    Quat q;
    QuatRotationZ(q, -c.heading * 0.017453292f);
    RigidBodySetOrientation(&car_.body, q);
    RigidBodySetPosition(&car_.body, c.at);
    Frame();
    const Mob* shadow = GetCarShadowMob(&car_);
    const float ground = GroundHeightAt(c.at);
    EXPECT_NEAR(shadow->position[0], c.at.x, 1e-4f);
    EXPECT_NEAR(shadow->position[1], c.at.y, 1e-4f);
    EXPECT_NEAR(shadow->position[2], ground + 0.35f, 1e-3f);
    // The quad's up axis is the ground's normal; its forward axis lies
    // under the car's.
    const Quat o{shadow->orientation[0], shadow->orientation[1], shadow->orientation[2], shadow->orientation[3]};
    Mat3 m;
    QuatToMatrix3(m, o);
    EXPECT_NEAR(m[6], c.normal.x, 1e-3f) << c.heading;
    EXPECT_NEAR(m[7], c.normal.y, 1e-3f) << c.heading;
    EXPECT_NEAR(m[8], c.normal.z, 1e-3f) << c.heading;
    if (c.normal.z == 1.0f) {
      EXPECT_NEAR(std::atan2(m[1], m[0]) / 0.017453292f, c.heading, 0.05f);
    }
  }
}

TEST_F(DeResTest, AnotherCarsShadowShowsOnlyNearTheCamera) {
  CarBase viewed;
  SetPlayerCar(&viewed);
  // Without the camera's listener no shadow of another car shows.
  Frame();
  EXPECT_FALSE(Shown(GetCarShadowMob(&car_)));
  gRaceCamera.listener = MobCreate(-1, nullptr, nullptr);
  Mob* listener = GetCameraListener();
  ASSERT_NE(listener, nullptr);
  listener->position[0] = 10.0f;
  const struct {
    float listenerY;
    bool hidden;
    bool shown;
  } cases[] = {{50.0f, false, true}, {99.9f, false, true}, {100.1f, false, false}, {20.0f, true, false}};
  for (const auto& c : cases) {
    listener->position[1] = c.listenerY;
    car_.modelHidden = c.hidden;
    HideGameObject(GetCarShadowMob(&car_), true);
    Frame();
    EXPECT_EQ(Shown(GetCarShadowMob(&car_)), c.shown) << c.listenerY;
  }
  // The viewed car's shadow is the camera's to show or hide.
  SetPlayerCar(&car_);
  listener->position[1] = 500.0f;
  HideGameObject(GetCarShadowMob(&car_), false);
  Frame();
  EXPECT_TRUE(Shown(GetCarShadowMob(&car_)));
}

TEST_F(DeResTest, TheShadowFollowsTheRecordThatTakesTheCarsPlaceAndGoesWithIt) {
  CarBase record = car_;  // the hand-over copies the shared fields
  ShadowHandOver(&record, &car_);
  EXPECT_EQ(car_.companion, nullptr);
  RigidBodySetPosition(&record.body, {-60.0f, 5.0f, 1.0f});
  Frame();
  Mob* shadow = GetCarShadowMob(&record);
  ASSERT_NE(shadow, nullptr);
  EXPECT_NEAR(shadow->position[0], -60.0f, 1e-4f);
  const int live = MobLiveCount();
  RemoveCarShadow(&record);
  EXPECT_EQ(record.companion, nullptr);
  EXPECT_EQ(MobLiveCount(), live - 1);
  Frame();
}

}  // namespace
