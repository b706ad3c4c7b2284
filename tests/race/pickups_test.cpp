// Pick-ups, nitro and repair on two player cars standing on a written flat
// ground: car 1 at the origin facing +x, car 2 30 ahead. A pod at a car's
// place gives it its kind once, vanishes and comes back after five seconds;
// the give rules; the pod mesh's animation and its refusal of a model it
// cannot animate; nitro's push and repair's energy; the same pick-ups give
// the same race bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/car_sparkles.h"
#include "race/cluster_bomb.h"
#include "race/nitro_repair.h"
#include "race/pickups.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/race_test_hook.h"
#include "race/screen_effects.h"
#include "race/weapon_parts.h"
#include "race/weapons.h"
#include "tests/race/test_car.h"
#include "tests/race/two_car_race.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"

namespace {


constexpr uint32_t kPowerUpButton = 0x800;
constexpr int32_t kPodModel = 10;

// A 36-corner cube as the pod model has it: every triangle its own corners.
struct PodMesh {
  std::vector<N3D_VERTEX> vertices;
  std::vector<N3D_TRIANGLE> triangles;
  std::vector<N3D_FACEPLANE> planes;
  N3D_TRIANGLESET set{};

  explicit PodMesh(int triangleCount) {
    for (int t = 0; t < triangleCount; ++t) {
      N3D_TRIANGLE tri{};
      for (int k = 0; k < 3; ++k) {
        const int corner = (t * 3 + k) % 8;
        vertices.push_back({(corner & 1) ? 0.6f : -0.6f, (corner & 2) ? 0.6f : -0.6f, (corner & 4) ? 0.6f : -0.6f,
                            0, 0, 1, 0, 0});
        tri.v[k] = static_cast<uint16_t>(t * 3 + k);
      }
      triangles.push_back(tri);
    }
    planes.resize(triangles.size());
    vertices.push_back({});
    set.vertices = vertices.data();
    set.triangles = triangles.data();
    set.facePlanes = planes.data();
    set.vertexCount = static_cast<uint16_t>(triangleCount * 3);
    set.triangleCount = static_cast<uint16_t>(triangleCount);
  }
};

class PickupsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  void Start() {
    platform::DebugOutputSetQuiet(true);
    gGameDb.Reset();
    gRaceSelection.networkGame = 0;
    gRaceSelection.gameMode = kGameModeSingle;
    gRaceSelection.playerScore = 0;
    gRaceSelection.raceWords[2] = 2000;
    gGameDb.settings.pickups = 1;
    gSceneFrameRate = 30;
    gDemoRace = 0;
    SetRandSeed(0);
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    InitCollisions();
    ResetPlayerControls();
    RaceClockReset();
    N3D_ClearSpriteTable();
    ResetScreenFlash();
    ClearClusterBombs();
    ForgetWeaponScene();
    CarServices services;
    AddWeaponCarServices(&services);
    AddPickupCarServices(&services);
    SetCarServices(services);

    ASSERT_TRUE(test_car::LoadFlatGround(folder_.path()));

    CarRecord& record = gGameDb.cars[0];
    ASSERT_TRUE(test_car::SetUpRecord(record, folder_.path()));
    CarHandling& h = record.handling;
    const float rear[3] = {-2.5f, 0.0f, 0.5f};
    std::memcpy(h.weaponRearMount, rear, sizeof rear);
    record.strength = 100;  // a maximum energy of 300
    record.rating108 = 100;
    record.bodyModel = record.wheelModels[0] = record.wheelModels[1] = record.wheelModels[2] =
        record.wheelModels[3] = static_cast<uint32_t>(-1);

