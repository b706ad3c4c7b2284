// Two player cars on a written flat ground with the game's own weapons, looks
// and explosion installed: car 1 fires at car 2 standing 30 ahead. Shots hit
// and damage, a wreck explodes and is destroyed, full pools refuse cleanly,
// held cars are checked after they leave the race, and the same race runs
// bit for bit again.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_objects.h"
#include "engine/lights.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "engine/text3d.h"
#include "engine/triangle_set.h"
#include "engine/vertex_cache.h"
#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "kernel/scene_layer.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/viewport.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/car_explosion.h"
#include "race/car_looks.h"
#include "race/cluster_bomb.h"
#include "race/de_res.h"
#include "race/guns.h"
#include "race/missiles.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "race/weapon_parts.h"
#include "race/weapons.h"
#include "engine/device/n3d_device.h"
#include "engine/mesh_node.h"
#include "tests/race/test_car.h"
#include "tests/race/two_car_race.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"
#include "tools/image_writer.h"
#include "tools/set_piece_models.h"
#include "tools/model_writer.h"

namespace {


constexpr uint32_t kFire = 0x400;
constexpr uint32_t kPowerUp = 0x800;

class WeaponsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  void Start() {
    platform::DebugOutputSetQuiet(true);
    gGameDb.Reset();
    gRaceSelection.networkGame = 0;
    gRaceSelection.gameMode = kGameModeSingle;
    gRaceSelection.playerScore = 0;
    gGameDb.settings.pickups = 1;
    gSceneFrameRate = 30;
    gDemoRace = 0;
    gTwinSecondBoltPending = 0;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    InitCollisions();
    ResetPlayerControls();
    RaceClockReset();
    N3D_ClearParticleTables();  // and the sprite table, as the race's set-up does
    ResetScreenFlash();
    ClearClusterBombs();
    ForgetWeaponScene();
    CarServices services;
    AddWeaponCarServices(&services);
    SetCarServices(services);

    ASSERT_TRUE(test_car::LoadFlatGround(folder_.path()));

    CarRecord& record = gGameDb.cars[0];
    ASSERT_TRUE(test_car::SetUpRecord(record, folder_.path()));
    CarHandling& h = record.handling;
    const float front[3] = {2.5f, 0.0f, 0.7f}, side[3] = {0.5f, 0.8f, 0.7f}, rear[3] = {-2.5f, 0.0f, 0.5f};
    const float fire[3] = {1.0f, 0.0f, 0.0f};
    std::memcpy(h.weaponFrontMount, front, sizeof front);
    std::memcpy(h.weaponSideMount, side, sizeof side);
    std::memcpy(h.weaponRearMount, rear, sizeof rear);
    std::memcpy(h.weaponFireDirection, fire, sizeof fire);
    record.strength = 100;
    record.rating108 = 100;  // firepower
    record.bodyModel = record.wheelModels[0] = record.wheelModels[1] = record.wheelModels[2] =
        record.wheelModels[3] = static_cast<uint32_t>(-1);

    test_car::PlaceTwoPlayersOnTheGrid();
    gRacePhase = kRacePhaseGreen;
    ASSERT_NE(ProcessCreate(0, [](Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }), nullptr);
    ASSERT_NE(ProcessCreate(1, CarProcessEntry), nullptr);
    ASSERT_NE(ProcessCreate(2, CarProcessEntry), nullptr);
    Frames(30);
    ASSERT_EQ(GetRunningOrderCount(), 2);
  }
  void Stop() { test_car::StopTwoCarRace(); }
  void Frame(uint32_t commands = 0) { test_car::RaceFrame(commands, shooter_ + 1); }
  void Frames(int n, uint32_t commands = 0) {
    for (int i = 0; i < n; ++i) Frame(commands);
  }
  // One press of fire, then its release.
  void Shoot() {
    Frame(kFire);
    Frame();
  }
  // The power-up granted as a pick-up grants it, then its button.
  void UsePowerUp(int32_t kind) {
    shooter().pendingPowerUp = kind;
    Frame(kPowerUp);
    Frame();
  }
  // The sprites of shots and blasts: the screen flash's own sprite stays
  // once it was first shown.
  static int EffectSprites() {
    return N3D_SpritesInUse() - (gScreenFlashSprite && (gScreenFlashSprite->flags & kSpriteInUse) ? 1 : 0);
  }
  Car& shooter() { return gCars[shooter_]; }
  Car& target() { return gCars[1 - shooter_]; }

  int shooter_ = 0;  // the firing car's index; the other car is its target

