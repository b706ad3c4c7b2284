// The race clock: race time advanced by exactly one frame period per logic
// frame, the frame time every moving thing in a race steps by, the frame
// counter, the local player's displayed time left and the viewed car.
// Game thread only.
#pragma once

#include <cstdint>

struct CarBase;

extern double gRaceTime;          // seconds
extern double gPreviousRaceTime;  // the race time of the previous frame
extern float gFrameTime;          // seconds of race time of the current frame
extern float gFrameTimeMs;        // the same in milliseconds
extern float gFrameTimeInverse;   // its reciprocal
extern uint32_t gFrameCounter;
// The local player car's time left as the HUD shows it; never below -2.0.
extern float gDisplayedTimeLeft;
// The viewed car, and the car that becomes the viewed car at the next tick.
extern CarBase* gPlayerCar;
extern CarBase* gPendingPlayerCar;

// Once per logic frame, before any process runs: the pending viewed car is
// taken, the race time moves on by one frame period of the scene's rate.
void RaceClockTick();

// At every scene start: clock, phase, viewed car, track, lap count and race
// best lap start afresh, and the racing lines of the last race are freed.
void RaceClockReset();