    test_car::PlaceTwoPlayersOnTheGrid();
    // The running order starts empty, as the race task's start leaves it.
    Process* task = ProcessCreate(-1, [](Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); });
    ASSERT_NE(task, nullptr);
    RaceTaskStart(task);
    ProcessKill(task);
    gRacePhase = kRacePhaseGreen;
    ASSERT_NE(ProcessCreate(0, [](Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }), nullptr);
    ASSERT_NE(ProcessCreate(1, CarProcessEntry), nullptr);
    ASSERT_NE(ProcessCreate(2, CarProcessEntry), nullptr);
    Frames(30);
    ASSERT_EQ(GetRunningOrderCount(), 2);
  }
  void Stop() { test_car::StopTwoCarRace(); }
  void Frame(uint32_t commands = 0) { test_car::RaceFrame(commands); }
  void Frames(int n, uint32_t commands = 0) {
    for (int i = 0; i < n; ++i) Frame(commands);
  }
  // The track's pick-up places, then the spawner's ten frames' wait and its
  // start of the manager and the pods.
  void Spawn(const std::vector<std::pair<Vec3, uint32_t>>& places) {
    TrackInfo& info = gGameDb.tracks[0].info;
    info.pickupCount = static_cast<uint32_t>(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      std::memcpy(info.pickups[i].position, &places[i].first.x, 3 * sizeof(float));
      info.pickups[i].type = places[i].second;
    }
    ASSERT_NE(ProcessCreate(kPickupSpawnerType, PickupSpawner), nullptr);
    Frames(12);
  }
  // A pod process of the kind at the place, made as the spawner makes one.
  Process* Pod(const Vec3& place, int32_t type) {
    Process* p = ProcessCreate(kPickupProcessType, PickupStart);
    auto* u = new (ProcessAlloc(p, sizeof(Pickup))) Pickup();
    u->type = type;
    u->place = place;
    u->respawnDelay = 5;
    p->data = u;
    return p;
  }
  static int PodMobs() {
    int n = 0;
    for (Mob* m = GetMobList()->next; m != GetMobList(); m = m->next) n += m->model == kPodModel;
    return n;
  }
  Car& first() { return gCars[0]; }
  Car& second() { return gCars[1]; }

  TempFolder folder_;
};

TEST(PickupAnimation, TheSquashCycleAndThePulseFollowTheirCurves) {
  const struct {
    float cycle, squash;
  } cases[] = {{0.0f, 1.0f}, {0.99f, 1.0f}, {1.5f, 0.0f}, {2.0f, -1.0f}, {2.9f, -1.0f}, {3.5f, 0.0f}, {3.99f, 0.98f}};
  for (const auto& c : cases) EXPECT_NEAR(PickupSquash(c.cycle), c.squash, 1e-5f) << c.cycle;
  EXPECT_FLOAT_EQ(PickupPulseAt(0.0f), 1.0f);
  EXPECT_NEAR(PickupPulseAt(0.3f), 0.25f, 1e-5f);
  EXPECT_NEAR(PickupPulseAt(0.6f), 1.0f, 1e-5f);
}

TEST(PickupAnimation, AMysteryPodNeverGivesTheKindsItMustNot) {
  for (uint32_t r = 0; r < 64; ++r) {
    const int32_t k = PickupMysteryKind(r, false), n = PickupMysteryKind(r, true);
    EXPECT_GE(k, 2);
    EXPECT_LE(k, 9);
    EXPECT_NE(n, POWERUP_ANTIMATTER);
    EXPECT_EQ(n, k == POWERUP_ANTIMATTER ? POWERUP_REPAIR : k);
  }
  EXPECT_EQ(PickupIconSlot(POWERUP_MYSTERY), 29);
  EXPECT_EQ(PickupIconSlot(POWERUP_NITRO), 39);
  for (int32_t bad : {0, 12, -1, 1000}) EXPECT_EQ(PickupIconSlot(bad), 11) << bad;
}

TEST(PickupAnimation, TheMeshOfThePodMustFitItsCornerTable) {
  PodMesh fits(12), tooBig(13), empty(0);
  const char* reason = nullptr;
  EXPECT_TRUE(PickupMeshFits(&fits.set, &reason));
  EXPECT_FALSE(PickupMeshFits(&tooBig.set, &reason));
  EXPECT_STREQ(reason, "has more than 36 vertices");
  EXPECT_FALSE(PickupMeshFits(&empty.set, &reason));
  EXPECT_FALSE(PickupMeshFits(nullptr, &reason));
  fits.triangles[4].v[1] = 36;  // a corner past the vertices
  EXPECT_FALSE(PickupMeshFits(&fits.set, &reason));
}

