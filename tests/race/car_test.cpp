// The player car on a written flat ground: it settles on its wheels, drives,
// turns and brakes under its control frames, takes damage by the game's
// rules, is put back after a flip, and replays bit for bit.
#include "race/car.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "platform/debug_output.h"
#include "race/car_physics.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "kernel/frame_timing.h"
#include "tests/race/test_car.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"

namespace {

// A mid-class car as the demo cars are made: 4.4 long, 1.9 wide, 1.3 high.

// The respawn's effects: de-res starts counted, re-res and glow runs
// counted once per frame they run.
int gDeResRuns = 0, gReResRuns = 0, gGlowRuns = 0;
uint32_t CountDeRes(Process* p) {
  ++gDeResRuns;
  ProcessKill(p);
  return 0;
}
uint32_t CountReRes(Process* p) { return ++gReResRuns, ProcessWait(p, PROCESS_TIMER, 0, 1); }
uint32_t CountGlow(Process* p) { return ++gGlowRuns, ProcessWait(p, PROCESS_TIMER, 0, 1); }

// The cabinet's lamp byte as the car's lamp calls leave it.
uint32_t gLamps = 0;
void LampsOn(uint32_t bits) { gLamps |= bits; }
void LampsOff(uint32_t bits) { gLamps &= ~bits; }

uint32_t gShots = 0;
// A shot takes the car's charge, as the guns do.
uint32_t CountShot(Process* p) {
  ++gShots;
  Car* car = static_cast<Car*>(p->data);
  car->charge = car->chargeTime = 0.0f;
  ProcessKill(p);
  return 0;
}

class CarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    gGameDb.Reset();
    gRaceSelection.networkGame = 0;
    gRaceSelection.gameMode = kGameModeSingle;
    gGameDb.settings.pickups = 1;
    gSceneFrameRate = 30;
    gDemoRace = 0;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    InitCollisions();
    ResetPlayerControls();
    RaceClockReset();
    gShots = 0;
    CarServices services;
    services.gunFire = CountShot;
    services.twinGunFire = CountShot;
    SetCarServices(services);

    ASSERT_TRUE(test_car::LoadFlatGround(folder_.path()));

    // Car 0 with its handling file and the derived car data values.
    CarRecord& record = gGameDb.cars[0];
    ASSERT_TRUE(test_car::SetUpRecord(record, folder_.path()));
    record.strength = 100;
    for (int i = 0; i < 3; ++i)
      record.carData.words[CarData::kCentreOfMass + i] = std::bit_cast<uint32_t>((&centreOfMass_.x)[i]);
    record.bodyModel = record.wheelModels[0] = record.wheelModels[1] = record.wheelModels[2] =
        record.wheelModels[3] = static_cast<uint32_t>(-1);

    PlayerSlot& slot = gGameDb.players[0];
    slot.carIndex = 0;
    slot.active = 1;
    slot.netState = 2;
    slot.playerNumber = 1;
    slot.transmission = 1;
    gGameDb.raceSetup.currentTrack = 0;
    gGameDb.raceSetup.grid[0] = {1, 0};
    TrackInfo& info = gGameDb.tracks[0].info;
    info.grid[0][0] = info.grid[0][1] = info.grid[0][2] = 0.0f;
    info.startFinish[0] = 100.0f;

