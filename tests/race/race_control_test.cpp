#include "race/race_control.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/frame_timing.h"
#include "kernel/process.h"
#include "net/net_game.h"
#include "physics/collider.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/keys.h"
#include "race/car.h"
#include "race/race_clock.h"
#include "race/race_scene.h"
#include "race/race_data_check.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"
#include "tests/temp_folder.h"
#include "video/fmv.h"

namespace {

// What race control asked of the camera, the cars and the HUD.
struct Calls {
  std::vector<int32_t> cameraModes;
  std::vector<bool> cameraSwitch;
  int endRaceForPlayer = 0;
  int endDemoRace = 0;
  std::vector<int32_t> pauses;
  int ledIdle = 0;
  int forceRespawns = 0;
  std::vector<int32_t> locateLines;
  bool locateFinds = false;
  float locateIndex = 0.0f;
  std::vector<std::string> hud;
  bool destroyer = false;
};
Calls gCalls;
std::vector<RailSection> gSections[2];

RaceControlServices RecordingServices() {
  RaceControlServices s;
  s.selectCameraMode = [](int32_t mode) { gCalls.cameraModes.push_back(mode); };
  s.enableCameraSwitch = [](bool on) { gCalls.cameraSwitch.push_back(on); };
  s.endRaceForPlayer = [] { gCalls.endRaceForPlayer += 1; };
  s.endDemoRace = [] { gCalls.endDemoRace += 1; };
  s.openPause = [](int32_t media) { gCalls.pauses.push_back(media); };
  s.ledShowIdle = [] { gCalls.ledIdle += 1; };
  s.aiForceRespawn = [](CarBase*) { gCalls.forceRespawns += 1; };
  s.getCarMaxEnergy = [](CarBase*) { return int32_t(100); };
  s.isDestroyerRace = [] { return gCalls.destroyer; };
  s.hudMessage = [](const char* text) { gCalls.hud.push_back(text); };
  s.railLocate = [](int32_t line, const Vec3&, float* index) {
    gCalls.locateLines.push_back(line);
    if (gCalls.locateFinds) *index = gCalls.locateIndex;
    return gCalls.locateFinds;
  };
  s.getRacingLine = [](int32_t line) -> const RailSection* {
    return line >= 0 && line < 2 && !gSections[line].empty() ? gSections[line].data() : nullptr;
  };
  s.getRacingLineCount = [](int32_t line) {
    return line >= 0 && line < 2 ? int32_t(gSections[line].size()) : 0;
  };
  return s;
}

RailSection Section(int32_t kind, float marker = 0.0f) {
  RailSection s{};
  s.kind = kind;
  s.markerValue = marker;
  s.samplesPerSection = kRailSamplesPerSection;
  return s;
}

// A started process system with the race task running, 30 frames a second,
// a main line of 1200 samples and a lap line across x = 0 from y = -200 to
// y = 200.
class RaceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    gCalls = Calls{};
    gSections[0].clear();
    gSections[1].clear();
    SetRaceControlServices(RecordingServices());
    gGameDb.Reset();
    gRaceSelection.networkGame = 0;
    gRaceSelection.difficulty = 5;
    gRaceSelection.recordTime[0] = 36000.0f;
    gRaceSelection.cameraView = 3;
    for (int c = 0; c < kTimeTableClasses; ++c) {
      for (int t = 0; t < kTimeTablePairs; ++t) {
        gRaceSelection.timeTables[c][t][0] = 100 * (c + 1) + 2 * t;      // start time
        gRaceSelection.timeTables[c][t][1] = 100 * (c + 1) + 2 * t + 1;  // bonus time
      }
    }
    gDemoRace = 0;
    gSceneCarryOver = 0;
    gSceneFrameRate = 30;
    gLapLineLeft = {0.0f, -200.0f, 0.0f};
    gLapLineRight = {0.0f, 200.0f, 0.0f};
    gLaneToMainSlope = 1.0f;
    gLaneToMainOffset = 0.0f;
    gRepairZoneStart = 0.0f;
    gRepairZoneEnd = 0.0f;
    ASSERT_TRUE(ProcessSystemStart(0));
    RaceClockReset();
    task_ = ProcessCreate(-1, RaceTaskStart);
    ASSERT_NE(task_, nullptr);
    Frame();  // RaceTaskStart
    gMainLineLength = 1200.0f;
  }
  void TearDown() override {
    ProcessSystemStop();
    SetRaceControlServices(RaceControlServices{});
  }

  // One logic frame: the clock ticks, then the processes run.
  void Frame() {
    RaceClockTick();
    RunProcesses(0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // From the loading phase to the green light, through the intro and the
  // countdown run by the race task.
  void RunToGreen() {
    SetRacePhase(kRacePhaseIntro);
    while (gRacePhase != kRacePhaseGreen) Frame();
  }
  CarBase* MakeCar(uint32_t flags, float distance = 0.0f, float index = 0.0f) {
    cars_.push_back(std::make_unique<CarBase>());
    CarBase* car = cars_.back().get();
    car->flags() = flags;
    car->raceDistance = distance;
    car->rail.index = index;
    car->entrantNumber = uint32_t(cars_.size());
    return car;
  }
  // Drives the car across the lap line in one frame, coming from x = -1.
  void CrossLine(CarBase* car) {
    car->lapProgress = 0.9f;
    car->previousCentre = {-1.0f, 0.0f, 0.0f};
    car->body.centre = {1.0f, 0.0f, 0.0f};
    UpdateCarProgress(car);
  }

  Process* task_ = nullptr;
  std::vector<std::unique_ptr<CarBase>> cars_;
};

TEST_F(RaceControlTest, ClockTicksOneFramePeriodAndTakesThePendingViewedCar) {
  for (uint32_t rate : {30u, 60u}) {
    RaceClockReset();
    gSceneFrameRate = rate;
    gFrameCounter = 0;
    CarBase* car = MakeCar(kCarLocalPlayer);
    SetPlayerCar(car);
    EXPECT_EQ(GetPlayerCar(), nullptr) << "the viewed car changes only at the tick";
    gDisplayedTimeLeft = 0.05f;
    RaceClockTick();
    EXPECT_EQ(GetPlayerCar(), car);
    EXPECT_FLOAT_EQ(gFrameTime, 1.0f / float(rate));
    EXPECT_FLOAT_EQ(gFrameTimeMs, 1000.0f / float(rate));
    EXPECT_FLOAT_EQ(gFrameTimeInverse, float(rate));
    EXPECT_EQ(gFrameCounter, 1u);
    for (int i = 0; i < 200; ++i) RaceClockTick();
    EXPECT_FLOAT_EQ(gDisplayedTimeLeft, -2.0f) << "the displayed time left stops at -2";
    EXPECT_NEAR(gRaceTime, 201.0 / rate, 1e-9);
  }
  CarBase* wreck = MakeCar(kCarWrecked);
  CarBase* viewed = GetPlayerCar();
  SetPlayerCar(wreck);
  RaceClockTick();
  EXPECT_EQ(GetPlayerCar(), viewed) << "a wrecked car is never viewed";

  RaceClockReset();
  EXPECT_EQ(gRacePhase, kRacePhaseLoading);
  EXPECT_EQ(gRaceTime, 0.0);
  EXPECT_EQ(gRaceBestLap, FLT_MAX);
  EXPECT_EQ(GetPlayerCar(), nullptr);
  EXPECT_EQ(gLapCount, 0);
}

TEST_F(RaceControlTest, PhasesRunIntroCountdownAndGreenLightOnTheirClocks) {
  gGameDb.GetRaceSetup()->currentTrack = 5;
  gGameDb.GetTrackRecord(5)->lapRecord.time = 71.5f;
  SetRenderPassEnabled(1, false);
  SetRenderPassEnabled(2, true);
  SetRacePhase(kRacePhaseCountdown);
  EXPECT_EQ(gRacePhase, kRacePhaseLoading) << "only the intro follows the loading";
  SetRacePhase(kRacePhaseIntro);
  EXPECT_EQ(gRacePhase, kRacePhaseIntro);

  Frames(15);
  EXPECT_FALSE(IsRenderPassEnabled(1));
  Frame();  // intro frame 15
  EXPECT_TRUE(IsRenderPassEnabled(1));
  EXPECT_EQ(gCalls.cameraModes.back(), 4) << "the intro camera outside the demo race";

  SetRacePhase(kRacePhaseGreen);  // ignored in the intro, but the race start is told
  EXPECT_EQ(gRacePhase, kRacePhaseIntro);
  EXPECT_EQ(gCalls.cameraModes.back(), 3) << "the remembered view";

  int frames = 16;
  while (gRacePhase == kRacePhaseIntro && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 90, 1) << "3.0 s of intro";
  EXPECT_EQ(gRacePhase, kRacePhaseCountdown);
  EXPECT_EQ(gPhaseClock, 0.0f);
  EXPECT_EQ(gFrameCounter, 0u);
  EXPECT_FALSE(IsRenderPassEnabled(2));
  EXPECT_EQ(gTrackNumber, 5);
  EXPECT_EQ(gLapCount, 2);
  EXPECT_FLOAT_EQ(gRaceBestLap, 71.5f);
  ASSERT_FALSE(gCalls.cameraSwitch.empty());
  EXPECT_TRUE(gCalls.cameraSwitch.back());

  frames = 0;
  while (gRacePhase == kRacePhaseCountdown && frames < 400) {
    Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 180, 1) << "6.0 s of countdown";
  EXPECT_EQ(gRacePhase, kRacePhaseGreen);
  EXPECT_EQ(gRaceTime, 0.0) << "the race time starts at the green light";
  float aiTimer = gAiStartTimer;
  Frames(30);
  EXPECT_NEAR(gAiStartTimer, aiTimer - 1.0f, 1e-4);
  EXPECT_NEAR(gPhaseClock, 1.0f, 1e-4);
}

TEST_F(RaceControlTest, DemoRaceIntroUsesTheTracksideCameraWithoutSwitching) {
  gDemoRace = 1;
  gDemoSound = 1;
  SetRacePhase(kRacePhaseIntro);
  Frame();
  EXPECT_EQ(gCalls.cameraModes.back(), 10);
  EXPECT_FALSE(gCalls.cameraSwitch.back());
  SetRacePhase(kRacePhaseCountdown);
  EXPECT_EQ(gCalls.cameraModes.back(), 4) << "the demo race starts in the intro camera";
  SetEffectVolumes(0);
  gDemoSound = 0;
}

TEST_F(RaceControlTest, RunningOrderSortsByDistanceAndTrackPlace) {
  // flags, race distance, sample index
  struct Row {
    uint32_t flags;
    float distance;
    float index;
  };
  const Row rows[] = {
      {0, 100.0f, 100.0f},           // 0
      {kCarOtherHuman, 900.0f, 50.0f},  // 1
      {0, 500.0f, 500.0f},           // 2
      {kCarLostFit, 2000.0f, 900.0f},  // 3: lost its line, keeps its place
      {kCarLocalPlayer, 700.0f, 700.0f},  // 4
  };
  std::vector<CarBase*> car;
  for (const Row& r : rows) {
    car.push_back(MakeCar(r.flags, r.distance, r.index));
    AddToRunningOrder(car.back());
  }
  EXPECT_EQ(gHumanCarsAdded, 2);
  SortRunningOrder();
  // Race order 1 (900), 4 (700), 2 (500), 3 (lost, stays at 3), 0 (100).
  const int raceOrder[] = {1, 4, 2, 3, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetCarAtRacePosition(i), car[raceOrder[i]]) << i;
    EXPECT_EQ(car[raceOrder[i]]->racePosition, i);
    EXPECT_EQ(FindCarAtPosition(i), car[raceOrder[i]]);
  }
  EXPECT_EQ(GetRaceLeader(), car[1]);
  EXPECT_EQ(GetRacePositionNumber(car[4]), 2);
  EXPECT_EQ(GetCarAhead(car[4]), car[1]);
  EXPECT_EQ(GetCarAhead(car[1]), car[0]) << "ahead of the leader is the last car";
  EXPECT_EQ(GetCarBehind(car[0]), car[1]) << "behind the last car is the leader";
  // Track order 4 (700), 2 (500), 0 (100), 3 (lost, stays at 3), 1 (50).
  const int trackOrder[] = {4, 2, 0, 3, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(car[trackOrder[i]]->trackOrderIndex, i) << i;
  EXPECT_EQ(GetCarAheadOnTrack(car[2]), car[4]);
  EXPECT_EQ(GetCarAheadOnTrack(car[4]), car[1]) << "wraps to the end";
  EXPECT_EQ(GetCarBehindOnTrack(car[1]), car[4]) << "wraps to the start";
  EXPECT_EQ(GetNextHumanOnTrack(car[2], true), car[1]);
  EXPECT_EQ(GetNextHumanOnTrack(car[2], false), car[4]);

  // The human leader's lead over the first computer car behind it (car 2).
  EXPECT_FLOAT_EQ(GetHumanLead(), 400.0f);
  EXPECT_FLOAT_EQ(GetGapToLeader(car[0]), 800.0f);
  EXPECT_FLOAT_EQ(GetGapToLeader(car[1]), 0.0f);

  Collider collider{};
  car[2]->collider = &collider;
  EXPECT_EQ(FindCarByCollider(&collider), car[2]);
  Collider other{};
  EXPECT_EQ(FindCarByCollider(&other), nullptr);
}

TEST_F(RaceControlTest, HumanLeadWithoutComputerCarsIsTwoLaps) {
  gMainLineLength = 1200.7f;
  CarBase* human = MakeCar(kCarLocalPlayer, 50.0f);
  AddToRunningOrder(human);
  EXPECT_FLOAT_EQ(GetHumanLead(), 2400.0f);
  CarBase* computer = MakeCar(0, 60.0f);
  AddToRunningOrder(computer);
  SortRunningOrder();
  EXPECT_FLOAT_EQ(GetHumanLead(), 0.0f) << "a computer car leads";
}

TEST_F(RaceControlTest, GreenLightIsTheFirstCrossingAndGivesTheStartAllowance) {
  RunToGreen();
  gTrackNumber = 3;
  CarBase* car = MakeCar(kCarLocalPlayer);
  car->carriedSeconds = 4;
  AddToRunningOrder(car);
  UpdateCarProgress(car);
  EXPECT_EQ(car->lapState, 1);
  EXPECT_EQ(car->lapsCompleted, 0);
  // class 0, track 3: start time 106, + 4 carried - difficulty 5 + 5.
  EXPECT_FLOAT_EQ(car->timeLeft, 110.0f);
  EXPECT_EQ(car->carriedSeconds, 0);
  EXPECT_EQ(car->bestLap, FLT_MAX);
}

TEST_F(RaceControlTest, LapsCountOnlyForwardAndAfterTwentySeconds) {
  RunToGreen();
  CarBase* car = MakeCar(kCarLocalPlayer);
  AddToRunningOrder(car);
  UpdateCarProgress(car);  // the green light
  ASSERT_EQ(car->lapsCompleted, 0);
  float allowance = car->timeLeft;

  car->lapTime = 19.0f;
  CrossLine(car);
  EXPECT_EQ(car->lapsCompleted, 0) << "a crossing within 20 s is ignored";

  car->lapTime = 30.0f;
  car->lapProgress = 0.5f;  // crossing backwards: not beyond two thirds of the lap
  car->previousCentre = {-1.0f, 0.0f, 0.0f};
  car->body.centre = {1.0f, 0.0f, 0.0f};
  UpdateCarProgress(car);
  EXPECT_EQ(car->lapsCompleted, 0);

  car->lapTime = 30.0f;
  car->previousCentre = {-1.0f, 300.0f, 0.0f};  // beside the line's end
  car->body.centre = {1.0f, 300.0f, 0.0f};
  car->lapProgress = 0.9f;
  UpdateCarProgress(car);
  EXPECT_EQ(car->lapsCompleted, 0);

  car->lapTime = 30.0f;
  CrossLine(car);
  EXPECT_EQ(car->lapsCompleted, 1);
  EXPECT_EQ(car->lapState, 2);
  EXPECT_NEAR(car->lapTimes[0], 30.0f - gFrameTime * 0.5f, 1e-4);
  EXPECT_EQ(car->lastLap, car->lapTimes[0]);
  EXPECT_EQ(car->bestLap, car->lapTimes[0]);
  EXPECT_TRUE(car->flags() & kCarNewLapRecord) << "below the record time of 36000 s";
  EXPECT_FLOAT_EQ(gRaceSelection.recordTime[0], car->lapTimes[0]);
  // The lap's bonus time of class 0, track 0 (101) + 0 - 5 + 5.
  EXPECT_NEAR(car->timeLeft, allowance - 4 * gFrameTime + 101.0f, 1e-3);
  EXPECT_EQ(gRacePhase, kRacePhaseLastLap) << "with two laps the first lap leads to the last";
}

TEST_F(RaceControlTest, FirstHumanToFinishEndsTheRaceAndOthersArePlacedInRaceOrder) {
  RunToGreen();
  CarBase* human = MakeCar(kCarLocalPlayer, 0.0f);
  CarBase* slow = MakeCar(0, 10.0f);
  CarBase* fast = MakeCar(0, 20.0f);
  for (CarBase* c : {human, slow, fast}) AddToRunningOrder(c);
  UpdateCarProgress(human);
  for (int lap = 0; lap < 2; ++lap) {
    human->lapTime = 40.0f;
    CrossLine(human);
  }
  EXPECT_EQ(human->lapState, kLapStateFinished);
  EXPECT_EQ(gRacePhase, kRacePhaseFinished);
  EXPECT_EQ(gCalls.endRaceForPlayer, 1);
  EXPECT_EQ(gCalls.ledIdle, 1);
  EXPECT_EQ(gHumanCarsFinished, 1);
  EXPECT_EQ(gFirstFinishTime, gPhaseClock);
  EXPECT_EQ(gCalls.cameraModes.back(), 3) << "the finish camera after the trackside one";
  EXPECT_FALSE(gCalls.cameraSwitch.back());
  ASSERT_EQ(gFinishList.filled, 3);
  EXPECT_EQ(gFinishList.entries[0].car, human);
  EXPECT_EQ(gFinishList.entries[0].finished, 1);
  // The others by the race order at the time (distances 10 and 20, unsorted
  // since the green light: entry order).
  EXPECT_EQ(gFinishList.entries[1].car, slow);
  EXPECT_EQ(gFinishList.entries[2].car, fast);
  EXPECT_EQ(gFinishList.entries[1].finished, 0);
  EXPECT_EQ(slow->finishTime, gPhaseClock);
  EndRace();
  EXPECT_EQ(gCalls.endRaceForPlayer, 1) << "the race ends once";
}

// The check before a credit takes a start time only when the race gives a
// car at its top speed the time to reach its first time extension, the end
// of its first lap, with every Difficulty the operator can set (0..10), in a
// race and in a Destroyer race: it agrees with the time the race gives.
TEST_F(RaceControlTest, TheStartTimeCheckAgreesWithTheTimeTheRaceGives) {
  gTrackNumber = 5;
  CarRecord record{};
  record.bodyModel = 1;  // class 0
  CarBase car;
  car.record = &record;
  car.flags() = kCarOtherHuman;
  int32_t& entry = gRaceSelection.timeTables[0][5][0];
  const int32_t kept = entry;
  const int32_t keptDifficulty = gDifficulty;
  constexpr float kLap = 2902.0f;  // ThePole Iridium's main line
  for (int32_t difficulty = 0; difficulty <= 10; ++difficulty) {
    SCOPED_TRACE(difficulty);
    gDifficulty = difficulty;
    int accepted = 0, refused = 0;
    for (int32_t start = -1; start <= 40; ++start) {
      entry = start;
      float least = 36000.0f;
      for (const bool destroyer : {false, true}) {
        gCalls.destroyer = destroyer;
        car.lapsCompleted = 0;
        car.carriedSeconds = 0;
        GiveTimeAllowance(&car, true);
        least = std::min(least, car.timeLeft);
      }
      const bool reached = start > 0 && least - kOutOfTime >= kLap / kCarTopSpeed;
      const std::string problem = StartTimeProblem(start, kLap, difficulty);
      EXPECT_EQ(problem.empty(), reached) << start << " s: " << problem;
      (reached ? accepted : refused) += 1;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 2);
  }
  EXPECT_EQ(StartTimeProblem(3, kLap, 10),
            "a start time of 3 s, -2 s with Difficulty 10: its lap takes at least 14.5 s, so the race would be out "
            "of time before its first time extension");
  gCalls.destroyer = false;
  gDifficulty = keptDifficulty;
  entry = kept;
}

TEST_F(RaceControlTest, TimeAllowanceByClassTrackAndRaceKind) {
  struct Case {
    uint32_t bodyModel;
    int32_t classOffset;
  };
  const Case cases[] = {{22, 24}, {29, 24}, {40, 24}, {51, 24}, {23, 48}, {30, 48},
                        {41, 48}, {52, 48}, {57, 72}, {1, 0},   {56, 0}};
  CarRecord record{};
  for (const Case& c : cases) {
    record.bodyModel = c.bodyModel;
    CarBase car;
    car.record = &record;
    EXPECT_EQ(TimeTableClassOffset(&car), c.classOffset) << c.bodyModel;
  }
  gTrackNumber = 2;
  record.bodyModel = 23;  // class 2: table values 300 + ...
  CarBase car;
  car.record = &record;
  car.flags() = kCarOtherHuman;
  car.lapsCompleted = 0;
  car.carriedSeconds = 7;
  GiveTimeAllowance(&car, true);
  EXPECT_FLOAT_EQ(car.timeLeft, 304.0f + 7 - 5 + 5);
  EXPECT_EQ(car.carriedSeconds, 0);
  car.lapsCompleted = 1;  // the last lap of two: the next entry, the next track's start time
  GiveTimeAllowance(&car, false);
  EXPECT_FLOAT_EQ(car.lastAllowance, 306.0f + 5 - 5);
  EXPECT_FLOAT_EQ(car.timeLeft, 311.0f + 306.0f);

  gCalls.destroyer = true;
  car.carriedSeconds = 9;
  GiveTimeAllowance(&car, true);
  EXPECT_FLOAT_EQ(car.timeLeft, 305.0f) << "the Destroyer race gives the table value alone";

  car.timeLeft = 0.0f;
  GiveTimeAllowance(&car, false);
  EXPECT_EQ(car.timeLeft, 0.0f) << "no lap allowance once the time is 0";
  gCalls.destroyer = false;

  // A time table and carried seconds from damaged files: no overflow, and
  // an allowance of at most ten hours either way, which the time left can
  // take in whole seconds.
  int32_t& entry = gRaceSelection.timeTables[2][2][0];
  const int32_t kept = entry;
  const struct {
    int32_t table, carried;
    bool destroyer;
    float allowance;
  } damaged[] = {{INT32_MAX, INT32_MAX, false, 36000.0f}, {INT32_MIN, INT32_MIN, false, -36000.0f},
                 {100, INT32_MAX, false, 36000.0f},       {INT32_MAX, 0, true, 36000.0f},
                 {35990, 10, false, 36000.0f},            {35990, 11, false, 36000.0f}};
  for (const auto& d : damaged) {
    entry = d.table;
    car.lapsCompleted = 0;
    car.carriedSeconds = d.carried;
    gCalls.destroyer = d.destroyer;
    GiveTimeAllowance(&car, true);
    EXPECT_FLOAT_EQ(car.timeLeft, d.allowance) << d.table << " " << d.carried;
  }
  entry = kept;
  gCalls.destroyer = true;

  CarBase computer;
  computer.timeLeft = 1.0f;
  GiveTimeAllowance(&computer, true);
  EXPECT_EQ(computer.timeLeft, 1.0f) << "computer cars have no time limit";

  gCalls.destroyer = false;
  record.bodyModel = 57;  // the last class on the last track of the record tracks
  gTrackNumber = 23;
  car.lapsCompleted = 0;
  GiveTimeAllowance(&car, true);
  EXPECT_FLOAT_EQ(car.timeLeft, 0.0f) << "an entry past the table counts as 0";
}

TEST_F(RaceControlTest, HumanCarOutOfTimeLeavesTheRaceWhileDriving) {
  RunToGreen();
  CarBase* car = MakeCar(kCarLocalPlayer);
  AddToRunningOrder(car);
  car->timeLeft = -1.99f;
  UpdateCarProgress(car);  // the green light gives the start allowance first
  EXPECT_GT(car->timeLeft, 0.0f);
  car->timeLeft = -1.99f;
  UpdateCarProgress(car);
  EXPECT_EQ(car->lapState, kLapStateOutOfTime);
  EXPECT_FLOAT_EQ(gDisplayedTimeLeft, car->timeLeft);

  // At the green light the HUD's time is the start allowance, in the very
  // frame it is given: the time counted down before it is never shown.
  CarBase* starter = MakeCar(kCarLocalPlayer);
  AddToRunningOrder(starter);
  starter->timeLeft = -9.02f;
  UpdateCarProgress(starter);
  EXPECT_GT(gDisplayedTimeLeft, 0.0f);
  EXPECT_FLOAT_EQ(gDisplayedTimeLeft, starter->timeLeft);

  CarBase* waiting = MakeCar(kCarOtherHuman);  // before the first crossing
  waiting->timeLeft = -5.0f;
  gRacePhase = kRacePhaseCountdown;
  UpdateCarProgress(waiting);
  EXPECT_EQ(waiting->lapState, kLapStateBeforeStart);
}

// The world check of a linked race covers what decides the race: each car's
// laps, lap state and time left. A cabinet whose time tables give another
// allowance checks another world from the green light on, though every car
// stands where it stands on the others; the order the cars were entered in
// does not count.
TEST_F(RaceControlTest, TheWorldCheckOfALinkedRaceCoversEachCarsLapsAndTimeLeft) {
  NetServices net;
  net.raceStanding = RaceStandingBytes;
  NetSetServices(net);
  gRaceSelection.networkGame = 1;
  RunToGreen();
  CarBase* human = MakeCar(kCarOtherHuman);
  CarBase* computer = MakeCar(0);
  AddToRunningOrder(computer);
  AddToRunningOrder(human);
  UpdateCarProgress(human);  // the start allowance
  auto check = [] {
    uint32_t c = 0;
    NetComputeSyncCheck(&c);
    return c;
  };
  const uint32_t same = check();
  // Another cabinet's table of six seconds for this track.
  int32_t& start = gRaceSelection.timeTables[0][2 * gTrackNumber][0];
  const int32_t shipped = start;
  start = 6;
  GiveTimeAllowance(human, true);
  EXPECT_NE(check(), same);
  start = shipped;
  GiveTimeAllowance(human, true);
  EXPECT_EQ(check(), same);
  struct Case {
    const char* name;
    CarBase* car;
    void (*change)(CarBase&);
  } cases[] = {{"a frame's time less", human, [](CarBase& c) { c.timeLeft -= 1.0f / 30.0f; }},
               {"a lap more", computer, [](CarBase& c) { c.lapsCompleted += 1; }},
               {"out of time", human, [](CarBase& c) { c.lapState = kLapStateOutOfTime; }},
               {"finished", computer, [](CarBase& c) { c.lapState = kLapStateFinished; }}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const float timeLeft = k.car->timeLeft;
    const int32_t laps = k.car->lapsCompleted, state = k.car->lapState;
    k.change(*k.car);
    EXPECT_NE(check(), same);
    k.car->timeLeft = timeLeft;
    k.car->lapsCompleted = laps;
    k.car->lapState = state;
    EXPECT_EQ(check(), same);
  }
  RaceTaskStart(task_);
  AddToRunningOrder(human);
  AddToRunningOrder(computer);
  EXPECT_EQ(check(), same);
  // A dropped player's car and the computer car that drives it on share its
  // entrant number; each cabinet has them in its own order.
  CarBase* takeover = MakeCar(0);
  takeover->entrantNumber = human->entrantNumber;
  takeover->lapsCompleted = human->lapsCompleted + 1;
  RaceTaskStart(task_);
  AddToRunningOrder(human);
  AddToRunningOrder(takeover);
  AddToRunningOrder(computer);
  const uint32_t oneWay = check();
  RaceTaskStart(task_);
  AddToRunningOrder(computer);
  AddToRunningOrder(takeover);
  AddToRunningOrder(human);
  EXPECT_EQ(check(), oneWay);
  NetSetServices(NetServices{});
}

TEST_F(RaceControlTest, RemovedCarsRankLastAndTheLastHumanRemovedEndsTheRace) {
  RunToGreen();
  gRaceSelection.networkGame = 1;
  gFinishList.carsInRace = 4;
  gFinishList.backIndex = 3;
  PlayerSlot slot{};
  std::snprintf(slot.name, sizeof(slot.name), "ZED");
  CarBase* local = MakeCar(kCarLocalPlayer, 40.0f);
  CarBase* other = MakeCar(kCarOtherHuman | kCarWrecked, 30.0f);
  other->playerSlot = &slot;
  CarBase* a = MakeCar(0, 20.0f);
  CarBase* b = MakeCar(0, 10.0f);
  for (CarBase* c : {local, other, a, b}) AddToRunningOrder(c);

  RemoveFromRunningOrder(other);
  EXPECT_EQ(GetRunningOrderCount(), 3);
  EXPECT_EQ(GetCarAtRacePosition(1), a);
  EXPECT_EQ(a->racePosition, 1);
  EXPECT_EQ(b->trackOrderIndex, 2);
  EXPECT_EQ(GetCarAtRacePosition(3), nullptr);
  EXPECT_EQ(gFinishList.IndexOf(other), 3) << "the last free place";
  EXPECT_EQ(gFinishList.backIndex, 2);
  ASSERT_EQ(gCalls.hud.size(), 1u);
  EXPECT_EQ(gCalls.hud[0], "ZED Destroyed");
  EXPECT_NE(gRacePhase, kRacePhaseFinished);

  RemoveFromRunningOrder(other);  // not listed any more: nothing happens
  EXPECT_EQ(gHumanCarsRemoved, 1);

  RemoveFromRunningOrder(local);
  EXPECT_EQ(gRacePhase, kRacePhaseFinished) << "every human car is gone";
  EXPECT_EQ(gFinishList.IndexOf(local), 2);
  EXPECT_EQ(gFinishList.IndexOf(a), 0) << "the cars still running are placed at the end";
  EXPECT_EQ(gFinishList.IndexOf(b), 1);
  EXPECT_EQ(gCalls.endRaceForPlayer, 2) << "by the race end and by the removal of the local car";
}

TEST_F(RaceControlTest, FinishListKnowsCarsByPointerOrEntrant) {
  CarBase* a = MakeCar(0);
  CarBase* twin = MakeCar(0);
  twin->entrantNumber = a->entrantNumber;
  gFinishList.Add(a, 12.0f, 1);
  gFinishList.Add(twin, 13.0f, 1);
  gFinishList.Add(a, 14.0f, 0);
  EXPECT_EQ(gFinishList.filled, 1);
  EXPECT_EQ(a->finishTime, 12.0f);
  EXPECT_EQ(gFinishList.IndexOf(twin), 0);
  EXPECT_EQ(gFinishList.GetEntry(0)->car, a);
  EXPECT_EQ(gFinishList.GetEntry(20), nullptr);
  EXPECT_EQ(gFinishList.GetEntry(-1), nullptr);
  for (int i = 0; i < 25; ++i) gFinishList.Add(MakeCar(0), 1.0f, 1);
  EXPECT_EQ(gFinishList.filled, kFinishListEntries) << "a full list takes no more cars";
}

TEST_F(RaceControlTest, RaceDistanceKeepsTheLapFromJumpingAtTheLine) {
  struct Case {
    int32_t line;
    int32_t laps;
    float progress;
    float index;
    float lastDistance;  // the race distance of the frame before
    float expectDistance;
    float expectProgress;
  };
  const Case cases[] = {
      {0, 1, 0.1f, 240.0f, 1320.0f, 1440.0f, 0.2f},    // progress follows the place
      {0, 1, 0.1f, 1100.0f, 1095.0f, 1100.0f, 0.1f},   // just behind the line at the lap start
      {0, 1, 0.9f, 100.0f, 2390.0f, 2500.0f, 0.9f},    // just past the line before the crossing
      {0, -1, 1.0f, 1150.0f, -55.0f, -50.0f, 1.0f},    // on the grid behind the line
      {0, -1, 1.0f, 30.0f, 0.0f, 30.0f, 1.0f},         // on the grid past the line's first sample
      {1, 0, 0.1f, 100.0f, 590.0f, 600.0f, 0.5f},      // the lane maps onto the main line
  };
  gLaneToMainSlope = 2.0f;
  gLaneToMainOffset = 400.0f;
  for (const Case& c : cases) {
    CarBase car;
    car.lapState = 2;
    car.rail.line = c.line;
    car.rail.index = c.index;
    car.lapsCompleted = c.laps;
    car.lapProgress = c.progress;
    car.raceDistance = c.lastDistance;
    car.previousCentre = car.body.centre;
    UpdateCarProgress(&car);
    EXPECT_FLOAT_EQ(car.raceDistance, c.expectDistance) << c.index;
    EXPECT_FLOAT_EQ(car.lapProgress, c.expectProgress) << c.index;
  }
}

// A player who backs away from the green light stays behind the field,
// however far he backs: he is never shown ahead of the computer cars, and
// their catch-up never takes him for the leader. His lap progress stays at
// the start, so backing over the line counts no lap.
TEST_F(RaceControlTest, APlayerBackingAwayFromTheGreenLightStaysBehindTheField) {
  RunToGreen();
  // The grid lies behind the line, which is at the line's first sample.
  CarBase* player = MakeCar(kCarLocalPlayer, 0.0f, 1190.0f);
  CarBase* computer = MakeCar(0, 0.0f, 1195.0f);
  player->timeLeft = computer->timeLeft = 1000.0f;
  for (CarBase* car : {player, computer}) {
    AddToRunningOrder(car);
    car->previousCentre = car->body.centre = {-10.0f, 0.0f, 0.0f};
  }
  // A frame before the green light and the first crossing at it.
  gRacePhase = kRacePhaseCountdown;
  for (CarBase* car : {player, computer}) UpdateCarProgress(car);
  gRacePhase = kRacePhaseGreen;
  float last = 1e30f;
  for (int frame = 0; frame < 400; ++frame) {
    // The player backs two samples a frame, 800 in all (two thirds of the
    // lap); the computer car drives on slowly over the line.
    player->rail.index = std::fmod(1190.0f - 2.0f * float(frame) + 1200.0f, 1200.0f);
    computer->rail.index = std::fmod(1195.0f + 0.1f * float(frame), 1200.0f);
    for (CarBase* car : {player, computer}) UpdateCarProgress(car);
    SortRunningOrder();
    ASSERT_EQ(GetRaceLeader(), computer) << "frame " << frame;
    ASSERT_EQ(GetRacePositionNumber(player), 2) << "frame " << frame;
    ASSERT_FLOAT_EQ(GetHumanLead(), 0.0f) << "frame " << frame;
    ASSERT_LT(player->raceDistance, last) << "frame " << frame;
    ASSERT_EQ(player->lapProgress, 0.0f) << "frame " << frame;
    last = player->raceDistance;
  }
  EXPECT_FLOAT_EQ(player->raceDistance, -808.0f);
  EXPECT_EQ(player->lapsCompleted, 0);
  EXPECT_EQ(computer->lapsCompleted, 0);
}

TEST_F(RaceControlTest, SectionsAndRepairZone) {
  gSections[1] = {Section(RAIL_SECTION_SHARED), Section(RAIL_SECTION_LANE),
                  Section(RAIL_SECTION_LANE_MIDDLE, 150.0f), Section(RAIL_SECTION_LANE_END, 250.0f)};
  gRepairZoneStart = 70.0f;
  gRepairZoneEnd = 240.0f;
  CarBase car;
  car.lapState = 2;
  car.lapsCompleted = 0;
  car.rail.line = 1;
  car.energy = 95.0f;
  gFrameCounter = 1;
  car.rail.index = 10.0f;
  UpdateCarProgress(&car);
  EXPECT_EQ(car.sectionIndex, 0);
  EXPECT_EQ(car.sectionKind, RAIL_SECTION_SHARED);
  car.rail.index = 140.0f;  // section 2: the previous section's kind is taken first
  UpdateCarProgress(&car);
  EXPECT_EQ(car.sectionIndex, 1);
  EXPECT_EQ(car.sectionKind, RAIL_SECTION_LANE);
  EXPECT_TRUE(car.flags() & kCarInRepairZone);
  EXPECT_FLOAT_EQ(car.energy, 97.0f) << "repaired on odd frames";
  gFrameCounter = 2;
  UpdateCarProgress(&car);
  EXPECT_EQ(car.sectionIndex, 2);
  EXPECT_EQ(car.sectionKind, RAIL_SECTION_LANE) << "the lane middle is not reached yet";
  EXPECT_FLOAT_EQ(car.energy, 97.0f);
  gFrameCounter = 3;
  car.rail.index = 160.0f;
  UpdateCarProgress(&car);
  EXPECT_EQ(car.sectionKind, RAIL_SECTION_LANE_MIDDLE);
  EXPECT_TRUE(car.flags() & kCarPassedLaneMiddle);
  EXPECT_FLOAT_EQ(car.energy, 99.0f);
  gFrameCounter = 5;
  UpdateCarProgress(&car);
  EXPECT_FLOAT_EQ(car.energy, 100.0f) << "capped at the maximum";
  car.rail.index = 245.0f;
  UpdateCarProgress(&car);
  EXPECT_FALSE(car.flags() & kCarInRepairZone);
  EXPECT_EQ(car.sectionIndex, 3);
  EXPECT_EQ(car.sectionKind, RAIL_SECTION_LANE_MIDDLE);
  car.rail.index = 900.0f;  // beyond the sections: section 0
  UpdateCarProgress(&car);
  EXPECT_EQ(car.sectionIndex, 0);
}

// A sample index far past the line (a computer car's rail index of 2^31 or
// more) or not a number never names a section outside the table: the car
// counts as on the first section, the look-up finds none.
TEST_F(RaceControlTest, IndicesFarOutsideTheLineNameNoSectionOutsideTheTable) {
  gSections[0] = {Section(RAIL_SECTION_MAIN), Section(RAIL_SECTION_MAIN), Section(RAIL_SECTION_MAIN)};
  const float kInf = std::numeric_limits<float>::infinity();
  const float indices[] = {2147483648.0f, 1e12f, kInf, std::nanf(""), -1e12f};
  for (float index : indices) {
    SCOPED_TRACE(index);
    CarBase car;
    car.lapState = 2;
    car.sectionIndex = 2;
    car.rail.index = index;
    UpdateCarProgress(&car);
    EXPECT_GE(car.sectionIndex, 0);
    EXPECT_LT(car.sectionIndex, 3);
    EXPECT_EQ(GetRailSectionAt(0, index), nullptr);
  }
  EXPECT_EQ(GetRailSectionAt(0, 130.0f), &gSections[0][2]);
}

TEST_F(RaceControlTest, LostCarIsLookedForEveryEighthFrameAndPutBackAfter128) {
  CarBase car;
  car.lapState = 2;
  car.flags() = kCarLostFit;
  for (int i = 0; i < 128; ++i) UpdateCarProgress(&car);
  ASSERT_EQ(gCalls.locateLines.size(), 16u);
  EXPECT_EQ(gCalls.locateLines[0], 1);
  EXPECT_EQ(gCalls.locateLines[1], 0);
  EXPECT_EQ(gCalls.forceRespawns, 1);
  EXPECT_EQ(car.rail.lostFrames, 128);

  gCalls = Calls{};
  gCalls.locateFinds = true;
  gCalls.locateIndex = 321.0f;
  car.rail.lostFrames = 16;
  UpdateCarProgress(&car);
  EXPECT_EQ(car.rail.line, 1);
  EXPECT_FLOAT_EQ(car.rail.index, 321.0f);

  car.flags() = kCarLostFit | kCarRespawning;
  car.rail.lostFrames = 24;
  UpdateCarProgress(&car);
  EXPECT_EQ(gCalls.locateLines.size(), 1u) << "not while being respawned";

  car.flags() = 0;
  UpdateCarProgress(&car);
  EXPECT_EQ(car.rail.lostFrames, 0);
}

TEST_F(RaceControlTest, EscLeavesTheDemoRaceOrOpensThePause) {
  struct Case {
    uint8_t demo;
    uint8_t carryOver;
    uint8_t pauseOpen;
    int32_t phase;
    int32_t viewedLapState;  // the viewed car's, -1 no viewed car
    uint32_t viewedFlags;
    int endDemo;
    size_t pauses;
  };
  const Case cases[] = {
      {1, 0, 0, kRacePhaseIntro, -1, 0, 1, 0},   // the demo race ends at once
      {1, 0, 1, kRacePhaseGreen, -1, 0, 0, 0},   // not while the pause page is open
      {0, 1, 0, kRacePhaseGreen, -1, 0, 0, 1},   // a chosen race pauses with its media
      {0, 1, 0, kRacePhaseRacing, 2, 0, 0, 1},   // the viewed car racing on its lap
      {0, 1, 0, kRacePhaseIntro, -1, 0, 0, 0},   // but not in the intro
      {0, 0, 0, kRacePhaseGreen, -1, 0, 0, 0},   // nor without a page to come back to
      // nor once the viewed car's race is over: its finish display takes Esc
      {0, 1, 0, kRacePhaseRacing, kLapStateOutOfTime, 0, 0, 0},
      {0, 1, 0, kRacePhaseRacing, 2, kCarWrecked, 0, 0},
  };
  platform::KeyResetAll();
  ASSERT_TRUE(InputStart());
  InputEnableDevice(kInputKeyboard, kInputEnabled);
  Car viewed;
  for (const Case& c : cases) {
    // A poll without Esc, so that the press is a new one: Esc reads as held
    // on the poll after it.
    InputPoll();
    platform::KeyPress(platform::kKeyEscape);
    InputPoll();
    gCalls.endDemoRace = 0;
    gCalls.pauses.clear();
    gDemoRace = c.demo;
    gSceneCarryOver = c.carryOver;
    gPauseMenuOpen = c.pauseOpen;
    gRacePhase = c.phase;
    gPhaseClock = 0.0f;
    viewed = Car{};
    viewed.lapState = c.viewedLapState;
    viewed.flags() = kCarLocalPlayer | c.viewedFlags;
    gPlayerCar = gPendingPlayerCar = c.viewedLapState >= 0 ? &viewed : nullptr;
    Frame();
    EXPECT_EQ(gCalls.endDemoRace, c.endDemo) << int(c.demo) << int(c.carryOver) << int(c.pauseOpen);
    ASSERT_EQ(gCalls.pauses.size(), c.pauses) << c.viewedLapState << " " << c.viewedFlags;
    if (c.pauses) {
      EXPECT_EQ(gCalls.pauses[0], 1);
    }
  }
  gPlayerCar = gPendingPlayerCar = nullptr;
  platform::KeyResetAll();
  InputShutdown();
  gDemoRace = 0;
  gSceneCarryOver = 0;
  gPauseMenuOpen = 0;
}

// A track video that is missing, then damaged, is tried again every five
// seconds of the race, not every frame, and each failure is logged once.
TEST_F(RaceControlTest, AFailingTrackVideoIsRetriedSlowlyAndLoggedOnce) {
  TempFolder game;
  const std::string saved = platform::GameFolder();
  ASSERT_TRUE(platform::SetGameFolder(game.path()));
  std::filesystem::create_directories(game.path() + "/Data/fmv");
  platform::PathsFlushCache();
  const std::string log = game.path() + "/video.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  std::snprintf(gGameDb.GetTrackRecord(gGameDb.GetCurrentTrack())->info.fmvName, 16, "%s", "wall.vtc");
  FmvInit();
  const auto lines = [&log](const char* text) {
    std::ifstream in(log);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  };
  SetRacePhase(kRacePhaseIntro);
  while (gRacePhase != kRacePhaseCountdown) Frame();
  Frame();
  ASSERT_EQ(lines("Video: no file"), 1);
  // A damaged file takes the missing one's place: it is tried five seconds
  // of race (30 frames a second) after the first try.
  std::ofstream(game.path() + "/Data/fmv/wall.vtc") << "cut";
  platform::PathsFlushCache();
  int frames = 0;
  while (lines("no complete header") == 0 && frames < 400) {
    Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 150, 3);
  // A minute more of the race logs neither failure again.
  Frames(1800);
  EXPECT_EQ(lines("Video: no file"), 1);
  EXPECT_EQ(lines("no complete header"), 1);
  EXPECT_FALSE(FmvIsPlaying());
  FmvShutdown();
  platform::DebugOutputSetFile("");
  platform::SetGameFolder(saved);
  platform::PathsFlushCache();
}

}  // namespace