TEST(PickupAnimation, CornersSquashByTheirIndexAndFacesTakeTheirFlatLight) {
  PodMesh pod(12);
  float offsets[kPickupMaxVertices * 3] = {};
  PickupCornerOffsets(pod.set, offsets);
  for (int i = 0; i < 36; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(std::fabs(offsets[3 * i + a]), 0.75f);
  const Quat identity{1.0f, 0.0f, 0.0f, 0.0f};
  // Unsquashed every corner sits on its offset; fully squashed the first
  // corner of each three draws in to 0.4 and the others swell to 1.2.
  for (float e : {1.0f, -1.0f}) {
    PickupAnimateMesh(&pod.set, offsets, identity, e);
    for (int i = 0; i < 36; ++i) {
      const float scale = e == 1.0f ? 1.0f : (i % 3 == 0 ? 0.4f : 1.2f);
      EXPECT_NEAR(pod.vertices[i].x, offsets[3 * i] * scale, 1e-5f) << i;
      EXPECT_NEAR(pod.vertices[i].z, offsets[3 * i + 2] * scale, 1e-5f) << i;
    }
  }
  for (int t = 0; t < 12; ++t) {
    const N3D_FACEPLANE& n = pod.planes[t];
    const float light = std::fmin(std::fmax((n.nx + n.ny + n.nz) * 0.577f * 0.7f + 0.3f, 0.3f), 1.0f);
    const N3D_VERTEX& v = pod.vertices[3 * t + 2];
    EXPECT_EQ(v.nx, light) << t;
    EXPECT_GE(v.nx, 0.3f);
    EXPECT_LE(v.nx, 1.0f);
  }
}

TEST(NitroTable, TopSpeedsAndFlameStagesByTheTables) {
  const struct {
    uint32_t model;
    float speed;
  } cases[] = {{21, 122.22222f}, {51, 126.0f}, {57, 137.5f}, {30, 137.5f}, {0, 0.0f}, {24, 0.0f}, {0xFFFFFFFFu, 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(NitroTopSpeed(c.model), c.speed) << c.model;
  int shown[6] = {};
  for (int n = 0; n < 6; ++n)
    for (int i = 0; i < 6; ++i) shown[n] += NitroFlameShown(n, i);
  EXPECT_EQ(std::vector<int>(shown, shown + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(NitroFlameShown(6, 0));
  EXPECT_FALSE(NitroFlameShown(0, -1));
}

TEST(CarSparkles, ARandomTriangleStaysInsideAnyMesh) {
  EXPECT_EQ(RandomTriangleIndex(777, 0), 0u);
  EXPECT_EQ(RandomTriangleIndex(777, 10), 7u);
  // No mesh, or one without triangles: a sparkle past its life hides.
  N3D_ClearSpriteTable();
  CarSparkle s[kCarSparkleCount] = {};
  StartCarSparkles(s);
  RigidBody body{};
  PodMesh empty(0);
  gFrameTime = 1.0f / 30.0f;
  for (int f = 0; f < 20; ++f)
    for (CarSparkle& one : s) StepCarSparkle(one, body, f % 2 ? &empty.set : nullptr, true);
  for (CarSparkle& one : s) {
    EXPECT_FALSE(one.sprite->flags & kSpriteVisible);
    DropSprite(one.sprite);
  }
}

TEST_F(PickupsTest, APodGivesItsKindToTheCarAndComesBackAfterFiveSeconds) {
  Spawn({{first().body.centre, POWERUP_TORPEDO}, {{0.0f, 300.0f, 0.0f}, 12}, {{0.0f, 400.0f, 0.0f}, 0}});
  // The places of types outside 1..11 are left out.
  EXPECT_EQ(PodMobs(), 1);
  Frames(3);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_TORPEDO);  // held for the button: the HUD shows it
  EXPECT_EQ(gRaceSelection.playerScore, 1);
  EXPECT_EQ(second().pendingPowerUp, POWERUP_NONE);

  // Used on the button: the torpedo hits the car ahead.
  const float before = second().energy;
  Frame(kPowerUpButton);
  Frame();
  EXPECT_EQ(first().pendingPowerUp, POWERUP_NONE);
  Frames(60);
  EXPECT_LT(second().energy, before);

  // The car still stands in the pod's place: the pod stays gone for five
  // seconds, then gives again.
  Frames(5 * 30 - 66);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_NONE);
  Frames(20);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_TORPEDO);
  EXPECT_EQ(gRaceSelection.playerScore, 2);
}

TEST_F(PickupsTest, TheGiveRulesRefuseWhatTheCarCannotTake) {
  Process* pod = Pod({0.0f, 500.0f, 0.0f}, POWERUP_NITRO);
  Frame();
  // The race is over.
  gRacePhase = kRacePhaseFinished;
  EXPECT_EQ(PickupGive(pod, first().process), 0);
  gRacePhase = kRacePhaseGreen;
  // A power-up already held.
  first().pendingPowerUp = POWERUP_SHIELD;
  EXPECT_EQ(PickupGive(pod, first().process), 0);
  first().pendingPowerUp = POWERUP_NONE;
  EXPECT_EQ(PickupGive(pod, first().process), POWERUP_NITRO);
  EXPECT_EQ(gRaceSelection.playerScore, 1);
  // A computer car: one nitro a lap, and no score for this machine's player.
  const uint32_t human = second().flags() & kCarHuman;
  second().flags() &= ~kCarHuman;
  EXPECT_EQ(PickupGive(pod, second().process), POWERUP_NITRO);
  second().pendingPowerUp = POWERUP_NONE;
  EXPECT_EQ(PickupGive(pod, second().process), 0);
  second().pickupLatch = 0;  // the lap line
  EXPECT_EQ(PickupGive(pod, second().process), POWERUP_NITRO);
  EXPECT_EQ(gRaceSelection.playerScore, 1);
  second().flags() |= human;
  // A mystery pod answers 1 and gives a kind 2..9; no car, no pick-up.
  static_cast<Pickup*>(pod->data)->type = POWERUP_MYSTERY;
  second().pendingPowerUp = POWERUP_NONE;
  EXPECT_EQ(PickupGive(pod, second().process), POWERUP_MYSTERY);
  EXPECT_GE(second().pendingPowerUp, 2);
  EXPECT_LE(second().pendingPowerUp, 9);
  EXPECT_EQ(PickupGive(pod, nullptr), 0);
  EXPECT_EQ(PickupGive(nullptr, first().process), 0);
}

// The input scripts' test hook gives this machine's player's car the kind
// by the pods' rules; a kind no pod has, or another hook name, gives nothing.
TEST_F(PickupsTest, TheTestHookGivesThePlayersCarAKindAsAPodWould) {
  for (const int64_t kind : {int64_t{0}, int64_t{-1}, int64_t{12}, int64_t{1} << 33}) {
    RaceTestHook("powerup", kind);
    EXPECT_EQ(first().pendingPowerUp, POWERUP_NONE) << kind;
  }
  RaceTestHook("shield", POWERUP_SHIELD);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_NONE);
  EXPECT_EQ(PickupGiveKind(POWERUP_NITRO + 1, first().process), 0);

  RaceTestHook("powerup", POWERUP_SEEKER_MISSILE);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_SEEKER_MISSILE);
  EXPECT_EQ(second().pendingPowerUp, POWERUP_NONE);
  RaceTestHook("powerup", POWERUP_SHIELD);  // one held already
  EXPECT_EQ(first().pendingPowerUp, POWERUP_SEEKER_MISSILE);
  first().pendingPowerUp = POWERUP_NONE;
  gRacePhase = kRacePhaseFinished;
  RaceTestHook("powerup", POWERUP_SHIELD);
  EXPECT_EQ(first().pendingPowerUp, POWERUP_NONE);
}