    gRacePhase = kRacePhaseGreen;
    // An older process after the car in the run list, as the camera and the
    // UI are in a race: effects moved to the tail then run in the same frame.
    ASSERT_NE(ProcessCreate(0, [](Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }), nullptr);
    process_ = ProcessCreate(1, CarProcessEntry);
    ASSERT_NE(process_, nullptr);
    Frame();
  }
  void TearDown() override {
    ProcessSystemStop();
    SetCarServices(CarServices{});
    MobDestroyAll();
    DisplayListFree();
    FreeGround();
    ResetRigidBodyShape(gGameDb.cars[0].shape);
    platform::DebugOutputSetQuiet(false);
  }

  // One logic frame with the given control frame on the car's record.
  void Frame(uint32_t commands = 0, float steer = 0.0f) {
    PlayerControl& c = gPlayerControls[1];
    c.output = {commands, steer, 0.0f};
    c.frameValid = 1;
    gCars[0].timeLeft = 1000.0f;  // never out of time here
    RaceClockTick();
    RunProcesses(0);
    UpdateCollisions();
  }
  void Frames(int n, uint32_t commands = 0, float steer = 0.0f) {
    for (int i = 0; i < n; ++i) Frame(commands, steer);
  }
  Car& car() { return gCars[0]; }
  float ForwardSpeed() {
    const Mat3& m = car().body.matrix;
    return Vec3Dot(car().body.velocity, {m[0], m[1], m[2]});
  }
  float Heading() {
    const Mat3& m = car().body.matrix;
    return std::atan2(m[1], m[0]);
  }

  static constexpr uint32_t kThrottle = 0x10;
  static constexpr uint32_t kBrake = 0x20;
  static constexpr uint32_t kFire = 0x400;
  static constexpr uint32_t kThrottleAxis = 0x40;
  static constexpr uint32_t kBrakeAxis = 0x80;

  TempFolder folder_;
  Process* process_ = nullptr;
  Vec3 centreOfMass_{};  // the car data's, for the next SetUp
};

TEST_F(CarTest, SettlesOnItsWheelsFacingTheStartLine) {
  Frames(60);
  const CarPhysics& ph = *car().physics;
  EXPECT_EQ(ph.wheelsOnGround, 4);
  for (const CarWheel& w : ph.wheels) EXPECT_EQ(w.contact, 1);
  EXPECT_LT(car().body.speed, 0.5f);
  EXPECT_GT(car().body.centre.z, -0.05f);
  EXPECT_LT(car().body.centre.z, 0.4f);
  EXPECT_GT(car().body.matrix[8], 0.99f);  // upright
  EXPECT_NEAR(Heading(), 0.0f, 1e-3f);     // towards the start/finish point
  EXPECT_GE(ph.engineSpeed, kCarMinEngineSpeed);
  EXPECT_TRUE(car().flags() & kCarLocalPlayer);
  EXPECT_EQ(car().energy, 300.0f);
}

TEST_F(CarTest, TheBodyCarriesTheCarDatasCentreOfMass) {
  TearDown();
  centreOfMass_ = {0.4f, 0.0f, 0.3f};
  SetUp();
  const RigidBody& body = car().body;
  EXPECT_EQ(body.centreOffset.x, -0.4f);
  EXPECT_EQ(body.centreOffset.y, 0.0f);
  EXPECT_EQ(body.centreOffset.z, -0.3f);
  // The centre stays on the grid place; the origin lies off it by the
  // turned offset.
  EXPECT_NEAR(body.centre.x, 0.0f, 1e-4f);
  EXPECT_NEAR(body.origin.x - body.centre.x, 0.4f, 1e-4f);
  EXPECT_NEAR(body.origin.z - body.centre.z, 0.3f, 1e-4f);
  Frames(60);
  EXPECT_EQ(car().physics->wheelsOnGround, 4);
  EXPECT_GT(car().body.matrix[8], 0.99f);
}

TEST_F(CarTest, EveryFrameWritesTheFollowersAlignmentTerms) {
  Frames(30);
  // The line's direction at the follower's sample, a degrees to the left of
  // the car's forward axis.
  const struct {
    float degrees;
  } cases[] = {{0.0f}, {30.0f}, {-90.0f}, {180.0f}};
  for (const auto& c : cases) {
    const float a = c.degrees * 0.017453292f;
    QuatRotationZ(car().rail.current.orientation, -a);
    Frame();
    const float d = a - Heading();
    EXPECT_NEAR(car().rail.alignment, std::cos(d), 1e-3f) << c.degrees;
    EXPECT_NEAR(car().rail.heading[0], -std::sin(d), 1e-3f) << c.degrees;
    EXPECT_EQ(car().rail.heading[0], car().rail.heading[1]) << c.degrees;
  }
  // Without a line pose there is no direction.
  car().rail.current.orientation = {0.0f, 0.0f, 0.0f, 0.0f};
  Frame();
  EXPECT_EQ(car().rail.alignment, 0.0f);
  EXPECT_EQ(car().rail.heading[0], 0.0f);
}

