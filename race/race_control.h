// Race control: the race phases (intro, countdown, racing, last lap,
// finished), the running orders of all cars, each car's laps, lap times and
// time left, and the finish list.
//
// Its race task is a callback process (type -1) created by the race start
// after the cars, so it runs before them in every process pass; the player
// and computer cars call UpdateCarProgress every frame; the HUD, camera,
// weapons and computer drivers read the orders and the clock. Game thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/process.h"
#include "math/vector.h"

struct CarBase;
struct Collider;
struct RailSection;

// Race phases.
constexpr int32_t kRacePhaseLoading = 0;
constexpr int32_t kRacePhaseIntro = 1;
constexpr int32_t kRacePhaseCountdown = 2;
constexpr int32_t kRacePhaseGreen = 3;  // racing before any car has completed a lap
constexpr int32_t kRacePhaseRacing = 4;
constexpr int32_t kRacePhaseLastLap = 5;
constexpr int32_t kRacePhaseFinished = 6;

extern int32_t gRacePhase;
// Seconds in phase 1 and in phase 2; from the green light on, the race time
// finish times are taken from.
extern float gPhaseClock;
extern int32_t gTrackNumber;
extern int32_t gLapCount;  // 2 for every race
extern float gRaceBestLap;
extern float gFirstFinishTime;  // 0 while no human has finished
// Counted down from 17 s from the green light on; read by the computer
// drivers.
extern float gAiStartTimer;
// The sample count of racing line 0, taken when the race task starts.
extern float gMainLineLength;
extern int32_t gHumanCarsAdded;
extern int32_t gHumanCarsFinished;
extern int32_t gHumanCarsRemoved;
extern int32_t gIntroFrameCount;

// The running orders hold up to 21 cars.
constexpr int kRunningOrderSize = 21;
constexpr int kFinishListEntries = 20;

struct FinishEntry {
  CarBase* car;
  uint8_t finished;  // 1 crossed the line, 0 placed by the race end or by removal
};

// The race's result order. Cars that finish or are placed at the race end
// fill it from the front; cars removed from the race fill it from the back,
// so they rank last. A car is known by its pointer or its entrant number.
struct FinishList {
  int32_t filled;     // entries filled from the front
  int32_t backIndex;  // where the next removed car goes
  int32_t carsInRace;
  FinishEntry entries[kFinishListEntries];

  // Entry i, or null outside 0..19.
  FinishEntry* GetEntry(int32_t i);
  // 0..19, or -1 when the car is not listed.
  int32_t IndexOf(const CarBase* car) const;
  // The next front entry, and the car's finish time := time; nothing when
  // the car is already listed or the front has reached the back.
  void Add(CarBase* car, float time, uint8_t finished);
};
extern FinishList gFinishList;

// What race control calls in parts of the game above or beside it. A null
// member does nothing (or answers none, false or 0), except where noted.
struct RaceControlServices {
  // The front end.
  bool (*uiFadeOutPage)() = nullptr;
  void (*openPause)(int32_t pauseMedia) = nullptr;
  void (*ledShowIdle)() = nullptr;
  bool (*isDestroyerRace)() = nullptr;
  int32_t (*attractDemoCounter)() = nullptr;
  // Esc in the demo race: ends the race towards the "License Screen" page,
  // leaving any network game.
  void (*endDemoRace)() = nullptr;
  // A race the system would not open the files of (the open-file limit
  // reached) is not given: its countdown never starts, the front end gives
  // back the credit that paid for it and ends the race towards the attract
  // loop. The reason in the system's words.
  void (*raceNotGiven)(const char* reason) = nullptr;
  // The race camera.
  void (*selectCameraMode)(int32_t mode) = nullptr;
  void (*enableCameraSwitch)(bool on) = nullptr;
  // The cars and the computer drivers.
  void (*endRaceForPlayer)() = nullptr;
  int32_t (*getCarMaxEnergy)(CarBase* car) = nullptr;  // null: no repair in the zone
  void (*aiForceRespawn)(CarBase* car) = nullptr;
  void (*resetAiHandOvers)() = nullptr;
  void (*setLeadGap)() = nullptr;
  // The HUD's race message line.
  void (*hudMessage)(const char* text) = nullptr;
  // The network game at every phase request during the intro. Null: the
  // race outside network play, which selects camera mode 4 in the demo race
  // and the remembered view otherwise.
  void (*netOnRaceStart)() = nullptr;
  // The racing lines' section tables and the search of a position on a line.
  const RailSection* (*getRacingLine)(int32_t line) = nullptr;
  int32_t (*getRacingLineCount)(int32_t line) = nullptr;
  bool (*railLocate)(int32_t line, const Vec3& position, float* index) = nullptr;
  void (*freeRacingLines)() = nullptr;
};
// Copies the table; the defaults stay for members left null.
void SetRaceControlServices(const RaceControlServices& services);
const RaceControlServices& GetRaceControlServices();