  TempFolder folder_;
};

TEST(GunBoltSize, RisesToFiveAt200AndFallsBackToOne) {
  const struct {
    int32_t damage;
    float size;
  } cases[] = {{0, 1.0f},   {-5, 1.0f},  {12, 1.4656f}, {13, 1.5031f}, {100, 4.0f},
               {200, 5.0f}, {300, 4.0f}, {400, 1.0f},   {483, 1.0f},     {100000, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GunBoltSize(c.damage), c.size) << c.damage;
}

// A guided missile that finds the line rides on with its free flight's
// speed along the line and across it; a sample stored airborne counts at
// its true height.
TEST(GuidedMissile, TakesItsLineVelocityFromItsFreeFlight) {
  const Vec3 points[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1.0f - 20000.0f}, {3, 0, 1}};
  std::vector<uint8_t> bytes(4 * kRailSampleBytes);
  for (int i = 0; i < 4; ++i) {
    RailSample sample{};
    sample.position = points[i];
    sample.orientation = {1, 0, 0, 0};
    sample.right = {0, -1, 0};
    sample.leftLimit = -10.0f;
    sample.rightLimit = 10.0f;
    EncodeRailSample(sample, bytes.data() + i * kRailSampleBytes);
  }
  const struct {
    float index;
    Vec3 velocity;
    float speed, lateral;
  } cases[] = {{0.5f, {100, -20, 0}, 100.0f, 20.0f}, {1.5f, {100, 0, 100}, 141.42136f, 0.0f}};
  for (const auto& c : cases) {
    RailTracker rail{};
    rail.samples = bytes.data();
    rail.count = 3;
    rail.index = c.index;
    rail.current.right = {0, -1, 0};
    GuidedTakeLineVelocity(&rail, c.velocity);
    EXPECT_FLOAT_EQ(rail.speed, c.speed) << c.index;
    EXPECT_FLOAT_EQ(rail.lateralVelocity, c.lateral) << c.index;
  }
}

TEST(ClusterBomb, ReleasesOneBombletEveryEighthOfASecondUpToEight) {
  const struct {
    float timer;
    int32_t released;
  } cases[] = {{0.0f, 0}, {0.19f, 0}, {0.2f, 1}, {0.33f, 2}, {1.0f, 7}, {1.08f, 8}, {5.0f, 8}, {25.0f, 8}};
  for (const auto& c : cases) EXPECT_EQ(BombletsReleased(c.timer), c.released) << c.timer;
}

TEST(CarLooks, ARandomVertexStaysInsideAnyMesh) {
  EXPECT_EQ(RandomVertexIndex(12345, 0), 0u);
  EXPECT_EQ(RandomVertexIndex(12345, 1), 0u);
  EXPECT_EQ(RandomVertexIndex(70001, 70000), 1u);
  EXPECT_EQ(RandomVertexIndex(69999, 70000), 69999u);  // beyond 16 bits
}

TEST(WeaponParts, APushMovesTheBodyByItsOwnForceOnly) {
  RigidBodyShape shape;
  InitSphereShape(shape, 1.0f, 10.0f);
  RigidBody body;
  InitRigidBody(&body, &shape);
  RigidBodySetPosition(&body, {0.0f, 0.0f, 0.0f});
  body.force = {500.0f, 0.0f, 0.0f};  // the body's own forces of the frame
  PushBody(&body, body.centre, {0.0f, 0.0f, 100.0f}, 1.0f);
  EXPECT_NEAR(body.velocity.x, 0.0f, 1e-4f);
  EXPECT_GT(body.velocity.z, 0.0f);
  EXPECT_EQ(body.force.x, 500.0f);  // kept for the body's own step
}

TEST_F(WeaponsTest, GunBoltsHitTheCarAheadAndDamageIt) {
  const float before = target().energy;
  Shoot();
  Frames(15);
  // An uncharged single-gun bolt: 12 at firepower 100.
  EXPECT_FLOAT_EQ(target().energy, before - 12.0f);
  EXPECT_EQ(EffectSprites(), 0);
  EXPECT_EQ(LiveColliderCount(), 2);
}