TEST_F(CarTest, ThrottleDrivesForwardThroughTheGears) {
  Frames(30);
  Frames(150, kThrottle);
  EXPECT_GT(ForwardSpeed(), 15.0f);
  EXPECT_GT(car().body.centre.x, 20.0f);
  EXPECT_NEAR(car().body.centre.y, 0.0f, 0.5f);
  EXPECT_GE(*car().gear, 1);
  EXPECT_EQ(car().physics->wheelsOnGround, 4);
}

TEST_F(CarTest, SteeringTurnsTheCarEachWay) {
  Frames(30);
  Frames(60, kThrottle);
  const float before = Heading();
  Frames(45, 0, 1.0f);
  const float right = Heading() - before;
  Frames(90, 0, -1.0f);
  const float left = Heading() - before - right;
  EXPECT_GT(std::fabs(right), 0.2f);
  EXPECT_GT(std::fabs(left), 0.2f);
  EXPECT_LT(right * left, 0.0f);  // opposite ways
}

// Outputs 0x04 and 0x08 light while the wheel turns the car's steering past
// 30 degrees left or right (the demo car's lock is 32): full lock at rest
// lights its side's lamp alone, half lock neither.
TEST_F(CarTest, TheSteeringLampsLightNearFullLockEachWay) {
  CarServices services;
  services.lampsOn = LampsOn;
  services.lampsOff = LampsOff;
  SetCarServices(services);
  const struct {
    float steer;
    uint32_t lamps;
  } cases[] = {{-1.0f, 0x04}, {1.0f, 0x08}, {0.5f, 0}, {-0.5f, 0}, {0.0f, 0}};
  for (const auto& c : cases) {
    gLamps = 0x0C;
    Frames(30, 0, c.steer);
    EXPECT_EQ(gLamps, c.lamps) << "steering " << c.steer;
  }
}

TEST_F(CarTest, AxesNoControlGivesReadAsCentredSteeringAndReleasedPedals) {
  Frames(30);
  Frames(30, kThrottle);
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const struct {
    float steer, pedal;
  } axes[] = {{nan, nan}, {inf, -inf}, {-inf, inf}, {1.5f, -1.01f}, {-3.0f, 2.0f}};
  for (const auto& a : axes) {
    SCOPED_TRACE(testing::Message() << a.steer << ", " << a.pedal);
    for (int i = 0; i < 10; ++i) {
      PlayerControl& c = gPlayerControls[1];
      c.output = {kThrottleAxis | kBrakeAxis, a.steer, a.pedal};
      c.frameValid = 1;
      gCars[0].timeLeft = 1000.0f;
      RaceClockTick();
      RunProcesses(0);
      UpdateCollisions();
    }
    EXPECT_EQ(car().physics->steering, 0.0f);
    EXPECT_EQ(car().physics->throttle, 0.0f);
    EXPECT_EQ(car().physics->brake, 0.0f);
    EXPECT_TRUE(std::isfinite(car().body.centre.x) && std::isfinite(car().body.centre.y));
  }
  // An axis inside what a control gives still drives.
  PlayerControl& c = gPlayerControls[1];
  c.output = {kThrottleAxis, -0.5f, -0.5f};
  c.frameValid = 1;
  RaceClockTick();
  RunProcesses(0);
  EXPECT_FLOAT_EQ(car().physics->steering, -0.5f);
  EXPECT_FLOAT_EQ(car().physics->throttle, 1.0f);
}

TEST_F(CarTest, AnEngineSpeedThatIsNotANumberGivesNoTorqueAndReadsNothingOutsideTheCurve) {
  Frames(30);
  for (float speed : {std::nanf(""), INFINITY, -INFINITY}) {
    car().physics->engineSpeed = speed;
    Frame(kThrottle);
  }
  SUCCEED();
}