TEST_F(PickupsTest, NitroPushesTheCarTowardsItsTopSpeedAndEnds) {
  gGameDb.cars[0].bodyModel = 21;
  RigidBodySetPosition(&second().body, {0.0f, 200.0f, 0.0f});  // out of the way
  const int sprites = N3D_SpritesInUse();
  const float energy = first().energy;
  first().pendingPowerUp = POWERUP_NITRO;
  Frame(kPowerUpButton);
  EXPECT_EQ(first().activePowerUp, POWERUP_NITRO);
  Frames(29);
  const Vec3 forward = BodyAxis(first().body, 0);
  const float pushed = Vec3Dot(first().body.velocity, forward);
  EXPECT_GT(pushed, 60.0f);
  EXPECT_LE(pushed, 122.3f);
  EXPECT_EQ(first().energy, energy);  // the nitro is no hit
  // The push goes on while the flame fades, then the effect ends.
  Frames(40);
  EXPECT_EQ(first().activePowerUp, POWERUP_NONE);
  EXPECT_EQ(N3D_SpritesInUse(), sprites);

  // A car faster than its nitro top speed is slowed towards it.
  gGameDb.cars[0].bodyModel = 0;
  RigidBodySetVelocity(&first().body, Vec3Scale(BodyAxis(first().body, 0), 50.0f));
  first().pendingPowerUp = POWERUP_NITRO;
  Frame(kPowerUpButton);
  Frames(3);
  EXPECT_LT(Vec3Dot(first().body.velocity, BodyAxis(first().body, 0)), 45.0f);
  Frames(70);
}

