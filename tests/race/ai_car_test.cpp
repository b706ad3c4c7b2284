// Computer cars on a demo track written by the data builder: they leave the
// grid, ride the racing line, pass one another and replay bit for bit; and
// the rules of their helpers where a line, a section or a car record made
// by hand shows the case.
#include "race/ai_car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "engine/engine_objects.h"
#include "engine/particles.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/random.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "race/ai_brain.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "kernel/frame_timing.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/demo_data.h"
#include "tools/racing_line_writer.h"
#include "tools/track_collision_writer.h"
#include "tools/track_generator.h"
#include "tools/zip_writer.h"

namespace {

// A mid-class car as the demo cars are made: 4.4 long, 1.9 wide, 1.3 high.
constexpr char kHandling[] =
    "mass 1200\nlength 4.4\nwidth 1.9\nheight 1.3\n"
    "FWradius 0.35\nFWwidth 0.25\nRWradius 0.37\nRWwidth 0.28\n"
    "FWplaceX 1.35\nFWplaceY 0.8\nFWplaceZ 0.35\nRWplaceX -1.35\nRWplaceY 0.8\nRWplaceZ 0.37\n"
    "changeUpRPM 6500\nchangeDownRPM 3000\nmaxRPM 7500\n";

RailSample Sample(Vec3 p, float limit) {
  RailSample s{};
  s.position = p;
  s.orientation = {1, 0, 0, 0};
  s.right = {0, -1, 0};
  s.leftLimit = -limit;
  s.rightLimit = limit;
  return s;
}

// A tracker over samples made by hand (one past the count as the lines
// keep them).
struct HandLine {
  std::vector<uint8_t> bytes;
  RailTracker tracker{};
  explicit HandLine(const std::vector<float>& heights) {
    bytes.resize((heights.size() + 1) * kRailSampleBytes);
    for (size_t i = 0; i <= heights.size(); ++i) {
      const float z = i < heights.size() ? heights[i] : heights[0];
      EncodeRailSample(Sample({float(i), 0, z}, 10), bytes.data() + i * kRailSampleBytes);
    }
    tracker.samples = bytes.data();
    tracker.count = static_cast<int32_t>(heights.size());
  }
};

class AiCarTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    gSceneFrameRate = 30;
    gFrameTime = 1.0f / 30.0f;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    InitCollisions();
    ResetPlayerControls();
    RaceClockReset();
    SetCarServices(CarServices{});
    RaceControlServices control;
    control.getRacingLine = GetRacingLine;
    control.getRacingLineCount = GetRacingLineCount;
    control.railLocate = RailLocate;
    control.aiForceRespawn = AiForceRespawn;
    control.resetAiHandOvers = ResetHandOverCount;
    control.setLeadGap = SetLeadGap;
    control.getCarMaxEnergy = [](CarBase* car) { return GetCarMaxEnergy(car); };
    SetRaceControlServices(control);
    for (AiCar& car : gAiCars) car = AiCar{};
    for (AiCar& car : gAiHandOverCars) car = AiCar{};
    gCars[0] = Car{};
    gAiHandOverCount = 0;

