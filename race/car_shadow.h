// Every car's ground shadow: a 6 by 4 quad (model 12) that a companion
// process of the car lays on the ground under it every frame, tilted to the
// ground and turned with the car, and shows only near the camera. The viewed
// car's shadow is shown and hidden by the race camera with the car itself;
// the de-res and re-res fade it through its vertices' lit colour. Window
// thread only.
#pragma once

#include <cstdint>

#include "kernel/mob.h"

struct CarBase;
struct Process;

// The shadow process's record (its process memory).
struct ShadowRecord {
  // The shadow's Mob. It names no owner: the process memory that holds the
  // record goes before the Mob pool at the world stop.
  Mob* shadow;
  Mob* bodyMob;     // the car's body Mob
  CarBase* car;     // the player car or computer car it follows
  uint32_t groundCache;  // GetGroundContact's triangle cache
};

// Gives the car its shadow: a process (type -1) whose data is the car and
// which becomes the car's companion process.
void ShadowAttach(CarBase* car);
// At a hand-over to computer control the shadow follows the record that
// takes the car's place (it already holds the car's companion process); the
// car's companion field is cleared.
void ShadowHandOver(CarBase* record, CarBase* car);
// A car leaving the race: its shadow Mob is destroyed and its companion
// process killed.
void RemoveCarShadow(CarBase* car);

// The car's shadow Mob, null while it has none (not yet made, or removed).
Mob* GetCarShadowMob(const CarBase* car);
// The lit colour (g, g, g) of the shadow quad's four vertices.
void SetCarShadowLevel(const CarBase* car, float g);

// The shadow's process states.
uint32_t ShadowStart(Process* p);
uint32_t ShadowRun(Process* p);
// Lays the shadow on the ground under the car's centre; false when there
// is no ground there.
bool ShadowUpdate(ShadowRecord* record);