// Nitro hits its own car with no damage: on a player's car below its
// low-energy mark that hit flashes the warning lamp, as every hit does there.
TEST_F(PickupsTest, NitroOnALowEnergyPlayersCarFlashesTheWarningLamp) {
  static std::vector<int32_t> flashes;
  flashes.clear();
  CarServices services = GetCarServices();
  services.flashLamp = [](int32_t pattern) { flashes.push_back(pattern); };
  SetCarServices(services);
  RigidBodySetPosition(&second().body, {0.0f, 200.0f, 0.0f});  // out of the way
  first().energy = 30.0f;  // the mark is a quarter of 300
  first().pendingPowerUp = POWERUP_NITRO;
  Frame(kPowerUpButton);
  Frames(3);
  EXPECT_EQ(std::count(flashes.begin(), flashes.end(), 3), 1);
  EXPECT_EQ(first().energy, 30.0f);
  Frames(70);
}

TEST_F(PickupsTest, RepairRestoresHalfTheMaximumOverTwoSecondsAndNeverMore) {
  const struct {
    float from;      // of the maximum, 300
    float after04;   // after 0.4 s
    float after20;   // after 2.0 s
  } cases[] = {{0.1f, 0.2f, 0.6f}, {0.9f, 1.0f, 1.0f}};
  const int sprites = N3D_SpritesInUse();
  for (const auto& c : cases) {
    first().energy = 300.0f * c.from;
    first().pendingPowerUp = POWERUP_REPAIR;  // used the frame it is taken
    Frames(12);
    EXPECT_NEAR(first().energy, 300.0f * c.after04, 2.6f) << c.from;
    Frames(48);
    EXPECT_NEAR(first().energy, 300.0f * c.after20, 2.6f) << c.from;
    EXPECT_LE(first().energy, 300.0f);
    EXPECT_GT(N3D_SpritesInUse(), sprites) << "sparkles run to the end";
    Frames(3);
    EXPECT_EQ(N3D_SpritesInUse(), sprites) << c.from;
  }
}

TEST_F(PickupsTest, AWorldStopEndsPodsAndEffectsCleanly) {
  const int sprites = N3D_SpritesInUse();
  Spawn({{{0.0f, 300.0f, 0.0f}, POWERUP_SHIELD}, {{0.0f, 320.0f, 0.0f}, POWERUP_MYSTERY}});
  first().pendingPowerUp = POWERUP_NITRO;
  Frame(kPowerUpButton);
  first().pendingPowerUp = POWERUP_REPAIR;
  Frame();
  EXPECT_EQ(PodMobs(), 2);
  const int colliders = LiveColliderCount();
  ProcessNotifyStop();
  RunProcesses(0);
  EXPECT_EQ(PodMobs(), 0);
  EXPECT_LE(LiveColliderCount(), colliders - 2);
  EXPECT_EQ(N3D_SpritesInUse(), sprites);
}