    // Car record 0: a mid-class body of the demo cars' size.
    CarRecord& record = gGameDb.cars[0];
    const std::string file = folder_ + "/qzcar.txt";
    std::ofstream(file) << kHandling;
    ASSERT_TRUE(ReadCarParameters(&record.shape, &record.handling, file.c_str()));
    BuildBoxHull(record.shape, -2.2f, 2.2f, -0.95f, 0.95f, 0.0f, 1.3f);
    record.strength = 100;
    for (int i = 0; i < 4; ++i) record.ratings[i] = 60 + 10 * i;
    record.rating100 = 50;
    record.handling.gearCount = 4;
    for (int i = 0; i < 4; ++i) record.handling.gearValues[i] = 0.05f * float(i + 1);
    record.handling.changeUpSpeed = 600.0f;
    record.bodyModel = record.wheelModels[0] = record.wheelModels[1] = record.wheelModels[2] =
        record.wheelModels[3] = static_cast<uint32_t>(-1);
    for (auto& entrant : gGameDb.entrants) entrant.car = 0;
  }
  void TearDown() override {
    StopRace();
    ProcessSystemStop();
    // The lines' buffers go too: later tests start without a track.
    std::filesystem::remove_all(std::filesystem::path(folder_) / "Data" / "models");
    RecordingCommand(0, kRecordLoadRacingLines);
    N3D_ReleaseAll();
    SetCarServices(CarServices{});
    SetRaceControlServices(RaceControlServices{});
    MobDestroyAll();
    DisplayListFree();
    FreeRacingLines();
    FreeGround();
    FreeWalls();
    ResetRigidBodyShape(gGameDb.cars[0].shape);
    GameDbTest::TearDown();
  }

  // TheCity at Platinum length from the data builder: lines, ground and
  // walls, and its grid in the database.
  void WriteDemoTrack() {
    const tools::TrackLayout t = tools::GenerateTrack(0, 0);
    std::filesystem::path folder = std::filesystem::path(folder_) / "Data" / "models" / "tracks" / t.circuit / t.length;
    std::filesystem::create_directories(folder);
    std::string problem;
    ASSERT_TRUE(tools::WriteRacingLines(folder, t, &problem)) << problem;
    tools::WallGridFile walls;
    walls.extentX = walls.extentY = 2.0f * t.halfExtent;
    for (const tools::TrackTriangle& w : t.walls)
      walls.AddTriangle({w.a.x, w.a.y, w.a.z}, {w.b.x, w.b.y, w.b.z}, {w.c.x, w.c.y, w.c.z});
    const std::string base = (folder / t.circuit).string();
    ASSERT_TRUE(tools::WriteHostFile(base + ".walls", walls.Finish()));
    ASSERT_TRUE(tools::WriteHostFile(base + ".gnd", tools::TrackGroundFile(t)));
    const std::string game = "data\\models\\tracks\\" + t.circuit + "\\" + t.length + "\\" + t.circuit;
    ASSERT_TRUE(LoadWalls(game.c_str()));
    ASSERT_TRUE(LoadGround(game.c_str()));
    gGameDb.SetupRace("", 0, 0);
    TrackInfo& info = gGameDb.GetTrackRecord(0)->info;
    info.startFinish[0] = t.startFinish.x, info.startFinish[1] = t.startFinish.y, info.startFinish[2] = t.startFinish.z;
    for (int i = 0; i < 20 && i < int(t.grid.size()); ++i)
      info.grid[i][0] = t.grid[i].x, info.grid[i][1] = t.grid[i].y, info.grid[i][2] = t.grid[i].z;
    info.aiSpeed = t.aiSpeed;
    FreeRacingLines();
    RecordingCommand(0, kRecordLoadRacingLines);
    ASSERT_GT(GetRailSampleCount(0), 1000);
  }

  // n computer cars on the first n grid places and the race task, as the
  // race start makes them, at the green light.
  void StartRace(int n) {
    SetRandSeed(0);
    gRaceSelection.gameMode = kGameModeSingle;
    for (int j = 0; j < n; ++j) {
      gGameDb.raceSetup.grid[j] = {kAiCarProcessType + j, j};
      gRaceSelection.grid.order[j] = j;
    }
    for (int j = 0; j < n; ++j) ASSERT_NE(ProcessCreate(kAiCarProcessType + j, AiCarCreate), nullptr);
    ASSERT_NE(ProcessCreate(-1, RaceTaskStart), nullptr);
    gRacePhase = kRacePhaseGreen;
  }

  // The world stop: the cars leave the race and the race task empties the
  // running order.
  static void StopRace() {
    ProcessNotifyStop();
    while (GetRunningOrderCount() > 0 && GetCarAtRacePosition(0)) RemoveFromRunningOrder(GetCarAtRacePosition(0));
    for (AiCar& car : gAiCars) N3D_StopEmitter(car.exhaustEmitter);
    // Stopped emitters go at the next update.
    N3D_UpdateEmitters(gFrameTime);
    gPlayerCar = gPendingPlayerCar = nullptr;
  }

  static void Frame() {
    RaceClockTick();
    RunProcesses(0);
    UpdateCollisions();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
};

// The race of eight: every car leaves the grid, rides its line inside the
// band, the order changes as cars pass, and the race distance grows.
TEST_F(AiCarTest, ComputerCarsLeaveTheGridRideTheLineAndPass) {
  WriteDemoTrack();
  StartRace(8);
  Frames(2);
  std::vector<float> start;
  for (int j = 0; j < 8; ++j) start.push_back(gAiCars[j].raceDistance);
  std::vector<const CarBase*> firstOrder;
  for (int i = 0; i < 8; ++i) firstOrder.push_back(GetCarAtRacePosition(i));

  bool orderChanged = false;
  for (int s = 0; s < 60 && !HasFailure(); ++s) {
    Frames(30);
    for (int i = 0; i < 8; ++i)
      if (GetCarAtRacePosition(i) != firstOrder[i]) orderChanged = true;
  }
  EXPECT_TRUE(orderChanged);
  for (int j = 0; j < 8; ++j) {
    const AiCar& car = gAiCars[j];
    EXPECT_GT(car.raceDistance - start[j], 1000.0f) << "car " << j;
    EXPECT_FALSE(car.flags() & kCarWrecked) << "car " << j;
    EXPECT_GE(car.lapState, 1) << "car " << j;
    // On the line's band, and at its height.
    EXPECT_LT(std::fabs(car.rail.lateralOffset), 25.0f) << "car " << j;
    EXPECT_LT(std::fabs(car.body.centre.z - car.rail.current.position.z), 3.0f) << "car " << j;
  }
}

