// The race clock: race time advanced by exactly one frame period per logic
// frame.
//
// Here only the least the scene loop needs: there is no race to time yet,
// so the tick changes nothing.
#pragma once

// Seconds of race time of the current frame (one frame period).
extern float gFrameTime;

// Once per logic frame, before any process runs.
void RaceClockTick();

// At every scene start.
void RaceClockReset();
