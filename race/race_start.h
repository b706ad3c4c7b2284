// The race start: the process the empty loading page creates (type 0). It
// prepares the player slots, starts the track scenery loader and, once the
// loader has set race phase 1, creates every process of the race in a fixed
// order and ends. New processes run first in a pass, so that order makes the
// race task run before the computer cars (last created first), those before
// the player cars 4..1, and those before the pick-up spawner, the camera and
// the UI. In the attract demo race a controller process (type -1) also runs:
// it ends the demo after 75 seconds, or when START, VIEW or the service key
// is pressed after its first second. Window thread only.
#pragma once

#include "kernel/process.h"

// How long the attract demo race runs at most, in seconds of its clock.
constexpr float kDemoRaceSeconds = 75.0f;

// The circuit's name into the current track record; the player slots' numbers
// and control codes for a local or a network race.
void PrepareRacePlayers();
// Entry of the race start process (first and only call).
uint32_t RaceSessionStart(Process* p);
// The race start's function after its first frame: waits for phase 1, then
// sets up the race and kills itself.
uint32_t RaceStateMachine(Process* p);
// The pick-up spawner, the player cars, the computer cars and the race task,
// with their control records and grid places.
void RaceSpawnCars();
// The demo controller process (type -1).
uint32_t DemoRaceControlStart(Process* p);
uint32_t DemoRaceControl(Process* p);
