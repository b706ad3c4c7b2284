// The cars' primary guns: the single gun fires one energy bolt from the
// front mount, the twin gun fires from the side mounts in turn and, with a
// charge above 50, from both at once. Each shot is a process (data: the
// firing car on entry) that flies its bolt along the ground for up to 3 s,
// damages the first car it meets or bursts on a wall or the ground and
// leaves a fading scorch mark. Window thread only.
#pragma once

#include <cstdint>

struct Process;

// Set while the second bolt of a twin pair is being launched.
extern uint8_t gTwinSecondBoltPending;

// The bolt's size factor for a damage d: with q = d / 200, (2 - q) q 4 + 1,
// 1 at no damage rising to 5 at 200 and falling back to 1 at 400, and 1
// beyond. It sizes the bolt's ball and its mass (20 x size): a bolt of mass
// above 30 (damage 13 and more) sets off a bomblet it passes.
float GunBoltSize(int32_t damage);

uint32_t GunFire(Process* p);
uint32_t TwinGunFire(Process* p);