TEST_F(WeaponsTest, AStealthedCarIsPassedThroughUntilItsLookEnds) {
  target().pendingPowerUp = POWERUP_STEALTH;
  Frame();
  ASSERT_EQ(target().activePowerUp, POWERUP_STEALTH);
  const float before = target().energy;
  Shoot();
  Frames(15);
  EXPECT_EQ(target().energy, before);

  // The dissolve's jitter comes from a vertex's place in its mesh, not from
  // where the mesh lies in memory.
  Process* look = GetCarLookProcess(&target());
  ASSERT_NE(look, nullptr);
  const uint32_t word = LookUserData(look->data);
  ASSERT_NE(word, 0u);
  std::vector<N3D_VERTEX> a(40, N3D_VERTEX{0.2f, 0, 0, 0, 0, 1, 0, 0}), b = a;
  auto uv = [&](const std::vector<N3D_VERTEX>& mesh, int i) {
    N3D_CACHEVERTEX entry{};
    gSourceVertices = mesh.data();
    StealthDeResTexGen(&entry, &mesh[i]);
    return std::pair{entry.u, entry.v};
  };
  gCurrentNodeUserData = word;
  for (int i : {0, 3, 17}) {
    EXPECT_EQ(uv(a, i), uv(b, i)) << i;
    EXPECT_EQ(uv(a, i), uv(a, i + 32 > 39 ? i : i + 32)) << i;
  }
  gCurrentNodeUserData = 0;
  N3D_CACHEVERTEX untouched{};
  untouched.u = 7.0f;
  StealthDeResTexGen(&untouched, &a[0]);
  EXPECT_EQ(untouched.u, 7.0f);
  gSourceVertices = nullptr;

  // The car takes shots again once its look has ended.
  target().activePowerUp = POWERUP_NONE;
  Frames(40);
  EXPECT_EQ(GetCarLookProcess(&target()), nullptr);
  Shoot();
  Frames(15);
  EXPECT_LT(target().energy, before);
}

TEST_F(WeaponsTest, EachSpecialWeaponHitsTheCarAhead) {
  const struct {
    int32_t kind;
    float damage;
  } cases[] = {{POWERUP_SEEKER_MISSILE, 75.0f}, {POWERUP_TORPEDO, 100.0f}, {POWERUP_GUIDED_MISSILE, 25.0f}};
  for (const auto& c : cases) {
    target().energy = 300.0f;
    UsePowerUp(c.kind);
    Frames(60);
    EXPECT_FLOAT_EQ(target().energy, 300.0f - c.damage) << c.kind;
    Frames(30);
    EXPECT_EQ(EffectSprites(), 0) << c.kind;
    EXPECT_EQ(LiveColliderCount(), 2) << c.kind;
  }
}

// Stands in the race order ahead of the car it watches, with that car's
// process, collider and body: every hit that finds the car's collider
// reaches it first, and it notes the hit's cause and attacker and passes
// the hit on to the car.
struct HitWitness : CarBase {
  struct Hit {
    int32_t cause, attacker;
  };
  Car* watched = nullptr;
  std::vector<Hit> hits;
  bool TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point, int32_t attacker) override {
    hits.push_back({cause, attacker});
    return watched->TakeDamage(victim, cause, amount, point, attacker);
  }
};

// The second car fires every weapon at the first: each hit reaches the
// first car as from car number 2 (attacker 1), whatever the weapon.
TEST_F(WeaponsTest, EveryWeaponsHitComesFromTheCarThatFiredIt) {
  const struct {
    int32_t kind;  // POWERUP_NONE: the gun
    Vec3 place;    // of the first car, from the second
    int32_t cause;
  } cases[] = {{POWERUP_NONE, {30.0f, 0.0f, 0.0f}, 0},
               {POWERUP_GUIDED_MISSILE, {30.0f, 0.0f, 0.0f}, POWERUP_GUIDED_MISSILE},
               {POWERUP_SEEKER_MISSILE, {30.0f, 0.0f, 0.0f}, POWERUP_SEEKER_MISSILE},
               {POWERUP_TORPEDO, {30.0f, 0.0f, 0.0f}, POWERUP_TORPEDO},
               {POWERUP_CLUSTER_BOMB, {-9.0f, 0.0f, 0.0f}, 0},
               {POWERUP_ANTIMATTER, {0.0f, 5.9f, 0.0f}, POWERUP_ANTIMATTER}};
  for (const auto& c : cases) {
    Stop();
    shooter_ = 1;
    Start();
    RigidBodySetPosition(&target().body, Vec3Add(shooter().body.centre, c.place));
    RigidBodySetOrientation(&target().body, shooter().body.orientation);
    Frames(5);
    HitWitness witness;
    witness.watched = &target();
    witness.process = target().process;
    witness.collider = target().collider;
    witness.body = target().body;
    witness.raceDistance = target().raceDistance;
    witness.lapsCompleted = target().lapsCompleted;
    RemoveFromRunningOrder(&target());
    AddToRunningOrder(&witness);
    AddToRunningOrder(&target());
    const float before = target().energy;
    if (c.kind == POWERUP_NONE)
      Shoot();
    else
      UsePowerUp(c.kind);
    Frames(85);
    RemoveFromRunningOrder(&witness);
    EXPECT_LT(target().energy, before) << c.kind;
    ASSERT_FALSE(witness.hits.empty()) << c.kind;
    for (const HitWitness::Hit& hit : witness.hits) {
      EXPECT_EQ(hit.attacker, 1) << c.kind;
      EXPECT_EQ(hit.cause, c.cause) << c.kind;
    }
  }
}