TEST_F(PickupsTest, TheSamePickupsGiveTheSameRaceBitForBit) {
  auto run = [this] {
    Spawn({{first().body.centre, POWERUP_MYSTERY}, {second().body.centre, POWERUP_NITRO}});
    std::vector<uint32_t> trace;
    for (int i = 0; i < 90; ++i) {
      Frame(i % 20 == 10 ? kPowerUpButton | 0x10u : 0x10u);
      for (const Car* c : {&first(), &second()})
        for (float v : {c->energy, c->body.centre.x, c->body.centre.y, c->body.velocity.x})
          trace.push_back(std::bit_cast<uint32_t>(v));
      trace.push_back(static_cast<uint32_t>(first().pendingPowerUp));
      trace.push_back(gPickupMesh ? std::bit_cast<uint32_t>(gPickupPulse) : 0u);
    }
    trace.push_back(RandA());
    return trace;
  };
  const std::vector<uint32_t> first = run();
  Stop();
  Start();
  EXPECT_EQ(run(), first);
}

// A track may list 256 places, more than the collider pool can serve beside
// the cars and their shots: the places past the most a race sets out are
// left out with a line, every pod shown holds its collider, and the pool
// keeps room for a full field and its shots. A pod that finds the pool full
// is not shown.
TEST_F(PickupsTest, ThePlacesAreHeldToWhatThePoolServesBesideTheCarsAndTheirShots) {
  static_assert(kMostPickupPlaces > 0 && kMostPickupPlaces < kTrackPickups);
  static_assert(kMostPickupPlaces + kGridEntrants + kShotColliderReserve <= kMaxColliders);
  TempFolder logFolder;
  const std::string log = logFolder.path() + "/log.txt";
  std::vector<std::pair<Vec3, uint32_t>> places;
  for (int i = 0; i < kTrackPickups; ++i)
    places.push_back({{float(i % 16) * 20.0f, 300.0f + float(i / 16) * 20.0f, 0.0f}, POWERUP_SHIELD});
  const int before = LiveColliderCount();
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  Spawn(places);
  platform::DebugOutputSetFile("");
  EXPECT_EQ(PodMobs(), kMostPickupPlaces);
  int pods = 0;
  for (int i = 0; i < kMaxColliders; ++i) {
    const Collider* c = ColliderAt(i);
    if (c && (c->flags & 1) && c->category == kColliderPickup) ++pods;
  }
  EXPECT_EQ(pods, kMostPickupPlaces);
  EXPECT_EQ(LiveColliderCount(), before + kMostPickupPlaces);
  // Two cars are on the grid: the rest of a full field and the shots fit.
  EXPECT_GE(kMaxColliders - LiveColliderCount(), kGridEntrants - 2 + kShotColliderReserve);
  std::ifstream in(log);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string held = "Race: track 0 lists 256 pick-up places; the collider pool serves " +
                           std::to_string(kMostPickupPlaces) +
                           " beside the cars and their shots: the rest are left out\n";
  EXPECT_NE(logged.find(held), std::string::npos) << logged;
  EXPECT_NE(logged.find("Race: " + std::to_string(kMostPickupPlaces) + " pick-up places\n"), std::string::npos)
      << logged;

  // The pool full: a new pod is left out, and shows nothing.
  static RigidBodyShape fillerShape;
  static RigidBody fillers[kMaxColliders];
  InitSphereShape(fillerShape, 1.0f, 1.0f);
  std::vector<Collider*> filled;
  for (RigidBody& body : fillers) {
    InitRigidBody(&body, &fillerShape);
    RigidBodySetPosition(&body, {0.0f, -1000.0f, 0.0f});
    Collider* c = AddCollider(&body, kColliderShot, 0, 0, 0, 0);
    if (!c) break;
    filled.push_back(c);
  }
  ASSERT_EQ(LiveColliderCount(), kMaxColliders);
  const int mobs = PodMobs();
  Pod({0.0f, 2000.0f, 0.0f}, POWERUP_SHIELD);
  Frames(2);
  EXPECT_EQ(PodMobs(), mobs);
  for (Collider* c : filled) RemoveCollider(c);
}

}  // namespace