// The race's files start loading: what the system refuses to open from now
// on keeps a paid race from being given.
void RaceFilesLoadStart();
void SetRacePhase(int32_t phase);
// Unless the race has finished: phase 6 and the end of the local player's
// race.
void EndRace();

// Entry of the race task process (type -1), created by the race start.
uint32_t RaceTaskStart(Process* p);
uint32_t RaceTask(Process* p);

// Every frame for every car: line sections, lap line, time limit, repair
// zone and race distance.
void UpdateCarProgress(CarBase* car);
// A crossing of the lap line (or the green light for a car on the grid).
void LapCompleted(CarBase* car);
// Logs the running order: place, entrant, laps done and race distance.
void LogRunningOrder(int32_t laps);
// What a race should never see, counted for its log: a computer car put
// back because it lost its racing line, and a wreck's power-up striking a
// car. LogRaceFaults writes both counts of a race that reached its green
// light and starts them again.
void CountLostPutBack();
void CountWreckStrike();
void LogRaceFaults();
// Human cars only: the start allowance (start) or a lap's allowance.
void GiveTimeAllowance(CarBase* car, bool start);
// The seconds a time table entry gives a human car: the entry alone in a
// Destroyer race, else with the seconds the car carries, less the
// operator's Difficulty, plus 5; summed in 64 bits and held to ten hours
// either way, so that no damaged value overflows.
int64_t TimeAllowanceSeconds(int32_t tableSeconds, int32_t carriedSeconds, int32_t difficulty, bool destroyer);
// A car whose time left has fallen to this is out of time.
constexpr float kOutOfTime = -2.0f;
// The class offset of the car's time table: 0, 24, 48 or 72.
int32_t TimeTableClassOffset(const CarBase* car);

void AddToRunningOrder(CarBase* car);
void RemoveFromRunningOrder(CarBase* car);
void SortRunningOrder();

CarBase* GetRaceLeader();
CarBase* GetCarAtRacePosition(int32_t i);
// The car one place ahead (the last car for the leader) and behind (the
// leader for the last car).
CarBase* GetCarAhead(const CarBase* car);
CarBase* GetCarBehind(const CarBase* car);
// The nearest car before / after this one on the track, wrapping round.
CarBase* GetCarAheadOnTrack(const CarBase* car);
CarBase* GetCarBehindOnTrack(const CarBase* car);
// The first human car met walking the track order from the car.
CarBase* GetNextHumanOnTrack(const CarBase* car, bool forward);
CarBase* FindCarByCollider(const Collider* collider);
// The car of the entry list whose race position is n.
CarBase* FindCarAtPosition(int32_t n);
int32_t GetRacePositionNumber(const CarBase* car);
int32_t GetRunningOrderCount();
// What decides the race, for the world check of a linked race: each car of
// the race in entrant order, its entrant number, laps completed, lap state
// and time left, 16 bytes a car. The bytes written: at most capacity, and
// never more than kRaceStandingBytes.
constexpr size_t kRaceStandingBytes = kRunningOrderSize * 16;
size_t RaceStandingBytes(uint8_t* out, size_t capacity);
CarBase* GetPlayerCar();
// The local player's own car, whatever car the view watches: the viewed car
// when it is his, else his car in the running order (the computer driver's
// record once his car has left play); null when he has none there (a
// wrecked car leaves the order).
CarBase* GetLocalPlayerCar();
// The car whose result the race's end shows: the local player's own car,
// or the viewed car when he has none in the running order.
CarBase* GetResultCar();
// Unless the car is wrecked, it becomes the viewed car at the next tick.
void SetPlayerCar(CarBase* car);
// The human leader's lead in race distance over this car.
float GetGapToLeader(const CarBase* car);
// The human leader's lead over the first computer car behind it.
float GetHumanLead();

// The section of the line holding the index (wrapped once by the line's
// sample count), or null.
const RailSection* GetRailSectionAt(int32_t line, float index);
