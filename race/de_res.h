// The de-res and re-res of a car put back on the track (and of a wreck):
// short-lived effect processes (data: the car) that put the car's body and
// wheels into the material-effect slots 6 and 7, whose generator DeResTexGen
// sweeps a band of dissolving texture along the car, fade the car's shadow,
// and hide or show the car's models. De-res: 0.6 s in slot 6, 0.6 s in slot
// 7 with the car hidden at the switch, then the car's Mobs are hidden. Re-res:
// 0.8 s in slot 7 with the car shown, 0.4 s in slot 6, then the normal look.
// A newer look of the car (shield, stealth, antimatter, the respawn glow)
// takes over; an older effect then runs its timing and visibility only.
// Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"
#include "race/car_looks.h"

struct CarBase;
struct CarServices;
struct N3D_VERTEX;
struct Process;
struct RigidBody;

// The effect's record (its process memory); the mesh nodes of the car name
// it in their user data while it owns the car's look.
struct DeResEffect {
  float t;  // stage time, seconds
  RigidBody* body;
  CarBase* car;
  DissolveBand band;  // read by DeResTexGen
  float a;            // the sweep value
  uint8_t secondStage;
};

uint32_t CarDeResStart(Process* p);
uint32_t CarReResStart(Process* p);

// The generator of slots 6 and 7: the band of the record the drawn node
// names; black for a node that names none.
void DeResTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);

// Fills the cars' de-res, re-res and shadow entries.
void AddDeResCarServices(CarServices* cars);
