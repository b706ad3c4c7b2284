/*
 * Steps the shared race clock and derives the frame time from each step; the reset clears race
 * state for a new scene.
 */
#include "race/race_clock.h"

#include <cfloat>

#include "kernel/frame_timing.h"
#include "race/race_control.h"

double gRaceTime = 0.0;
double gPreviousRaceTime = 0.0;
float gFrameTime = 1.0f / 30.0f;
float gFrameTimeMs = 0.0f;
float gFrameTimeInverse = 0.0f;
uint32_t gFrameCounter = 0;
float gDisplayedTimeLeft = 0.0f;
CarBase* gPlayerCar = nullptr;
CarBase* gPendingPlayerCar = nullptr;

namespace {
// The HUD shows at most two seconds past the end of the time left.
constexpr float kLowestDisplayedTimeLeft = -2.0f;
}  // namespace

void RaceClockTick() {
  // Race control zeroes the race time between ticks, so copying it first keeps the difference at
  // one frame period.
  gPreviousRaceTime = gRaceTime;
  // SetPlayerCar fills only the pending pointer, so the viewed car holds steady through a frame.
  gPlayerCar = gPendingPlayerCar;
  // A zero rate would divide by zero below.
  uint32_t rate = gSceneFrameRate != 0 ? gSceneFrameRate : 30;
  gRaceTime += 1.0 / double(rate);
  gFrameTime = float(gRaceTime - gPreviousRaceTime);
  gFrameTimeMs = gFrameTime * 1000.0f;
  gFrameTimeInverse = 1.0f / gFrameTime;
  gDisplayedTimeLeft -= gFrameTime;
  if (gDisplayedTimeLeft < kLowestDisplayedTimeLeft) gDisplayedTimeLeft = kLowestDisplayedTimeLeft;
  gFrameCounter += 1;
}

// The frame time and frame counter keep their values here.
void RaceClockReset() {
  gRaceBestLap = FLT_MAX;
  gRaceTime = 0.0;
  gPreviousRaceTime = 0.0;
  gFrameTimeInverse = 0.0f;
  gFrameTimeMs = 0.0f;
  gDisplayedTimeLeft = 0.0f;
  gRacePhase = kRacePhaseLoading;
  gPlayerCar = nullptr;
  gPendingPlayerCar = nullptr;
  gTrackNumber = 0;
  gLapCount = 0;
  // An empty entry is skipped without a log line.
  if (GetRaceControlServices().freeRacingLines) GetRaceControlServices().freeRacingLines();
}