TEST_F(WeaponsTest, AWreckExplodesScoresAndIsDestroyed) {
  target().energy = 5.0f;  // below a quarter: the next hit wrecks
  Shoot();
  Frames(10);
  ASSERT_TRUE(target().flags() & kCarWrecked);
  ASSERT_NE(target().explosion, nullptr);
  EXPECT_EQ(GetRunningOrderCount(), 1);
  EXPECT_EQ(gRaceSelection.playerScore, 2);
  const float start = target().body.centre.z;
  Frames(6);
  EXPECT_GT(target().body.centre.z, start);  // thrown up
  Frames(120);
  EXPECT_EQ(gScreenFlashColour[0] + gScreenFlashColour[1] + gScreenFlashColour[2], 0.0f);  // the flash is off
  EXPECT_EQ(target().explosion, nullptr);
  EXPECT_EQ(target().collider, nullptr);
  EXPECT_EQ(EffectSprites(), 0);
  // A shot at the place of the destroyed car flies on.
  Shoot();
  Frames(100);
  EXPECT_EQ(EffectSprites(), 0);
}

// An explosion draws the same numbers from stream A whether or not the
// sprite and light pools had room for its fireballs and light, so a full
// pool never changes the race.
TEST_F(WeaponsTest, AnExplosionDrawsTheSameFromStreamAWhateverThePoolsHold) {
  auto run = [this](bool fullPools) {
    Stop();
    Start();
    SetRandSeed(0);
    target().energy = 5.0f;
    std::vector<N3D_SPRITE*> sprites;
    std::vector<N3D_LIGHT*> lights;
    if (fullPools) {
      while (N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0)) sprites.push_back(s);
      N3D_LIGHT* light = nullptr;
      while (N3D_CreateLight(&light, kLightPoint)) lights.push_back(light);
    }
    Shoot();
    Frames(150);
    EXPECT_TRUE(target().flags() & kCarWrecked);
    EXPECT_EQ(target().explosion, nullptr);  // over
    for (N3D_SPRITE* s : sprites) N3D_DeleteSprite(s);
    for (N3D_LIGHT* l : lights) N3D_DestroyEntity(l);
    return GetRandSeed();
  };
  const uint32_t roomy = run(false);
  EXPECT_NE(roomy, 0u);
  EXPECT_EQ(run(true), roomy);
}

TEST_F(WeaponsTest, TheWreckDeResesFromOneAndAHalfSecondsOn) {
  CarServices services = GetCarServices();
  AddDeResCarServices(&services);
  SetCarServices(services);
  target().energy = 5.0f;
  Frame(kFire);
  for (int i = 0; i < 30 && !target().explosion; ++i) Frame();
  ASSERT_NE(target().explosion, nullptr);
  Frames(43);  // 1.43 s of the explosion
  EXPECT_EQ(GetCarLookProcess(&target()), nullptr);
  Frames(4);
  ASSERT_NE(GetCarLookProcess(&target()), nullptr);
  EXPECT_EQ(target().modelHidden, 0);
  Frames(20);
  EXPECT_EQ(target().modelHidden, 1);  // the de-res's second stage
  Frames(20);
  EXPECT_EQ(GetCarLookProcess(&target()), nullptr);  // it has ended
}

// A computer car's wreck is marked hidden at the explosion ball as a
// player's car is (its shadow and the camera read the mark).
TEST_F(WeaponsTest, TheBallHidesAComputerCarsWreckToo) {
  AiCar& car = gAiCars[0];
  car = AiCar{};
  car.body = target().body;
  Process* p = ProcessCreate(kAiCarProcessType, CarExplode);
  ASSERT_NE(p, nullptr);
  p->data = &car;
  car.process = p;
  Frames(70);  // 2.33 s: before the ball
  EXPECT_EQ(car.modelHidden, 0);
  Frames(10);
  EXPECT_EQ(car.modelHidden, 1);
  EXPECT_EQ(target().modelHidden, 0);
  Frames(60);  // the end: the car is removed
  EXPECT_EQ(car.explosion, nullptr);
  ProcessKill(p);
  car = AiCar{};
}

