// The moving set pieces of the worlds, each a callback process of type -1
// started by the track scenery loader once the track is loaded and run
// until the world stops: energy rays over the city, three hovering disks
// and one or two flying ships with blinking lights over the pole, and a
// ship flying a loop over the moon.
#pragma once

#include <cstdint>

#include "kernel/process.h"

struct Mob;
struct N3D_SPRITE;

// The sine and cosine of every ray's orbit step (start-up).
void CityEnergyRayAngles();

uint32_t CityEnergyRays(Process* p);
uint32_t PoleSpinningDisks(Process* p);
uint32_t PoleShipFlight(Process* p);
uint32_t PoleShipFlightLong(Process* p);
uint32_t MoonShipFlight(Process* p);

// What a flight shows now (tests and the set pieces' own state).
struct FlightState {
  bool initialised = false;
  int segment = 0;
  float t = 0.0f;
  Mob* mob = nullptr;
  N3D_SPRITE* lights[3] = {};
};
const FlightState& GetFlightState(int flight);  // 0 pole ship, 1 long pole ship, 2 moon ship
// The key positions and orientations of a flight after their one-time
// conversion (count keys each; orientation as w, x, y, z).
int FlightKeys(int flight, const float (**positions)[3], const float (**orientations)[4]);
