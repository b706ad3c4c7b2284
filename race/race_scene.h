// The game's scene set-up and tear-down, run by every world start and every
// system shut-down.
//
// Here only the least the scene loop needs: the set-up creates the scene's
// UI process.
#pragma once

#include "kernel/process.h"

#include <cstdint>

// Set while the current race is the attract demo race.
extern uint8_t gDemoRace;

// The front end's UI process entry. The front end stands above the race, so
// the game hands it over at start-up; without one a scene has no UI process.
void SetUiProcessEntry(ProcessFunction entry);

// Per-scene set-up: creates the UI process (type 0) among other things.
void GameSceneInit();
// Per-scene tear-down.
void GameSceneEnd();

// Entry of the race start process (type 0), created by the empty loading
// page: sets up the race and creates its processes once the track is
// loaded.
uint32_t RaceSessionStart(Process* p);