TEST_F(WeaponsTest, AWorldStopDuringTheExplosionEndsItCleanly) {
  target().energy = 5.0f;
  Shoot();
  Frames(90);  // past the ball's start at 2.5 s
  ASSERT_NE(target().explosion, nullptr);
  ProcessNotifyStop();
  RunProcesses(0);
  EXPECT_EQ(target().explosion, nullptr);
  EXPECT_EQ(target().collider, nullptr);
  EXPECT_EQ(EffectSprites(), 0);
}

// A car handed to a computer driver (it finished) with a look running (a
// power-up's, or the de-res, kind 0 here): the look ends and leaves neither
// record owning the car's look.
TEST_F(WeaponsTest, ALookEndsOnACarHandedToAComputerDriver) {
  for (int32_t kind : {int32_t{POWERUP_SHIELD}, int32_t{POWERUP_ANTIMATTER}, int32_t{POWERUP_STEALTH}, 0}) {
    Stop();
    Start();
    CarServices services = GetCarServices();
    services.aiHandOver = AiHandOver;
    SetCarServices(services);
    ResetHandOverCount();
    RigidBodySetPosition(&target().body, {0.0f, 300.0f, 0.0f});  // out of reach
    const int processes = ProcessCount();
    if (kind) {
      UsePowerUp(kind);
    } else {
      Process* deRes = ProcessCreate(0x30000 + 999, CarDeResStart);
      ASSERT_NE(deRes, nullptr);
      deRes->data = &shooter();
      ProcessSetOrder(deRes, 1);
    }
    Frames(10);
    ASSERT_NE(GetCarLookProcess(&shooter()), nullptr) << kind;
    shooter().lapState = kLapStateFinished;
    Frames(60);
    ASSERT_EQ(gAiHandOverCount, 1) << kind;
    EXPECT_EQ(GetCarLookProcess(&shooter()), nullptr) << kind;
    EXPECT_EQ(GetCarLookProcess(&gAiHandOverCars[0]), nullptr) << kind;
    EXPECT_EQ(ProcessCount(), processes) << kind << ": the look's process still runs";
  }
}

// Antimatter strikes a car whose centre comes within 6 of the carrier's:
// arcs for 1.0 s that take 50 energy a second, after which the carrier's
// antimatter is used up though its countdown had frames left. A car just
// beyond 6 is not struck and the antimatter runs on.
TEST_F(WeaponsTest, AntimatterDischargesIntoACarWithinSix) {
  const struct {
    float distance;
    bool struck;
  } cases[] = {{5.9f, true}, {6.1f, false}};
  for (const auto& c : cases) {
    Stop();
    Start();
    RigidBodySetPosition(&target().body, Vec3Add(shooter().body.centre, {0.0f, c.distance, 0.0f}));
    RigidBodySetOrientation(&target().body, shooter().body.orientation);
    const float before = target().energy;
    UsePowerUp(POWERUP_ANTIMATTER);
    ASSERT_EQ(shooter().activePowerUp, POWERUP_ANTIMATTER) << c.distance;
    Frames(35);
    if (c.struck) {
      EXPECT_NEAR(target().energy, before - 50.0f, 2.0f) << c.distance;
      EXPECT_EQ(shooter().activePowerUp, POWERUP_NONE) << c.distance;
    } else {
      EXPECT_EQ(target().energy, before) << c.distance;
      EXPECT_EQ(shooter().activePowerUp, POWERUP_ANTIMATTER) << c.distance;
    }
  }
}