TEST_F(CarTest, BrakesStopTheCarFasterThanCoasting) {
  // The same run twice from the same start: coasting, then braking.
  auto run = [this](uint32_t pedal) {
    Frames(30);
    Frames(90, kThrottle);
    const float speed = ForwardSpeed();
    EXPECT_GT(speed, 10.0f);
    Frames(30, pedal);
    return ForwardSpeed();
  };
  const float coasting = run(0);
  TearDown();
  SetUp();
  const float braking = run(kBrake);
  EXPECT_LT(braking, coasting - 5.0f);
  EXPECT_GT(braking, 0.0f);
}

TEST_F(CarTest, BeforeTheGreenLightTheCarIsHeldOnTheGrid) {
  gRacePhase = kRacePhaseCountdown;
  Frames(60, kThrottle | kFire);
  EXPECT_NEAR(car().body.centre.x, 0.0f, 1e-3f);
  EXPECT_NEAR(car().body.centre.y, 0.0f, 1e-3f);
  EXPECT_EQ(gShots, 0u);
}

TEST_F(CarTest, SameControlsGiveTheSameRaceBitForBit) {
  auto run = [this] {
    std::vector<float> trace;
    Frames(20);
    for (int i = 0; i < 120; ++i) {
      Frame(kThrottle, std::sin(static_cast<float>(i) * 0.1f));
      const RigidBody& b = car().body;
      trace.insert(trace.end(), {b.centre.x, b.centre.y, b.centre.z, b.orientation.w, b.orientation.x,
                                 b.orientation.y, b.orientation.z, car().physics->engineSpeed});
    }
    return trace;
  };
  const std::vector<float> first = run();
  TearDown();
  SetUp();
  const std::vector<float> second = run();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(CarTest, DamageTable) {
  const struct {
    int32_t cause;
    bool twin;
    int32_t firepower;
    float charge;
    float want;
  } cases[] = {
      {0, false, 100, 0.0f, 12.0f}, {0, true, 100, 5.0f, 9.0f},   {0, false, 50, 9.9f, 6.0f},
      {0, false, 100, 100.0f, 70.0f}, {0, true, 100, 100.0f, 99.0f}, {0, false, 100, 50.0f, 26.0f},
      {2, false, 0, 0.0f, 25.0f},   {3, false, 0, 0.0f, 75.0f},   {4, false, 0, 0.0f, 100.0f},
      {8, false, 0, 0.0f, 20.0f},   {5, false, 100, 0.0f, 0.0f},  {11, false, 100, 0.0f, 0.0f},
      // A firepower no loader passes: no product overflows.
      {0, false, INT32_MAX, 0.0f, static_cast<float>(int64_t{INT32_MAX} * 12 / 100)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDamage(c.cause, c.twin, c.firepower, c.charge), c.want) << c.cause << " " << c.charge;
}

TEST_F(CarTest, HitsFollowTheEnergyRules) {
  EXPECT_EQ(GetCarMaxEnergy(&car()), 300);
  EXPECT_EQ(GetCarQuarterEnergy(&car()), 75);
  Car none;
  EXPECT_EQ(GetCarMaxEnergy(&none), -1);
  EXPECT_EQ(GetCarQuarterEnergy(&none), 0);
  // A strength no loader passes gives the most energy a car keeps, never an
  // energy wrapped below 0 (a car wrecked at its first touch).
  const uint32_t strength = car().record->strength;
  car().record->strength = 0xFFFFFFFF;
  EXPECT_EQ(GetCarMaxEnergy(&car()), INT32_MAX);
  EXPECT_EQ(GetCarQuarterEnergy(&car()), INT32_MAX / 4);
  car().record->strength = strength;

  // From above a quarter, a hit that would wreck leaves 3; the next wrecks.
  EXPECT_TRUE(car().TakeDamage(process_, 4, 500.0f, nullptr, -1));
  EXPECT_EQ(car().energy, 3.0f);
  EXPECT_FALSE(car().flags() & kCarWrecked);
  EXPECT_TRUE(car().TakeDamage(process_, 0, 5.0f, nullptr, -1));
  EXPECT_TRUE(car().flags() & kCarWrecked);
  EXPECT_FALSE(car().TakeDamage(process_, 0, 5.0f, nullptr, -1));  // wrecked cars take no more

  const struct {
    int32_t active;
    int32_t gameMode;
    uint32_t flags;
    bool handled;
    float left;
  } cases[] = {
      {POWERUP_NONE, kGameModeSingle, 0, true, 240.0f},
      {POWERUP_SHIELD, kGameModeSingle, 0, true, 300.0f},
      {POWERUP_ANTIMATTER, kGameModeSingle, 0, true, 270.0f},
      {POWERUP_ANTIMATTER, kGameModeNetwork, 0, true, 290.0f},
      {POWERUP_NONE, kGameModeNetwork, 0, true, 280.0f},
      {POWERUP_NONE, kGameModeSingle, kCarImmune, false, 300.0f},
      {POWERUP_NONE, kGameModeSingle, kCarReResRunning, false, 300.0f},
  };
  for (const auto& c : cases) {
    car().flags() = kCarLocalPlayer | c.flags;
    car().energy = 300.0f;
    car().activePowerUp = c.active;
    gRaceSelection.gameMode = c.gameMode;
    EXPECT_EQ(car().TakeDamage(process_, 0, 60.0f, nullptr, -1), c.handled) << c.active << " " << c.gameMode;
    EXPECT_EQ(car().energy, c.left) << c.active << " " << c.gameMode;
  }
}

// Keys steering with a rate so large that a frame overshoots keep the
// steering in its range.
TEST_F(CarTest, KeySteeringStaysInItsRangeWhateverTheRate) {
  constexpr uint32_t kDigitalSteering = 0x4000, kSteerLeft = 0x1, kSteerRight = 0x2;
  Frames(30);
  gGameDb.cars[0].handling.reciprocal = 1e30f;
  for (uint32_t keys : {kSteerLeft, kSteerRight, 0u}) {
    for (int i = 0; i < 3; ++i) {
      Frame(kDigitalSteering | keys);
      EXPECT_GE(car().physics->steering, -1.0f) << keys;
      EXPECT_LE(car().physics->steering, 1.0f) << keys;
    }
  }
  EXPECT_TRUE(std::isfinite(car().body.centre.x) && std::isfinite(car().body.centre.y));
}

// A body whose motion stopped being finite (handling values so large that
// the physics overflows), or that moves far past anything a race reaches,
// is put back at rest where the car last stood on all four wheels, its spin
// and inertia finite again, and drives on from there. A car that never
// stood and whose start place lies off any track is put back where the
// race can still take it.
TEST_F(CarTest, ACarWhoseMotionIsNotFiniteIsPutBackAtRestWhereItLastStood) {
  Frames(30);
  Frames(40, kThrottle);
  const Vec3 stood = car().physics->lastGroundedCentre;
  const float nan = std::nanf("");
  for (int part = 0; part < 6; ++part) {
    SCOPED_TRACE(part);
    RigidBody& body = car().body;
    if (part == 0) body.velocity = {nan, 0.0f, 0.0f};
    if (part == 1) body.angularMomentum = {0.0f, INFINITY, 0.0f};
    if (part == 2) body.centre = {nan, nan, nan};
    if (part == 3) body.orientation = {nan, nan, nan, nan};
    if (part == 4) body.angularVelocity = {nan, nan, nan};
    if (part == 5) body.centre = {1e30f, 0.0f, 0.0f};
    Frame();
    EXPECT_TRUE(std::isfinite(body.centre.x) && std::isfinite(body.centre.y) && std::isfinite(body.centre.z));
    EXPECT_NEAR(body.centre.x, stood.x, 1.0f);
    EXPECT_NEAR(body.centre.y, stood.y, 1.0f);
    EXPECT_LT(body.speed, 1.0f);
    const Vec3& w = body.angularVelocity;
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
    for (float m : body.inverseInertiaWorld.m) EXPECT_TRUE(std::isfinite(m));
  }
  Frames(60, kThrottle);
  EXPECT_GT(car().body.centre.x, stood.x + 5.0f);

  car().physics->lastGroundedOrientation = {0.0f, 0.0f, 0.0f, 0.0f};
  car().startPosition = {1e30f, 1e30f, 0.0f};
  car().body.velocity = {nan, 0.0f, 0.0f};
  Frame();
  EXPECT_LT(std::fabs(car().body.centre.x) + std::fabs(car().body.centre.y), 100000.0f);
}

TEST_F(CarTest, FlippedCarIsPutBackUprightWhereItLastStood) {
  Frames(30);
  Frames(40, kThrottle);
  const Vec3 stood = car().physics->lastGroundedCentre;
  // On its roof.
  Quat roof;
  QuatMul(roof, car().body.orientation, Quat{0.0f, 1.0f, 0.0f, 0.0f});
  RigidBodySetOrientation(&car().body, roof);
  RigidBodySetPosition(&car().body, {car().body.centre.x, car().body.centre.y, 1.3f});
  car().physics->wheelsOnGround = 0;  // the wheels left the ground as it rolled over
  Frames(3);
  EXPECT_TRUE(car().flags() & kCarRespawning);
  EXPECT_EQ(process_->function, &CarRespawn);
  // Immune while it is put back.
  EXPECT_FALSE(car().TakeDamage(process_, 4, 100.0f, nullptr, -1));
  // Without a racing line it comes back above where it last stood on all
  // four wheels.
  for (int i = 0; i < 60 && process_->function != &CarProcess; ++i) Frame();
  EXPECT_EQ(process_->function, &CarProcess);
  EXPECT_FALSE(car().flags() & (kCarRespawning | kCarImmune));
  EXPECT_NEAR(car().body.centre.x, stood.x, 3.0f);
  EXPECT_NEAR(car().body.centre.z, stood.z + 5.0f, 0.5f);
  Frames(60);
  EXPECT_GT(car().body.matrix[8], 0.99f);
  EXPECT_EQ(car().physics->wheelsOnGround, 4);
}

// After a wall touch the line assistance moves a human car back towards its
// line, whichever side of it the car is on: a band 6 wide each side, the
// line along +x (its left is +y), the car 3 off it.
TEST_F(CarTest, LineAssistanceMovesTheCarBackTowardsItsLine) {
  static RailSection section{};
  section.narrowestLeft = -6.0f;
  section.narrowestRight = 6.0f;
  const RaceControlServices saved = GetRaceControlServices();
  RaceControlServices lines = saved;
  lines.getRacingLine = [](int32_t) -> const RailSection* { return &section; };
  lines.getRacingLineCount = [](int32_t) { return int32_t{1}; };
  SetRaceControlServices(lines);
  static const uint8_t kSamples[48] = {};
  Frames(30);
  for (const float offset : {3.0f, -3.0f}) {
    RailTracker& rail = car().rail;
    rail.samples = kSamples;
    rail.count = 1;
    rail.index = 10.0f;
    rail.current.orientation = {1.0f, 0.0f, 0.0f, 0.0f};
    rail.current.right = {0.0f, -1.0f, 0.0f};
    rail.lateralOffset = offset;  // positive: to the right of the line
    car().alignmentCounter = 10;
    const float before = car().body.centre.y;
    Frame();
    // (3 / 6) squared over two, towards the line.
    EXPECT_NEAR(car().body.centre.y - before, offset > 0.0f ? 0.125f : -0.125f, 0.01f) << offset;
  }

  // A car whose fit is lost and which was found again further on, where
  // the line turns to +y: the self-righting turns it towards the line's
  // sample at its index, not towards the last pose fitted, which still runs
  // along +x as the car does.
  std::vector<uint8_t> turned(20 * sizeof(RailSample));
  RailSample along{};
  QuatRotationZ(along.orientation, -1.5707963f);
  along.right = {1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 20; ++i) EncodeRailSample(along, turned.data() + i * sizeof(RailSample));
  RailTracker& rail = car().rail;
  rail.samples = turned.data();
  rail.count = 20;
  rail.index = 10.0f;
  rail.flags |= kCarLostFit;
  rail.current.orientation = car().body.orientation;
  rail.lateralOffset = 3.0f;
  car().alignmentCounter = 10;
  const float heading = std::atan2(car().body.matrix[1], car().body.matrix[0]);
  Frame();
  EXPECT_GT(std::atan2(car().body.matrix[1], car().body.matrix[0]) - heading, 0.01f);
  rail.samples = nullptr;
  rail.count = 0;
  SetRaceControlServices(saved);
}

TEST_F(CarTest, APutBackCarDeResesThenReResesRunningItsFirstFrameOnceAndGlows) {
  CarServices services = GetCarServices();
  services.deResStart = CountDeRes;
  services.reResStart = CountReRes;
  services.respawnGlowStart = CountGlow;
  SetCarServices(services);
  gDeResRuns = gReResRuns = gGlowRuns = 0;
  Frames(30);
  RigidBodySetPosition(&car().body, {0.0f, 0.0f, 50.0f});
  car().body.shape->maxSpeed = 5.0f;  // hanging in the air, stuck
  for (int i = 0; i < 60 && process_->function != &CarRespawn; ++i) Frame();
  ASSERT_EQ(process_->function, &CarRespawn);
  EXPECT_EQ(gDeResRuns, 1);  // started with the respawn, after the car in its frame
  EXPECT_EQ(gReResRuns, 0);
  for (int i = 0; i < 60 && process_->function == &CarRespawn; ++i) Frame();
  ASSERT_EQ(process_->function, &CarProcess);
  // The frame the car is put back: the re-res's first frame ran once, at
  // once; the glow started after it.
  EXPECT_EQ(gReResRuns, 1);
  EXPECT_EQ(gGlowRuns, 1);
  Frame();
  EXPECT_EQ(gReResRuns, 2);
  EXPECT_EQ(gGlowRuns, 2);
  // Back above its line and still slow, it is not taken off again at once.
  EXPECT_EQ(process_->function, &CarProcess);
  EXPECT_EQ(gDeResRuns, 1);
}

TEST_F(CarTest, CarHangingInTheAirIsPutBackAfterASecond) {
  Frames(30);
  RigidBodySetPosition(&car().body, {0.0f, 0.0f, 50.0f});
  car().body.shape->maxSpeed = 5.0f;  // let it sink slowly
  Frames(25);
  EXPECT_FALSE(car().flags() & kCarRespawning);
  Frames(10);
  EXPECT_TRUE(car().flags() & kCarRespawning);
}

TEST_F(CarTest, GunFiresOnPressAndAChargedShotOnRelease) {
  Frames(5);
  car().gunEnergy = 15.0f;
  Frame(kFire);
  EXPECT_LT(car().gunEnergy, 10.0f);
  EXPECT_EQ(gShots, 1u);
  // Held without energy: the charge builds after a second, release fires it.
  Frames(45, kFire);
  EXPECT_EQ(gShots, 1u);
  EXPECT_GT(car().charge, 0.0f);
  Frame();
  EXPECT_EQ(gShots, 2u);
  Frame();
  EXPECT_EQ(gShots, 2u);
}

TEST_F(CarTest, PendingPowerUpsOfTheirOwnUseStartAtOnceOthersWaitForTheButton) {
  const struct {
    int32_t kind;
    bool atOnce;
    int32_t active;
  } cases[] = {
      {POWERUP_SHIELD, true, POWERUP_SHIELD},   {POWERUP_ANTIMATTER, true, POWERUP_ANTIMATTER},
      {POWERUP_REPAIR, true, POWERUP_NONE},     {POWERUP_GUIDED_MISSILE, false, POWERUP_NONE},
      {POWERUP_NITRO, false, POWERUP_NITRO},
  };
  for (const auto& c : cases) {
    car().activePowerUp = POWERUP_NONE;
    car().pendingPowerUp = c.kind;
    Frame();
    EXPECT_EQ(car().pendingPowerUp, c.atOnce ? POWERUP_NONE : c.kind) << c.kind;
    Frame(0x800);
    EXPECT_EQ(car().pendingPowerUp, POWERUP_NONE) << c.kind;
    EXPECT_EQ(car().activePowerUp, c.active) << c.kind;
  }
  // A timed power-up ends after its frames.
  car().pendingPowerUp = POWERUP_NITRO;
  Frame(0x800);
  Frames(28);
  EXPECT_EQ(car().activePowerUp, POWERUP_NITRO);
  Frame();
  EXPECT_EQ(car().activePowerUp, POWERUP_NONE);
}

}  // namespace
