// A small race for the targets whose input drives a race: the data
// builder's demo car 0 on a flat ground, in player slot 0 on the first grid
// place of the current track, run frame by frame on the car's control
// record 1.
#pragma once

#include <cmath>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "tools/demo_data.h"
#include "tools/ground_writer.h"

// Once per fuzzer: the car's files and the ground in the fuzz folder (the
// game folder), the database's defaults with car 0 built from those files.
inline void FuzzRaceFolder() {
  static const bool made = [] {
    FuzzUseGameFolder();
    std::string problem;
    if (!tools::WriteCar(FuzzFolder(), 0, &problem)) return false;
    tools::GroundWriter ground(2000, 2000);
    ground.AddRectangle(-900, -900, 900, 900, 0.0f);
    const std::string track = FuzzFolder() + "/track";
    if (!ground.WriteFile(track + ".gnd") || !LoadGround(track.c_str())) return false;
    gGameDb.Reset();
    gGameDb.SetDefaults();
    gGameDb.BuildAllCarRecords();
    gSceneFrameRate = 60;
    return true;
  }();
  if (!made) __builtin_trap();
}

// The race's records as a race start leaves them: player 1 in car 0 on the
// first grid place of track 0, facing a start line 100 units ahead.
inline void FuzzRacePlaceThePlayer() {
  gRaceSelection.circuit = 0;
  gRaceSelection.length = 0;
  gRaceSelection.networkGame = 0;
  gRaceSelection.recordDemo = 0;
  gRaceSelection.gameMode = kGameModeSingle;
  gRaceSelection.inputRecordingAllowed = 1;
  gRaceSelection.localProfileRace = 1;  // as the game's start leaves it
  gGameDb.SetupRace("", 0, 2);
  PlayerSlot& slot = *gGameDb.GetPlayerSlot(0);
  slot.carIndex = 0;
  slot.active = 1;
  slot.netState = 2;
  slot.playerNumber = 1;
  slot.transmission = 1;
  gGameDb.raceSetup.grid[0] = {1, 0};
  TrackInfo& info = gGameDb.tracks[0].info;
  info.grid[0][0] = info.grid[0][1] = info.grid[0][2] = 0.0f;
  info.startFinish[0] = 100.0f;
}

// The pools a race frame needs, fresh, and the race in the phase.
inline void FuzzRaceStart(int32_t phase) {
  if (!ProcessSystemStart(0) || !DisplayListStart() || !MobSystemStart()) __builtin_trap();
  InitCollisions();
  ResetPlayerControls();
  RaceClockReset();
  gRacePhase = phase;
}

// One race frame; the player car never runs out of time.
inline void FuzzRaceFrame() {
  gCars[0].timeLeft = 1000.0f;
  RaceClockTick();
  RunProcesses(0);
  UpdateCollisions();
}

// Whatever drove it, the car stands somewhere: a position that is not a
// number is a fault.
inline void FuzzRaceCheckTheCar() {
  const Vec3& c = gCars[0].body.centre;
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) __builtin_trap();
}

// The world's end, in the scene loop's order: the processes hear of it
// first, then the mobs, the display list and the processes go.
inline void FuzzRaceStop() {
  for (Car& c : gCars) RemoveFromRunningOrder(&c);
  ProcessNotifyStop();
  MobDestroyAll();
  DisplayListFree();
  ProcessSystemStop();
}
