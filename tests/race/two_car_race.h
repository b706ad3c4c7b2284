// What the weapon and pick-up suites share: two test cars on the grid of
// track 0, driven frame by frame, and the tear-down of everything the race
// made.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/sprites.h"
#include "gamedata/gamedb.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/cluster_bomb.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/weapons.h"

namespace test_car {

// Players 1 and 2 in car record 0, on the first two grid places of track 0,
// 30 units apart, the start line 500 units ahead.
inline void PlaceTwoPlayersOnTheGrid() {
  TrackInfo& info = gGameDb.tracks[0].info;
  gGameDb.raceSetup.currentTrack = 0;
  for (int i = 0; i < 2; ++i) {
    PlayerSlot& slot = gGameDb.players[i];
    slot.carIndex = 0;
    slot.active = 1;
    slot.netState = 2;
    slot.playerNumber = static_cast<uint32_t>(i + 1);
    slot.transmission = 1;
    gGameDb.raceSetup.grid[i] = {i + 1, i};
    info.grid[i][0] = 30.0f * static_cast<float>(i);
    info.grid[i][1] = info.grid[i][2] = 0.0f;
  }
  info.startFinish[0] = 500.0f;
}

// One racing frame: player `driver` (1 or 2) holds the commands, the other
// nothing, and neither runs out of time.
inline void RaceFrame(uint32_t commands = 0, int driver = 1) {
  for (int i = 1; i <= 2; ++i) {
    PlayerControl& c = gPlayerControls[i];
    c.output = {i == driver ? commands : 0u, 0.0f, 0.0f};
    c.frameValid = 1;
  }
  gCars[0].timeLeft = gCars[1].timeLeft = 1000.0f;
  RaceClockTick();
  RunProcesses(0);
  UpdateCollisions();
}

inline void StopTwoCarRace() {
  for (Car& c : gCars) RemoveFromRunningOrder(&c);
  ProcessSystemStop();
  SetCarServices(CarServices{});
  MobDestroyAll();
  DisplayListFree();
  FreeGround();
  ResetRigidBodyShape(gGameDb.cars[0].shape);
  N3D_ClearSpriteTable();
  N3D_FreeParticles();
  N3D_ReleaseAllMaterials();
  ClearClusterBombs();
  ForgetWeaponScene();
  platform::DebugOutputSetQuiet(false);
}

}  // namespace test_car
