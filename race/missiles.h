// The self-propelled special weapons: the guided missile rides the racing
// line and steers across it toward the car ahead, the seeker missile flies
// freely and homes on the car ahead, the torpedo is thrust straight ahead
// along the ground. Each is a process (data: the firing car on entry) that
// flies, bursts on a hit or when its time runs out, and ends. Targets and
// victims are held as checked references: a car that leaves the race while
// a missile flies is no longer steered to, and a blast riding a removed car
// stays where the car was. Window thread only.
#pragma once

#include <cstdint>

#include "math/vector.h"

struct N3D_MATERIAL;
struct Process;
struct RailTracker;

uint32_t GuidedLaunch(Process* p);
// A guided missile that flew free finds the line: the follower takes as its
// speed the free velocity along the line at its index (from sample i to
// i + 1, at their true heights) and as its lateral velocity the free
// velocity along the current sample's right vector.
void GuidedTakeLineVelocity(RailTracker* rail, const Vec3& freeVelocity);
uint32_t SeekerLaunch(Process* p);
uint32_t TorpedoLaunch(Process* p);

// The blast sprites' shared material on devices without additive or screen
// blending: made on first need and kept for the scene.
N3D_MATERIAL* EnsureMissileBlastMaterial();
// Every scene end, when the engine release frees it: the material is
// forgotten, so the next scene makes its own.
void ForgetMissileBlastMaterial();
// The material as it stands (null before the first need in a scene).
N3D_MATERIAL* GetMissileBlastMaterial();

// The seeker missile's shadow colour.
constexpr float kSeekerShadowRed = 0.7f;