// The same race twice gives the same cars bit for bit.
TEST_F(AiCarTest, TheSameRaceTwiceIsTheSameBitForBit) {
  WriteDemoTrack();
  std::vector<float> runs[2];
  for (auto& run : runs) {
    StartRace(6);
    Frames(600);
    for (int j = 0; j < 6; ++j) {
      const AiCar& car = gAiCars[j];
      for (float v : {car.body.centre.x, car.body.centre.y, car.body.centre.z, car.rail.index, car.rail.lateralOffset,
                      car.raceDistance})
        run.push_back(v);
    }
    StopRace();
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    InitCollisions();
    RaceClockReset();
    for (AiCar& car : gAiCars) car = AiCar{};
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
}

// A respawn never lands 10..100 ahead of a human car while it waits, and
// waits no longer than a few seconds when the human car never moves.
TEST_F(AiCarTest, RespawnWaitsForAParkedHumanCarOnlySoLong) {
  WriteDemoTrack();
  StartRace(2);
  Frames(90);
  AiCar& car = gAiCars[0];
  // A human car parked 50 behind the respawn point, facing it.
  int32_t i = 0;
  Vec3 point{};
  ASSERT_TRUE(AiRespawnSample(&car, &i, &point));
  Car& human = gCars[0];
  human.flags() = kCarLocalPlayer;
  InitRigidBody(&human.body, &gGameDb.cars[0].shape);
  const RailSample ahead = car.rail.current;
  Mat3 m;
  QuatToMatrix3(m, ahead.orientation);
  const Vec3 forward{m[0], m[1], m[2]};
  RigidBodySetOrientation(&human.body, ahead.orientation);
  RigidBodySetPosition(&human.body, Vec3Sub(point, Vec3Scale(forward, 50.0f)));
  AddToRunningOrder(&human);
  EXPECT_TRUE(AiRespawnBlocked(point));

  AiForceRespawn(&car);
  ASSERT_EQ(car.process->function, AICarRespawn);
  Frames(90);  // the de-res time and more: still waiting
  EXPECT_EQ(car.process->function, AICarRespawn);
  Frames(6 * 30);
  EXPECT_NE(car.process->function, AICarRespawn);
  RemoveFromRunningOrder(&human);
}

// The respawn point: an index at the count is taken back inside the line,
// airborne samples are passed in steps of 10, and a line that is airborne
// everywhere ends the search at its true height.
TEST_F(AiCarTest, RespawnPointStaysOnTheLine) {
  std::vector<float> heights(100, 2.0f);
  for (int k = 40; k < 60; ++k) heights[k] = 3.0f - 20000.0f;
  HandLine line(heights);
  AiCar car;
  const struct {
    float index;
    int32_t expected;
    float height;
  } cases[] = {{100.0f, 90, 2.0f}, {150.0f, 90, 2.0f}, {42.0f, 62, 2.0f}, {5.0f, 5, 2.0f}};
  for (const auto& c : cases) {
    car.rail = line.tracker;
    car.rail.index = c.index;
    int32_t i = -1;
    Vec3 p{};
    ASSERT_TRUE(AiRespawnSample(&car, &i, &p));
    EXPECT_EQ(i, c.expected) << c.index;
    EXPECT_FLOAT_EQ(p.z, c.height) << c.index;
  }
  HandLine airborne(std::vector<float>(50, 1.0f - 20000.0f));
  car.rail = airborne.tracker;
  car.rail.index = 7.0f;
  int32_t i = -1;
  Vec3 p{};
  ASSERT_TRUE(AiRespawnSample(&car, &i, &p));
  EXPECT_EQ(i, 7);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
}

// Crests by body class: q = -45 takes a Platinum car off the rail but not
// an Iridium car, and while the start timer runs the crest counts 4/9.
// Near the end of the line the sample 10 ahead wraps to the line's start.
TEST_F(AiCarTest, CrestsTakeCarsOffTheRailByClass) {
  std::vector<float> heights(200, 0.0f);
  // z(i) = 0 at i = 100, the samples 10 either side 5.625 down: q = -45 at
  // speed 20.
  heights[90] = heights[110] = -5.625f;
  HandLine line(heights);
  const struct {
    uint32_t body;
    float startTimer;
    bool leaves;
  } cases[] = {{21, 0.0f, true}, {22, 0.0f, false}, {23, 0.0f, false}, {21, 10.0f, false}, {5, 0.0f, true}};
  CarRecord record;
  for (const auto& c : cases) {
    AiCar car;
    car.rail = line.tracker;
    car.rail.index = 100.0f;
    car.rail.speed = 20.0f;
    record.bodyModel = c.body;
    car.record = &record;
    gAiStartTimer = c.startTimer;
    EXPECT_EQ(AiMustLeaveRail(&car), c.leaves) << c.body << " " << c.startTimer;
  }
  gAiStartTimer = 0.0f;
  // i = count - 10: b = count is the line's first sample again, not the one
  // kept past its end.
  std::vector<float> flat(100, 0.0f);
  HandLine end(flat);
  EncodeRailSample(Sample({100, 0, -50.0f}, 10), end.bytes.data() + 100 * kRailSampleBytes);
  AiCar car;
  car.rail = end.tracker;
  car.rail.index = 90.0f;
  car.rail.speed = 30.0f;
  record.bodyModel = 21;
  car.record = &record;
  EXPECT_FALSE(AiMustLeaveRail(&car));
}

// The engine: rpm of a gear without a value is taken from the gear below,
// never a division by 0; the pitch factor of each behaviour class.
TEST_F(AiCarTest, EngineRpmAndPitchByGearAndClass) {
  CarRecord& record = gGameDb.cars[0];
  // Gear 4 has no value kept (the count is 4: values 0..3).
  const struct {
    int32_t gear;
    float rpm;
  } gears[] = {{1, 20.0f / 0.1f * 9.549296f}, {3, 20.0f / 0.2f * 9.549296f}, {4, 20.0f / 0.2f * 9.549296f}, {9, 0.0f}};
  for (const auto& g : gears) {
    const float rpm = AiGearRpm(&record, g.gear, 20.0f);
    EXPECT_TRUE(std::isfinite(rpm)) << g.gear;
    if (g.gear != 9) {
      EXPECT_FLOAT_EQ(rpm, g.rpm) << g.gear;
    }
  }
  record.handling.gearValues[1] = 0.0f;
  EXPECT_FLOAT_EQ(AiGearRpm(&record, 1, 20.0f), 20.0f / 0.05f * 9.549296f);
  const float factors[] = {1.1f, 1.0f, 1.2f, 0.9f};
  for (uint32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(EngineClassFactor(k), factors[k]) << k;
}

// Blocking by race position; the running order's 21st place has no entry.
TEST_F(AiCarTest, BlockingTableByPosition) {
  const int32_t expected[] = {4, 3, 4, 4, 3, 3, 2, 3, 2, 2, 1, 2, 1, 1, 1, 0, 1, 0, 0, 0};
  for (int32_t p = 0; p < 20; ++p) EXPECT_EQ(AiBlockingEntry(p), expected[p]) << p;
  EXPECT_EQ(AiBlockingEntry(20), 0);
  EXPECT_EQ(AiBlockingEntry(-1), 0);
}

// The lateral target inside the section less the margin; a section
// narrower than two margins keeps the car on its middle instead of
// swapping the limits.
TEST_F(AiCarTest, LateralTargetStaysInsideTheSection) {
  WriteDemoTrack();
  AiCar car;
  car.rail.line = 0;
  car.rail.count = GetGhostPath(0, &car.rail.samples);
  car.rail.index = 10.0f;
  const RailSection& s = GetRacingLine(0)[0];
  const float left = s.narrowestLeft, right = s.narrowestRight;
  ASSERT_LT(left, -6.0f);
  ASSERT_GT(right, 6.0f);
  const struct {
    float target, margin, expected;
    bool clamped;
  } cases[] = {{0.0f, 5.0f, 0.0f, false},
               {right + 3.0f, 0.0f, right, true},
               {right, 5.0f, right - 5.0f, true},
               {left - 1.0f, 5.0f, left + 5.0f, true},
               {left / 2.0f, 0.0f, left / 2.0f, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(AiSetLateralTarget(&car, c.target, c.margin), c.clamped) << c.target;
    EXPECT_FLOAT_EQ(car.rail.lateralTarget, c.expected) << c.target;
  }
  // Narrowed to 3 either side: margin 5 leaves the middle.
  RailSection& narrow = const_cast<RailSection&>(GetRacingLine(0)[0]);
  narrow.narrowestLeft = -3.0f;
  narrow.narrowestRight = 3.0f;
  for (float target : {-10.0f, -2.0f, 2.0f, 10.0f}) {
    AiSetLateralTarget(&car, target, 5.0f);
    EXPECT_FLOAT_EQ(car.rail.lateralTarget, 0.0f) << target;
  }
}

// The weapon step with no human car ahead fires nothing and leaves the
// target ahead the missiles fly at.
TEST_F(AiCarTest, WeaponStepKeepsTheTargetAhead) {
  WriteDemoTrack();
  StartRace(3);
  Frames(30);
  AiCar& car = gAiCars[0];
  car.targetAhead = &gAiCars[1];
  car.weaponTimer = 0.79f;
  const float energy = car.gunEnergy;
  AIWeaponUse(&car);
  EXPECT_EQ(car.weaponTimer, 0.0f);
  EXPECT_EQ(car.targetAhead, &gAiCars[1]);
  EXPECT_EQ(car.gunEnergy, energy);
}

// The traffic walk ends even for a car that is not in the running order
// with every other car close ahead.
TEST_F(AiCarTest, TrafficWalkEndsOutsideTheOrder) {
  WriteDemoTrack();
  StartRace(3);
  Frames(2);
  AiCar& outside = gAiCars[0];
  RemoveFromRunningOrder(&outside);
  for (int j = 1; j < 3; ++j) gAiCars[j].rail.index = outside.rail.index + float(j);
  for (uint32_t f = 0; f < 4; ++f) {
    gFrameCounter = f;
    AiTraffic(&outside);
  }
  SUCCEED();
}

// A player car leaving play drives on under computer control in a record
// that answers as a computer car; with every record in use nothing moves.
TEST_F(AiCarTest, HandOverCopiesTheCarAndKeepsItsRecordsBound) {
  WriteDemoTrack();
  Car& car = gCars[0];
  Process* p = ProcessCreate(1, [](Process* q) { return ProcessWait(q, PROCESS_TIMER, 0, 1); });
  ASSERT_NE(p, nullptr);
  p->data = &car;
  car.process = p;
  car.record = &gGameDb.cars[0];
  car.flags() = kCarLocalPlayer;
  car.lapState = 2;
  car.energy = 123.0f;
  car.raceDistance = 777.0f;
  InitRigidBody(&car.body, &gGameDb.cars[0].shape);
  RigidBodySetPosition(&car.body, {1.0f, 2.0f, 3.0f});
  car.rail.line = 0;
  car.rail.count = GetGhostPath(0, &car.rail.samples);
  car.collider = AddCollider(&car.body, kColliderPlayerCar, ~0u, ~0u, 0, ~0u);
  ASSERT_NE(ProcessCreate(-1, RaceTaskStart), nullptr);
  Frame();
  AddToRunningOrder(&car);

  gAiHandOverCount = kAiHandOverCount;
  AiHandOver(p);
  EXPECT_EQ(gAiHandOverCount, kAiHandOverCount);
  EXPECT_EQ(p->data, &car);

  gAiHandOverCount = 0;
  AiHandOver(p);
  ASSERT_EQ(gAiHandOverCount, 1);
  AiCar& record = gAiHandOverCars[0];
  EXPECT_EQ(p->data, &record);
  EXPECT_EQ(record.energy, 123.0f);
  EXPECT_EQ(record.raceDistance, 777.0f);
  EXPECT_EQ(record.body.centre.x, 1.0f);
  EXPECT_EQ(record.tactic, kAiTacticCruise);
  EXPECT_FALSE(record.IsHuman());
  EXPECT_TRUE(record.flags() & kCarHandedOver);
  EXPECT_EQ(p->function, AiCarOnRail);
  ASSERT_NE(record.collider, nullptr);
  EXPECT_EQ(record.collider->category, kColliderComputerCar);
  // The record answers as a computer car: a hit knocks it off the rail
  // (once it races again: the hand-over marks it out of the race).
  record.flags() &= ~kCarHandedOver;
  CarBase& base = record;
  EXPECT_TRUE(base.TakeDamage(p, 0, 10.0f, nullptr, -1));
  EXPECT_EQ(record.energy, 113.0f);
  EXPECT_TRUE(record.aiFlags & AI_NEEDS_PHYSICS);
}

}  // namespace
