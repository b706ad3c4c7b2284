// A small race for the targets whose input drives a race: the data
// builder's demo car 0 on a flat ground, in player slot 0 on the first grid
// place of the current track, run frame by frame on the car's control
// record 1.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "platform/paths.h"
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

// One of the demo car 0's files in the fuzz folder: where a target writes
// its input for the car, and the car's own bytes to put back after it.
struct FuzzCarFile {
  std::string path;            // under the fuzz folder
  std::vector<uint8_t> bytes;  // the demo car's own
};

inline FuzzCarFile FuzzFindCarFile(const char* name) {
  const std::string game = CarFilePath(0, name);
  FuzzCarFile file;
  file.path = std::filesystem::relative(platform::PathFind(game), FuzzFolder()).string();
  if (file.path.empty() || file.path.starts_with("..") || !FileReadWhole(game.c_str(), &file.bytes, 1 << 20))
    __builtin_trap();
  return file;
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

// The player car created on its grid place and driven for a few dozen
// frames of the green light: full throttle on the axis steering left, then
// the throttle key with the keys steering right and the gears going up,
// then the brake with the gears going down to reverse.
inline void FuzzRaceDriveThePlayer() {
  constexpr uint32_t kSteerLeft = 0x1, kSteerRight = 0x2, kThrottle = 0x10, kBrake = 0x20, kThrottleAxis = 0x40,
                     kGearUp = 0x100, kGearDown = 0x200, kDigitalSteering = 0x4000;
  constexpr int kFramesEach = 12;
  static const ControlFrame kScript[] = {
      {kThrottleAxis, -0.6f, -1.0f},
      {kThrottle | kDigitalSteering | kSteerRight | kGearUp, 0.0f, 0.0f},
      {kBrake | kDigitalSteering | kSteerLeft | kGearDown, 0.0f, 0.0f},
  };
  FuzzRaceStart(kRacePhaseGreen);
  if (!ProcessCreate(1, CarProcessEntry)) __builtin_trap();
  PlayerControl& control = gPlayerControls[1];
  control.frameValid = 1;
  for (const ControlFrame& frame : kScript)
    for (int i = 0; i < kFramesEach; ++i) {
      control.output = frame;
      FuzzRaceFrame();
    }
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

// The small race over whatever track collision files or car hull the target
// loaded: whatever the readers accept, the car the demo's handling drives
// keeps a motion that is a number all along (it is never put back at rest)
// and ends within what it can drive in the race's frames at its top speed of
// 200 (a push of a wall, an edge or the ground moves it less than a few
// lengths).
inline void FuzzRaceDriveOverTheTrack() {
  constexpr float kFarthest = 1000.0f;
  const uint32_t putBack = CarMotionsPutBack();
  FuzzRacePlaceThePlayer();
  FuzzRaceDriveThePlayer();
  FuzzRaceCheckTheCar();
  if (CarMotionsPutBack() != putBack) __builtin_trap();
  const Vec3 moved = Vec3Sub(gCars[0].body.centre, gCars[0].startPosition);
  if (!(Vec3Dot(moved, moved) < kFarthest * kFarthest)) __builtin_trap();
  FuzzRaceStop();
}
