// The two power-ups that act on the car that uses them. Nitro pushes the
// car towards its model's nitro top speed for as long as the car's nitro
// lasts, and one second more while its exhaust flame shrinks and its light
// dims. Repair restores half the car's maximum energy over two seconds
// while sparkles run over the car body. Each runs as an effect process
// whose data is the car on entry. Window thread only.
#pragma once

#include <cstdint>

struct Process;

uint32_t NitroStart(Process* p);
uint32_t NitroFlame(Process* p);
uint32_t RepairStart(Process* p);
uint32_t RepairEffect(Process* p);

// The nitro top speed of a car body model (model-table row); 0 for a model
// the nitro does not know, which then brakes the car.
float NitroTopSpeed(uint32_t bodyModel);
// Whether flame sprite i (0..5) shows at stage n (0..5).
bool NitroFlameShown(int stage, int sprite);