// A wreck's running power-up goes with it: a car wrecked with its shield or
// antimatter running, or in the middle of a discharge, shows no power-up at
// once and strikes no car that then comes close, a player's car as a
// computer car (whose countdown ran in the process the explosion takes);
// the race's log counts no strike from a wreck.
TEST_F(WeaponsTest, AWreckFiresNothingAndShowsNoRunningPowerUp) {
  static std::string counts;
  const struct {
    bool computerCar;
    int32_t kind;
    bool discharging;
  } cases[] = {{false, POWERUP_SHIELD, false},     {false, POWERUP_ANTIMATTER, false},
               {false, POWERUP_ANTIMATTER, true},  {true, POWERUP_SHIELD, false},
               {true, POWERUP_ANTIMATTER, false},  {true, POWERUP_ANTIMATTER, true}};
  for (const auto& c : cases) {
    Stop();
    Start();
    LogRaceFaults();  // the counts start again
    const std::string what = std::string(c.computerCar ? "computer car" : "player car") + " with power-up " +
                             std::to_string(c.kind) + (c.discharging ? ", discharging" : "");
    // The carrier: the shooter's own car, or a computer car in its place
    // whose look runs as the dispatcher starts it.
    AiCar& computer = gAiCars[0];
    computer = AiCar{};
    CarBase* carrier = &shooter();
    const Vec3 here = shooter().body.centre;
    const Vec3 near = Vec3Add(here, {0.0f, 4.0f, 0.0f});
    RigidBodySetPosition(&target().body, c.discharging ? near : Vec3Add(here, {0.0f, 300.0f, 0.0f}));
    if (c.computerCar) {
      RigidBodySetPosition(&shooter().body, Vec3Add(here, {0.0f, -300.0f, 0.0f}));  // out of the way
      computer.body = shooter().body;
      RigidBodySetPosition(&computer.body, here);
      Process* own = ProcessCreate(kAiCarProcessType, [](Process* q) { return ProcessWait(q, PROCESS_TIMER, 0, 1); });
      ASSERT_NE(own, nullptr);
      own->data = &computer;
      computer.process = own;
      computer.activePowerUp = c.kind;
      computer.powerUpTimer = 450.0f;
      Process* look = ProcessCreate(0x30000 + 998, c.kind == POWERUP_SHIELD ? ShieldStart : AntimatterStart);
      ASSERT_NE(look, nullptr);
      look->data = &computer;
      ProcessSetOrder(look, 1);  // after the cars, as every car effect
      carrier = &computer;
    } else {
      UsePowerUp(c.kind);
    }
    const float full = target().energy;
    Frames(c.discharging ? 10 : 5);
    ASSERT_EQ(carrier->activePowerUp, c.kind) << what;
    ASSERT_NE(GetCarLookProcess(carrier), nullptr) << what;
    if (c.discharging) {
      ASSERT_LT(target().energy, full) << what << ": no discharge began";
    }

    // The wreck: the hit that takes the carrier's last energy.
    carrier->energy = 0.0f;
    carrier->TakeDamage(carrier->process, 0, 1.0f, &carrier->body.centre, -1);
    Frame();
    ASSERT_NE(carrier->explosion, nullptr) << what;
    EXPECT_EQ(carrier->activePowerUp, POWERUP_NONE) << what;
    EXPECT_EQ(GetCarLookProcess(carrier), nullptr) << what << " shows its power-up";
    // A car that passes close by the wreck takes nothing from it, up to the
    // de-res at 1.5 s.
    RigidBodySetPosition(&target().body, Vec3Add(carrier->body.centre, {0.0f, 4.0f, 0.0f}));
    const float energy = target().energy;
    Frames(40);
    EXPECT_EQ(target().energy, energy) << what << ": the wreck strikes the car";
    counts.clear();
    platform::DebugOutputSetObserver([](const std::string& line) { counts += line; });
    LogRaceFaults();
    platform::DebugOutputSetObserver(nullptr);
    EXPECT_NE(counts.find(", 0 strikes from wrecks"), std::string::npos) << what << ": " << counts;
    if (c.computerCar) {
      ProcessKill(computer.process);
      computer = AiCar{};
    }
  }
}

