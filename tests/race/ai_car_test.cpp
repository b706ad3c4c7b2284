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
#include "race/de_res.h"
#include "race/car_looks.h"
#include "engine/sprites.h"
#include "race/cluster_bomb.h"
#include "race/weapons.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "race/race_camera.h"
#include "platform/debug_output.h"
#include "engine/camera.h"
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
 protected:
  std::string trackHostBase_;
  std::string trackGamePath_;
  float trackExtent_ = 0.0f;

 public:
  void SetUp() override {
    GameDbTest::SetUp();
    gSceneFrameRate = 30;
    gFrameTime = 1.0f / 30.0f;
    // The engine's start-up sets up the effect tables; a missile's blast
    // takes an emitter from them, and the tear-down frees what is in use.
    N3D_ClearParticleTables();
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
    // Four gears as the game database derives them: values 0.05 .. 0.25 for
    // gears 0 .. 4.
    float ratios[5];
    for (int g = 0; g <= 4; ++g) ratios[g] = 1.0f / (0.05f * float(g + 1));
    SetCarGears(&record.handling, 1.0f, ratios, 4);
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
    N3D_ClearSpriteTable();
    N3D_FreeParticles();
    ClearClusterBombs();
    ForgetWeaponScene();
    N3D_ReleaseAll();
    SetCarServices(CarServices{});
    SetRaceControlServices(RaceControlServices{});
    MobDestroyAll();
    DisplayListFree();
    FreeRacingLines();
    FreeGround();
    FreeWalls();
    FreeDeresGrid();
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
    trackHostBase_ = base;
    trackExtent_ = 2.0f * t.halfExtent;
    ASSERT_TRUE(tools::WriteHostFile(base + ".walls", walls.Finish()));
    ASSERT_TRUE(tools::WriteHostFile(base + ".gnd", tools::TrackGroundFile(t)));
    const std::string game = "data\\models\\tracks\\" + t.circuit + "\\" + t.length + "\\" + t.circuit;
    trackGamePath_ = game;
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
    gFrameCounter = 0;  // as the countdown leaves it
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

  // A de-res surface lying flat, 20 units square round the point at the
  // height, facing up and down.
  void LoadDeresSheet(const Vec3& at, float height) {
    tools::WallGridFile deres;
    deres.magic = "WL14";
    deres.extentX = deres.extentY = trackExtent_;
    const Vec3 a{at.x - 10, at.y - 10, height}, b{at.x + 10, at.y - 10, height};
    const Vec3 c{at.x + 10, at.y + 10, height}, d{at.x - 10, at.y + 10, height};
    deres.AddTriangle(a, b, c);
    deres.AddTriangle(a, c, d);
    deres.AddTriangle(a, c, b);
    deres.AddTriangle(a, d, c);
    ASSERT_TRUE(tools::WriteHostFile(trackHostBase_ + ".deres", deres.Finish()));
    ASSERT_TRUE(LoadDeresGrid(trackGamePath_.c_str()));
  }

  // The world stopped and started again for another race on the same track.
  static void RestartWorld() {
    StopRace();
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    InitCollisions();
    RaceClockReset();
    for (AiCar& car : gAiCars) car = AiCar{};
    gCars[0] = Car{};
  }

  // Player 1's car parked on the line `ahead` index units ahead of the car,
  // in the running order with an idle process of its own.
  Car& ParkHumanAhead(const AiCar& car, float ahead) {
    Car& human = gCars[0];
    human.record = &gGameDb.cars[0];
    human.energy = 300.0f;
    human.timeLeft = 1000.0f;
    InitRigidBody(&human.body, &gGameDb.cars[0].shape);
    human.rail = car.rail;
    human.flags() = kCarLocalPlayer;  // the follower's flags are the car's
    RailSetIndex(&human.rail, car.rail.index + ahead);
    human.rail.lateralOffset = 0.0f;
    RigidBodySetOrientation(&human.body, human.rail.current.orientation);
    RigidBodySetPosition(&human.body, human.rail.current.position);
    human.collider = AddCollider(&human.body, kColliderPlayerCar, ~0u, ~kColliderPickup, 0, ~kColliderShot);
    Process* p = ProcessCreate(1, [](Process* q) { return ProcessWait(q, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1); });
    p->data = &human;
    human.process = p;
    AddToRunningOrder(&human);
    return human;
  }

  // Every section of the main line 20 wide either side of the line, so that
  // no narrowing ahead steers the cars.
  static void WidenSections() {
    auto* sections = const_cast<RailSection*>(GetRacingLine(0));
    for (int32_t k = 0; k < GetRacingLineCount(0); ++k) {
      sections[k].narrowestLeft = -20.0f;
      sections[k].narrowestRight = 20.0f;
    }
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

// The race itself takes a track speed or ratings that no loader would pass
// (a speed factor of 1e12, strength and ratings of 2^31 - 1): the cars race
// on from the green light, every rail index stays a sample number of its
// line and no car's energy wraps below zero. The speed and rate their
// followers take are held to what the race takes, so that no car's motion
// needs putting back.
TEST_F(AiCarTest, CarsOfAFarTooLargeSpeedOrRatingRaceOnTheirLines) {
  WriteDemoTrack();
  gGameDb.GetTrackRecord(0)->info.aiSpeed = 1e12f;
  CarRecord& record = gGameDb.cars[0];
  for (uint32_t& r : record.ratings) r = 0x7FFFFFFF;
  record.rating100 = 0x7FFFFFFF;
  record.strength = 0x7FFFFFFF;
  const uint32_t putBack = CarMotionsPutBack();
  StartRace(4);
  for (int f = 0; f < 90 && !HasFailure(); ++f) {
    Frame();
    for (int j = 0; j < 4; ++j) {
      const AiCar& car = gAiCars[j];
      ASSERT_TRUE(car.rail.index >= 0.0f && car.rail.index <= float(car.rail.count)) << "car " << j << " frame " << f;
      ASSERT_GT(car.energy, 0.0f) << "car " << j;
      ASSERT_LE(car.rail.speed, kMostRailSpeed) << "car " << j << " frame " << f;
      ASSERT_LE(car.rail.rate, kMostRailSpeed) << "car " << j << " frame " << f;
    }
  }
  EXPECT_EQ(CarMotionsPutBack(), putBack);
}

// A computer car whose body is given a motion that is no number, or one far
// past anything a race reaches (the contact of a bad car, a value no loader
// caught), is put back on its line at rest before anything reads it, and
// races on; the log says so once for the car and race however often it
// comes. The cars beside it, the camera that views it and the camera's
// listener, the ear of the 3D sounds, never take the value.
TEST_F(AiCarTest, AComputerCarsMotionThatIsNoNumberOrFarTooLargeIsPutBackOnItsLine) {
  WriteDemoTrack();
  const float nan = std::nanf("");
  const struct {
    const char* what;
    Vec3 velocity;
    Vec3 angularMomentum;
  } cases[] = {
      {"a velocity that is no number", {nan, 0.0f, 0.0f}, {}},
      {"a velocity of 1e30", {1e30f, -1e30f, 0.0f}, {}},
      {"a spin of 1e30", {}, {1e30f, 0.0f, 1e30f}},
  };
  auto usable = [](const Vec3& v, float most) {
    return std::fabs(v.x) <= most && std::fabs(v.y) <= most && std::fabs(v.z) <= most;
  };
  const std::string log = folder_ + "/race.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  gRaceSelection.cameraView = 3;
  N3D_CAMERA* camera = CreateRaceCameras(0);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(CreateRaceCameras(1), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The camera runs after the cars, as the race start orders them.
    ASSERT_NE(ProcessCreate(0, CameraProcessStart), nullptr);
    StartRace(4);
    Frames(20);
    AiCar& bad = gAiCars[1];
    SetPlayerCar(&bad);
    const uint32_t putBack = CarMotionsPutBack();
    const float distance = bad.raceDistance;
    // Once while the start's jostle has it under its hover forces, once
    // while it rides its line.
    ASSERT_EQ(bad.process->function, AiCarDrive);
    for (int hit = 0; hit < 2 && !HasFailure(); ++hit) {
      if (hit == 1)
        for (int f = 0; f < 300 && bad.process->function != AiCarOnRail; ++f) Frame();
      ASSERT_EQ(bad.process->function, hit == 0 ? AiCarDrive : AiCarOnRail);
      bad.body.velocity = c.velocity;
      bad.body.angularMomentum = c.angularMomentum;
      for (int f = 0; f < 30 && !HasFailure(); ++f) {
        Frame();
        UpdateRaceCamera();
        N3D_UpdateAllEntities();
        for (int j = 0; j < 4; ++j) {
          const RigidBody& body = gAiCars[j].body;
          ASSERT_TRUE(usable(body.centre, 100000.0f) && usable(body.velocity, 1000.0f) &&
                      usable(body.angularMomentum, 1e6f))
              << "car " << j << " hit " << hit << " frame " << f;
        }
        ASSERT_TRUE(usable({camera->position[0], camera->position[1], camera->position[2]}, 100000.0f))
            << "hit " << hit << " frame " << f;
        const Mob* ear = GetCameraListener();
        ASSERT_NE(ear, nullptr);
        ASSERT_TRUE(usable({ear->position[0], ear->position[1], ear->position[2]}, 100000.0f))
            << "hit " << hit << " frame " << f;
      }
    }
    EXPECT_EQ(CarMotionsPutBack(), putBack + 2);
    // On its line, and racing on.
    Frames(90);
    EXPECT_LT(std::fabs(bad.body.centre.z - bad.rail.current.position.z), 3.0f);
    EXPECT_LT(std::fabs(bad.rail.lateralOffset), 25.0f);
    EXPECT_GT(bad.raceDistance, distance + 20.0f);
    RestartWorld();
  }
  platform::DebugOutputSetFile("");
  gRaceCameras[0] = gRaceCameras[1] = nullptr;
  std::ifstream in(log);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  const std::string line = "computer car 1 moves by values that are no number";
  for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 3) << all;
}

// A track record read from outside can put a grid place anywhere: a car
// starts on its grid place when the place lies beside the racing line, and
// on the line where its follower stands when the place lies far from it.
TEST_F(AiCarTest, AGridPlaceFarFromTheRacingLineStartsTheCarOnTheLine) {
  WriteDemoTrack();
  float* place = gGameDb.GetTrackRecord(0)->info.grid[0];
  const Vec3 own{place[0], place[1], place[2]};
  AiCar car;
  RailAttachAtIndex(&car.rail, 0.0f);
  const Vec3 line = car.rail.current.position;
  const struct {
    Vec3 place;
    bool onTheTrack;
  } kCases[] = {
      {own, true},
      {{own.x + 3000.0f, own.y, own.z}, false},
      {{1e30f, 1e30f, 0.0f}, false},
      {{-2147483648.0f, 2147483647.0f, -1e30f}, false},
  };
  for (const auto& c : kCases) {
    place[0] = c.place.x, place[1] = c.place.y, place[2] = c.place.z;
    const Vec3 start = CarGridPlace(&car, 0);
    const Vec3 expected = c.onTheTrack ? own : line;
    EXPECT_EQ(start.x, expected.x) << c.place.x;
    EXPECT_EQ(start.y, expected.y) << c.place.x;
    EXPECT_LT(std::fabs(start.z - expected.z), 3.0f) << c.place.x << ": on the ground under it";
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
    RestartWorld();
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
  for (int f = 0; f < 6 * 30 && car.process->function == AICarRespawn; ++f) Frame();
  ASSERT_NE(car.process->function, AICarRespawn);
  // Put on a later sample that the human car neither holds nor stands on.
  int32_t placed = 0;
  Vec3 at{};
  ASSERT_TRUE(AiRespawnSample(&car, &placed, &at));
  const int32_t count = car.rail.count;
  const int32_t later = ((placed - i) % count + count) % count;
  EXPECT_GT(later, 0);
  EXPECT_LT(later, count / 2);
  EXPECT_FALSE(AiRespawnBlocked(at));
  EXPECT_FALSE(AiRespawnNearHuman(at));
  RemoveFromRunningOrder(&human);
}

// A computer car crossing a de-res surface on the frame its blend back onto
// the line ends, or on the frame it would go back to the line from physics
// mode, is respawned: neither step replaces the respawn, and the car races
// on once it has been put back.
TEST_F(AiCarTest, ADeResCrossingKeepsItsRespawnWhenTheCarReturnsToTheLine) {
  WriteDemoTrack();
  for (const bool blending : {true, false}) {
    StartRace(1);
    AiCar& car = gAiCars[0];
    Frames(60);
    ASSERT_EQ(car.process->function, AiCarOnRail);
    // Up to the frame before the car's next de-res test.
    while (((static_cast<uint32_t>(car.gridSlot) + gFrameCounter + 1) & 3) != 0) Frame();
    if (blending) {
      ProcessSetFunction(car.process, AiCarBlendIn);
      car.railBlend = 14.0f / 15.0f;
      car.savedOrientation = car.body.orientation;
      car.entryOffset = {};
    } else {
      ProcessSetFunction(car.process, AiCarDrive);
      car.aiFlags = AI_TIMER_DONE;
      car.physicsFrames = 10;
    }
    const Vec3 centre = car.body.centre;
    LoadDeresSheet(centre, centre.z + 50.0f);
    car.previousPosition = Vec3Add(centre, {0.0f, 0.0f, 100.0f});
    Frame();
    EXPECT_EQ(car.process->function, AICarRespawn) << blending;
    Frames(60);
    EXPECT_NE(car.process->function, AICarRespawn) << blending;
    EXPECT_FALSE(car.flags() & kCarRespawning) << blending;
    FreeDeresGrid();
    RestartWorld();
  }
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

// The engine: each gear, the top one too, by its own value; a gear without
// a value takes the gear below's, never a division by 0; the sound and pitch
// factor of each behaviour class, the first kind's for a class past the
// four.
TEST_F(AiCarTest, EngineRpmAndPitchByGearAndClass) {
  CarRecord& record = gGameDb.cars[0];
  const struct {
    int32_t gear;
    float rpm;
  } gears[] = {{1, 20.0f / 0.1f * 9.549296f}, {3, 20.0f / 0.2f * 9.549296f}, {4, 20.0f / 0.25f * 9.549296f},
               {9, 0.0f}};
  for (const auto& g : gears) {
    const float rpm = AiGearRpm(&record, g.gear, 20.0f);
    EXPECT_TRUE(std::isfinite(rpm)) << g.gear;
    if (g.gear != 9) {
      EXPECT_FLOAT_EQ(rpm, g.rpm) << g.gear;
    }
  }
  record.handling.gearValues[1] = 0.0f;
  EXPECT_FLOAT_EQ(AiGearRpm(&record, 1, 20.0f), 20.0f / 0.05f * 9.549296f);
  const struct {
    uint32_t behaviourClass;
    int32_t sound;
    float factor;
  } classes[] = {{0, 65, 1.1f}, {1, 66, 1.0f}, {2, 67, 1.2f}, {3, 68, 0.9f}, {4, 65, 1.1f}, {0xFFFFFFFF, 65, 1.1f}};
  for (const auto& c : classes) {
    record.behaviourClass = c.behaviourClass;
    EXPECT_EQ(EngineSoundOf(&record), c.sound) << c.behaviourClass;
    EXPECT_FLOAT_EQ(EngineClassFactor(c.behaviourClass), c.factor) << c.behaviourClass;
  }
  EXPECT_EQ(EngineSoundOf(nullptr), 65);
}

// Blocking by race position; the running order's 21st place has no entry.
TEST_F(AiCarTest, BlockingTableByPosition) {
  const int32_t expected[] = {4, 3, 4, 4, 3, 3, 2, 3, 2, 2, 1, 2, 1, 1, 1, 0, 1, 0, 0, 0};
  for (int32_t p = 0; p < 20; ++p) EXPECT_EQ(AiBlockingEntry(p), expected[p]) << p;
  EXPECT_EQ(AiBlockingEntry(20), 0);
  EXPECT_EQ(AiBlockingEntry(-1), 0);
}

// The lateral target held to the section less the margin by the side of
// the line it lies on: equal to the right limit counts as moved, equal in
// size to the left one does not; in a section narrower than two margins or
// lying on one side of the line the side rule, not a plain clamp, decides,
// and the follower then holds the target to the section's own limits.
TEST_F(AiCarTest, LateralTargetIsHeldByTheSideOfTheLine) {
  WriteDemoTrack();
  AiCar car;
  car.rail.line = 0;
  car.rail.count = GetGhostPath(0, &car.rail.samples);
  car.rail.index = 10.0f;
  RailSection& s = const_cast<RailSection&>(GetRacingLine(0)[0]);
  const float left = s.narrowestLeft, right = s.narrowestRight;
  ASSERT_LT(left, -6.0f);
  ASSERT_GT(right, 6.0f);
  const struct {
    float sectionLeft, sectionRight, target, margin, expected;
    bool clamped;
  } cases[] = {{left, right, 0.0f, 5.0f, 0.0f, false},
               {left, right, right + 3.0f, 0.0f, right, true},
               {left, right, right, 5.0f, right - 5.0f, true},
               {left, right, right, 0.0f, right, true},
               {left, right, left, 0.0f, left, false},
               {left, right, left - 1.0f, 5.0f, left + 5.0f, true},
               {left, right, left / 2.0f, 0.0f, left / 2.0f, false},
               // 3 either side, margin 5: left 2, right -2.
               {-3.0f, 3.0f, 10.0f, 5.0f, -2.0f, true},
               {-3.0f, 3.0f, 0.0f, 5.0f, -2.0f, true},
               {-3.0f, 3.0f, -1.0f, 5.0f, -1.0f, false},
               {-3.0f, 3.0f, -10.0f, 5.0f, 2.0f, true},
               // A band from 2 to 12 right of the line.
               {2.0f, 12.0f, -1.0f, 0.0f, 2.0f, false},
               {2.0f, 12.0f, -5.0f, 0.0f, 2.0f, true},
               {2.0f, 12.0f, 1.0f, 0.0f, 1.0f, false}};
  for (const auto& c : cases) {
    s.narrowestLeft = c.sectionLeft;
    s.narrowestRight = c.sectionRight;
    EXPECT_EQ(AiSetLateralTarget(&car, c.target, c.margin), c.clamped) << c.sectionLeft << " " << c.target;
    EXPECT_FLOAT_EQ(car.rail.lateralTarget, c.expected) << c.sectionLeft << " " << c.target;
  }
}

// The weapon step with no human car ahead fires nothing and forgets the
// target it chose last time.
TEST_F(AiCarTest, WeaponStepClearsTheTargetAhead) {
  WriteDemoTrack();
  StartRace(3);
  Frames(30);
  AiCar& car = gAiCars[0];
  car.targetAhead = &gAiCars[1];
  car.weaponTimer = 0.79f;
  const float energy = car.gunEnergy;
  AIWeaponUse(&car);
  EXPECT_EQ(car.weaponTimer, 0.0f);
  EXPECT_EQ(car.targetAhead, nullptr);
  EXPECT_EQ(car.gunEnergy, energy);
}

// A computer car's missile flies at the human its driver chose, not at the
// next car on the track: on a stretch where the line runs straight enough
// for a clear shot, the car ahead of the shooter stands still and lets
// shots through, the player's car is parked 85..195 further on, and the
// seeker locks onto the player's car and hits it.
TEST_F(AiCarTest, AComputerCarsSeekerLocksOntoTheHumanItChose) {
  WriteDemoTrack();
  CarServices services;
  AddWeaponCarServices(&services);
  SetCarServices(services);
  StartRace(2);
  Frames(60);
  AiCar& shooter = gAiCars[0];
  AiCar& between = gAiCars[1];
  auto sample = [&](int32_t i) { return DecodeRailSample(shooter.rail.samples + static_cast<size_t>(i) * kRailSampleBytes); };
  auto at = [&](int32_t i) { return sample(i).position; };
  // Whether the line from i to i + g stays within 6 of the straight shot
  // and a car at i faces along it.
  auto clear = [&](int32_t i, int32_t g) {
    const Vec3 a = at(i), ab = Vec3Normalized(Vec3Sub(at(i + g), a));
    Mat3 pose;
    QuatToMatrix3(pose, sample(i).orientation);
    if (Vec3Dot(Vec3{pose[0], pose[1], pose[2]}, ab) < 0.99f) return false;
    for (int32_t k = i; k <= i + g; ++k) {
      const Vec3 d = Vec3Sub(at(k), a);
      if (Vec3Length(Vec3Sub(d, Vec3Scale(ab, Vec3Dot(d, ab)))) >= 6.0f) return false;
    }
    return true;
  };
  int32_t from = -1, ahead = 0;
  for (int32_t i = 0; i + 200 < shooter.rail.count && from < 0; i += 10)
    for (int32_t g = 195; g >= 85 && from < 0; g -= 10)
      if (clear(i, g)) from = i, ahead = g;
  ASSERT_GE(from, 0);
  // Both computer cars to the stretch; the one ahead stops there.
  auto put = [](AiCar& car, float index) {
    RailSetIndex(&car.rail, index);
    RigidBodySetPosition(&car.body, car.rail.current.position);
    car.previousPosition = car.body.centre;
  };
  put(shooter, static_cast<float>(from));
  put(between, static_cast<float>(from + 10));
  ProcessSetFunction(between.process, [](Process* q) { return ProcessWait(q, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1); });
  SetColliderCategory(between.collider, 0);
  Car& human = ParkHumanAhead(shooter, static_cast<float>(ahead));
  Frame();
  ASSERT_EQ(GetCarAheadOnTrack(&shooter), &between);
  // The player's car right in the shooter's line of fire.
  const Vec3 forward{shooter.body.matrix[0], shooter.body.matrix[1], 0.0f};
  Vec3 spot = Vec3Add(shooter.body.centre, Vec3Scale(Vec3Normalized(forward), Vec3Length(Vec3Sub(at(from + ahead), at(from)))));
  spot.z = GroundHeightAt(spot);
  RigidBodySetPosition(&human.body, spot);

  shooter.pendingPowerUp = POWERUP_SEEKER_MISSILE;
  shooter.weaponTimer = 0.79f;
  const float energy = between.energy;
  Frames(90);
  EXPECT_EQ(shooter.pendingPowerUp, POWERUP_NONE);
  EXPECT_FLOAT_EQ(human.energy, 300.0f - 75.0f);
  EXPECT_EQ(between.energy, energy);
}

// The traffic walk ends even for a car that is not in the running order
// with every other car close ahead, and still steers it past them: both
// lie within 3 on its own offset, so it takes the left of the first.
TEST_F(AiCarTest, TrafficWalkEndsOutsideTheOrder) {
  WriteDemoTrack();
  WidenSections();
  StartRace(3);
  Frames(2);
  AiCar& outside = gAiCars[0];
  RemoveFromRunningOrder(&outside);
  for (int j = 1; j < 3; ++j) {
    gAiCars[j].rail.index = outside.rail.index + float(j);
    gAiCars[j].rail.lateralOffset = outside.rail.lateralOffset;
  }
  outside.rail.lateralTarget = 100.0f;
  for (uint32_t f = 0; f < 4; ++f) {
    gFrameCounter = f;
    AiTraffic(&outside);
  }
  EXPECT_FLOAT_EQ(outside.rail.lateralTarget, outside.rail.lateralOffset - 5.0f);
}

// Damage to a computer car through its class interface: x5 in a Destroyer
// race, halved under antimatter, nothing under a shield, none at all while
// it is being respawned; a hit knocks the car off the rail.
TEST_F(AiCarTest, ComputerCarDamageByRaceAndPowerUp) {
  WriteDemoTrack();
  StartRace(1);
  Frames(60);
  AiCar& car = gAiCars[0];
  ASSERT_EQ(car.process->function, AiCarOnRail);
  static bool destroyer = false;
  RaceControlServices control = GetRaceControlServices();
  control.isDestroyerRace = [] { return destroyer; };
  SetRaceControlServices(control);
  const struct {
    bool destroyer;
    int32_t active;
    uint32_t flags;
    float loss;
  } cases[] = {{false, POWERUP_NONE, 0, 25.0f},         {true, POWERUP_NONE, 0, 125.0f},
               {false, POWERUP_ANTIMATTER, 0, 12.5f},   {true, POWERUP_ANTIMATTER, 0, 62.5f},
               {false, POWERUP_SHIELD, 0, 0.0f},        {true, POWERUP_SHIELD, 0, 0.0f},
               {true, POWERUP_NONE, kCarRespawning, 0.0f}};
  CarBase& base = car;
  for (const auto& c : cases) {
    destroyer = c.destroyer;
    car.activePowerUp = c.active;
    car.flags() |= c.flags;
    car.energy = 1000.0f;
    car.aiFlags &= ~AI_NEEDS_PHYSICS;
    EXPECT_EQ(base.TakeDamage(car.process, 0, 25.0f, &car.body.centre, 0), c.flags == 0) << c.destroyer << c.active;
    EXPECT_FLOAT_EQ(car.energy, 1000.0f - c.loss) << c.destroyer << " " << c.active;
    EXPECT_EQ((car.aiFlags & AI_NEEDS_PHYSICS) != 0, c.flags == 0) << c.destroyer << " " << c.active;
    car.flags() &= ~c.flags;
  }
  car.activePowerUp = POWERUP_NONE;
  car.aiFlags |= AI_NEEDS_PHYSICS;
  Frame();
  EXPECT_EQ(car.process->function, AiCarDrive);
  destroyer = false;
}

// A finished computer car de-reses after a second, but not while a look (a
// shield) is on its body: the de-res waits until the look has ended.
TEST_F(AiCarTest, AFinishedCarDeResesOnceItsLookHasEnded) {
  WriteDemoTrack();
  CarServices services;
  AddWeaponCarServices(&services);
  AddDeResCarServices(&services);
  SetCarServices(services);
  StartRace(1);
  Frames(60);
  AiCar& car = gAiCars[0];
  car.pendingPowerUp = POWERUP_SHIELD;
  UsePowerUp(&car);
  Frame();
  ASSERT_NE(GetCarLookProcess(&car), nullptr);
  car.lapState = kLapStateFinished;
  car.finishTimer = 2.0f;
  Frames(30);
  EXPECT_EQ(car.collider->category, kColliderComputerCar);
  Frames(200);
  EXPECT_EQ(car.collider->category, 0u);
}

// The rubber band through the race frame, for one computer car: the speed
// its speed step wants on the frame it runs. With the human lead H far
// ahead and car AI level 0 nothing holds the car back; at H = 0 the car,
// the last computer car and above H - 500, is cut to 2/15 (f = 1300 /
// 1500); level 5 adds 1/12 below H + 100 and nothing above; nitro doubles
// the plain wanted speed even where a corner or slope cuts it; a human
// leader 1000 ahead gives R = 20 and F = (1 + catch-up) x speed rating.
TEST_F(AiCarTest, RubberBandSpeedControl) {
  WriteDemoTrack();
  struct Wanted {
    float speed;     // the wanted speed set on the tracker
    float straight;  // F x speed factor x track speed x the start boost
  };
  auto wanted = [this](int frames, float lead, int32_t level, bool nitro) {
    RestartWorld();
    StartRace(1);
    AiCar& car = gAiCars[0];
    Frames(frames);
    while (((static_cast<uint32_t>(car.gridSlot) + gFrameCounter + 1) & 3) != 0) Frame();
    gLeadingRaceDistance = car.raceDistance + lead;
    gLastAiDistance = car.raceDistance;
    gCarAI = level;
    if (nitro) {
      car.activePowerUp = POWERUP_NITRO;
      car.powerUpTimer = 30.0f;
    }
    const float boost = gAiStartTimer >= 3.0f ? 1.5f : 1.2f;
    Frame();
    gCarAI = 0;
    return Wanted{car.rail.targetSpeed, car.speedRating * car.aiSpeedFactor * gAiTrackSpeed * boost};
  };
  // A moment where the line ahead cuts the wanted speed.
  int frames = 0;
  Wanted free{};
  for (int n = 60; n <= 600 && !frames; n += 30) {
    free = wanted(n, 1000.0f, 0, false);
    if (free.speed < 0.99f * free.straight) frames = n;
  }
  ASSERT_GT(frames, 0);
  const float v = free.speed;
  const struct {
    float lead;
    int32_t level;
    float factor;
  } cases[] = {{0.0f, 0, 2.0f / 15.0f},
               {1000.0f, 5, 13.0f / 12.0f},
               {-50.0f, 5, 2.0f / 15.0f * 13.0f / 12.0f},
               {-150.0f, 5, 2.0f / 15.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(wanted(frames, c.lead, c.level, false).speed, v * c.factor, v * 1e-4f) << c.lead << " " << c.level;
  const Wanted nitro = wanted(frames, 1000.0f, 0, true);
  EXPECT_NEAR(nitro.speed, 2.0f * nitro.straight, nitro.straight * 1e-4f);

  RestartWorld();
  StartRace(1);
  AiCar& car = gAiCars[0];
  Frames(60);
  Car& human = ParkHumanAhead(car, 80.0f);
  human.raceDistance = car.raceDistance + 2000.0f;
  Frames(4);
  EXPECT_FLOAT_EQ(gLeadGap, 1000.0f);
  EXPECT_NEAR(gAiUpdate.rate, 20.0f, 1e-4f);
  EXPECT_NEAR(gAiUpdate.speed, (1.0f + car.catchUpRating) * car.speedRating, 1e-5f);
}

// Tactics through the race frame: a new car waits up to 1.5 s, then
// cruises; a human car 15..100 behind the leading computer car makes it
// block, moving into the human's path, and cruise again once the human has
// dropped back; a car 3..30 ahead makes it overtake, 7 to one side of it.
TEST_F(AiCarTest, TacticsWaitBlockAndOvertake) {
  WriteDemoTrack();
  WidenSections();
  StartRace(1);
  AiCar& car = gAiCars[0];
  Frames(4);
  EXPECT_EQ(car.tactic, kAiTacticWait);
  Frames(56);
  EXPECT_EQ(car.tactic, kAiTacticCruise);
  ASSERT_GT(car.aiSpeedFactor, 1.0f);

  Car& human = ParkHumanAhead(car, -50.0f);
  human.rail.lateralOffset = 3.0f;
  human.raceDistance = car.raceDistance - 50.0f;
  auto follow = [&](float behind) {
    RailSetIndex(&human.rail, car.rail.index - behind);
    human.rail.lateralOffset = 3.0f;
  };
  for (int f = 0; f < 8; ++f) {
    follow(50.0f);
    Frame();
  }
  EXPECT_EQ(car.tactic, kAiTacticBlock);
  EXPECT_FLOAT_EQ(car.rail.lateralTarget, 3.0f);
  for (int f = 0; f < 8; ++f) {
    follow(150.0f);
    Frame();
  }
  EXPECT_EQ(car.tactic, kAiTacticCruise);
  EXPECT_FLOAT_EQ(car.rail.lateralTarget, 0.0f);

  RailSetIndex(&human.rail, car.rail.index + 25.0f);
  human.rail.lateralOffset = 0.0f;
  Frames(8);
  EXPECT_EQ(car.tactic, kAiTacticOvertake);
  EXPECT_FLOAT_EQ(std::fabs(car.rail.lateralTarget), 7.0f);
}

// A damaged computer car between the repair lane's entry marks turns into
// the lane while the race runs, but not on the last lap.
TEST_F(AiCarTest, ADamagedCarTakesTheRepairLaneButNotOnTheLastLap) {
  WriteDemoTrack();
  ASSERT_LT(gLaneEntryFirst + 4.0f, gLaneEntryLast);
  for (const int32_t phase : {kRacePhaseRacing, kRacePhaseLastLap}) {
    RestartWorld();
    StartRace(1);
    AiCar& car = gAiCars[0];
    Frames(30);
    RailSetIndex(&car.rail, gLaneEntryFirst + 1.0f);
    gRacePhase = phase;
    car.energy = static_cast<float>(GetCarMaxEnergy(&car)) / 4.0f;
    Frames(2);
    EXPECT_EQ(car.rail.line, phase == kRacePhaseRacing ? 1 : 0) << phase;
  }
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