TEST_F(WeaponsTest, TwinPairsPayOnceAndAFailedSecondBoltLeavesNoFlag) {
  gGameDb.players[0].gunType = 1;
  shooter().playerSlot->gunType = 1;
  shooter().gunEnergy = 100.0f;
  // A charge above 50: two bolts, one payment of the charge.
  N3D_EnableParticles();
  shooter().chargeTime = 5.0f;
  shooter().charge = 60.0f;
  Frame();
  EXPECT_EQ(gTwinSecondBoltPending, 0);
  EXPECT_EQ(LiveColliderCount(), 4);
  EXPECT_FLOAT_EQ(shooter().gunEnergy, 40.0f);
  // Both bolts are charged: their swirls turn opposite ways, by their sides.
  std::vector<float> spins;
  for (const N3D_EMITTER& e : gEmitters)
    if ((e.flags & kEmitterInUse) && std::fabs(e.spin) == 9.0f) spins.push_back(e.spin);
  std::sort(spins.begin(), spins.end());
  EXPECT_EQ(spins, (std::vector<float>{-9.0f, 9.0f}));
  Frames(60);

  // Only one collider left: the second bolt is refused, and the next shot
  // still pays.
  std::vector<Collider*> filler;
  RigidBody dummy{};
  RigidBodyShape shape;
  InitSphereShape(shape, 1.0f, 1.0f);
  InitRigidBody(&dummy, &shape);
  RigidBodySetPosition(&dummy, {0.0f, 500.0f, 0.0f});
  while (LiveColliderCount() < kMaxColliders - 1) filler.push_back(AddCollider(&dummy, 0x10000, 0, 0, 0, 0));
  shooter().gunEnergy = 100.0f;
  shooter().chargeTime = 5.0f;
  shooter().charge = 60.0f;
  Frame();
  EXPECT_EQ(gTwinSecondBoltPending, 0);
  EXPECT_EQ(LiveColliderCount(), kMaxColliders);
  const float paid = shooter().gunEnergy;
  EXPECT_LT(paid, 50.0f);
  for (Collider* c : filler) RemoveCollider(c);
  Frames(60);
  shooter().gunEnergy = 100.0f;
  shooter().chargeTime = 5.0f;
  shooter().charge = 30.0f;
  Frame();
  EXPECT_LT(shooter().gunEnergy, 100.0f - 29.0f);
}

TEST_F(WeaponsTest, AFullColliderPoolRefusesTheShotCleanly) {
  std::vector<Collider*> filler;
  RigidBody dummy{};
  RigidBodyShape shape;
  InitSphereShape(shape, 1.0f, 1.0f);
  InitRigidBody(&dummy, &shape);
  RigidBodySetPosition(&dummy, {0.0f, 500.0f, 0.0f});
  while (Collider* c = AddCollider(&dummy, 0x10000, 0, 0, 0, 0)) filler.push_back(c);
  const int processes = ProcessCount();
  const float energy = target().energy;
  for (int32_t kind : {int32_t{0}, int32_t{POWERUP_TORPEDO}, int32_t{POWERUP_SEEKER_MISSILE}, int32_t{POWERUP_GUIDED_MISSILE}}) {
    if (kind)
      UsePowerUp(kind);
    else
      Shoot();
    Frames(3);
    EXPECT_EQ(EffectSprites(), 0) << kind;
    EXPECT_EQ(ProcessCount(), processes) << kind;
    EXPECT_EQ(shooter().charge, 0.0f) << kind;
  }
  Frames(30);
  EXPECT_EQ(target().energy, energy);
  for (Collider* c : filler) RemoveCollider(c);
}

TEST_F(WeaponsTest, AHeldCarIsLetGoOnceItLeavesTheRace) {
  CarRef ref;
  ref.Set(&target());
  EXPECT_EQ(ref.Get(), &target());
  RemoveFromRunningOrder(&target());
  EXPECT_EQ(ref.Get(), nullptr);
  AddToRunningOrder(&target());
  ref.Set(&target());
  // Handed to another process (a computer driver takes the car over).
  Process* own = target().process;
  target().process = gCars[0].process;
  EXPECT_EQ(ref.Get(), nullptr);
  target().process = own;
  EXPECT_EQ(ref.Get(), &target());

  // A torpedo's blast riding a car that leaves the race stays put.
  target().energy = 300.0f;
  UsePowerUp(POWERUP_TORPEDO);
  for (int i = 0; i < 40 && target().energy == 300.0f; ++i) Frame();
  ASSERT_LT(target().energy, 300.0f);
  RemoveFromRunningOrder(&target());
  Frames(30);
  EXPECT_EQ(EffectSprites(), 0);
}

TEST_F(WeaponsTest, TheClusterBombTableRefusesTheBombOverAHundred) {
  for (int i = 0; i < kClusterBombSlots + 1; ++i) {
    Process* p = ProcessCreate(kEffectProcessType + i, ClusterBombStart);
    ASSERT_NE(p, nullptr);
    p->data = static_cast<CarBase*>(&shooter());
    RunProcesses(0);
  }
  EXPECT_EQ(LiveClusterBombs(), kClusterBombSlots);
  ClearClusterBombs();
  ProcessNotifyStop();
  RunProcesses(0);
}

TEST_F(WeaponsTest, BombletsArmAfterASecondAndHitTheCarsNearThem) {
  // The other car waits behind the dropping car, where the bomblets land.
  Vec3 behind = shooter().body.centre;
  behind.x -= 9.0f;
  RigidBodySetPosition(&target().body, behind);
  const float before = target().energy;
  UsePowerUp(POWERUP_CLUSTER_BOMB);
  EXPECT_EQ(LiveClusterBombs(), 1);
  Frames(25);
  EXPECT_EQ(target().energy, before);  // not armed yet
  Frames(60);
  EXPECT_LT(target().energy, before);
}

// A gun bolt sets off an armed bomblet it passes when its mass (20 x its
// size) is above 30: damage 13 (firepower 109) does, damage 12 does not.
// The car ahead drops its bomblets back into the shooter's line of fire.
TEST_F(WeaponsTest, ABoltHeavierThanThirtySetsOffTheBombletsItPasses) {
  const struct {
    uint32_t firepower;
    bool setsOff;
  } cases[] = {{100, false}, {109, true}};
  for (const auto& c : cases) {
    Stop();
    Start();
    gGameDb.cars[0].rating108 = c.firepower;
    target().pendingPowerUp = POWERUP_CLUSTER_BOMB;
    ::UsePowerUp(&target());
    Frames(70);  // all eight released and armed
    const int bomblets = EffectSprites();
    ASSERT_EQ(bomblets, 2 * kBomblets) << c.firepower;
    Shoot();
    Frames(40);  // the bolt is gone; a bomblet set off has burnt out
    EXPECT_EQ(EffectSprites() < bomblets, c.setsOff) << c.firepower;
  }
}

// The bomblets' mesh is lit from the camera's position taken as a direction
// (the spin about the vertical leaves a camera straight above as it is): the
// tip pointing away from it glows, the tip pointing to it and the rim stay
// dark, for every bomblet whatever its place below the camera.
TEST_F(WeaponsTest, BombletsAreLitFromTheCamerasPosition) {
  ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
  tools::Model model;
  model.components = {tools::BombletModel()};
  std::filesystem::create_directories(folder_.path() + "/data/models");
  ASSERT_TRUE(tools::WriteImageFile(folder_.path() + "/data/models/cBomb.qz4", tools::ModelWrite(model)));
  platform::PathsFlushCache();
  InstallSceneLayer();  // mobs load their models
  PrepareBombletMesh();
  SetSceneLayerServices(SceneLayerServices{});
  N3D_COMPONENT* mesh = GetBombletMesh();
  ASSERT_NE(mesh, nullptr);
  UsePowerUp(POWERUP_CLUSTER_BOMB);
  Frames(20);  // bomblets out and glowing
  // The drawn frame's camera straight above the bomblets.
  N3D_CAMERA templ;
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  const float above[3] = {0.0f, 0.0f, 1000.0f};
  camera->SetPosition(above);
  N3D_VIEWPORT viewport;
  viewport.camera = camera;
  ApplyCameraEffects(&viewport);
  DrawClusterBomblets(&viewport);
  N3D_DestroyEntity(camera);
  const N3D_TRIANGLESET* set = mesh->triangleSet;
  ASSERT_NE(set, nullptr);
  int glowing = 0;
  for (uint32_t i = 0; i < set->vertexCount; ++i) {
    const N3D_VERTEX& v = set->vertices[i];
    EXPECT_EQ(v.nx > 0.0f, v.z < 0.0f) << i << " at height " << v.z;
    glowing += v.nx > 0.0f;
  }
  EXPECT_GT(glowing, 0);
  ClearClusterBombs();
  N3D_ReleaseAll();  // the bomblet model
}

TEST_F(WeaponsTest, TheBlastMaterialIsForgottenAtTheSceneEnd) {
  N3D_MATERIAL* first = EnsureMissileBlastMaterial();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(EnsureMissileBlastMaterial(), first);
  // The engine release of the scene end frees it; the next scene makes its own.
  N3D_ReleaseAllMaterials();
  ForgetWeaponScene();
  EXPECT_EQ(GetMissileBlastMaterial(), nullptr);
  EXPECT_NE(EnsureMissileBlastMaterial(), nullptr);
}

TEST_F(WeaponsTest, TheSameShotsGiveTheSameRaceBitForBit) {
  auto run = [this] {
    std::vector<uint32_t> trace;
    UsePowerUp(POWERUP_TORPEDO);
    for (int i = 0; i < 40; ++i) {
      Frame(i % 6 == 0 ? kFire : 0u);
      for (const Car* c : {&shooter(), &target()})
        for (float v : {c->energy, c->body.centre.x, c->body.centre.y, c->body.centre.z, c->body.velocity.x})
          trace.push_back(std::bit_cast<uint32_t>(v));
    }
    return trace;
  };
  const std::vector<uint32_t> first = run();
  Stop();
  Start();
  EXPECT_EQ(run(), first);
}

}  // namespace
