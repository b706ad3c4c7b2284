// The cars' particle effects: scrape sparks where a car grinds on the
// ground, a wall, an edge or another car, tyre strips and wheel dust per
// wheel, exhaust smoke that turns into damage smoke below half energy, and
// the one-shot spark burst of a gun hit. The emitters are created with the
// car, which drives and stops them; a burst frees itself. Window thread only.
#pragma once

#include <cstdint>

struct Collider;
struct N3D_EMITTER;
struct RigidBody;

// The touches that make scrape sparks: ground, walls, edges, human and
// computer cars.
constexpr uint32_t kScrapeTouchMask = 0x1207;

// The blend word of the spark emitters: additive where the device has it,
// else screen blending, else plain translucency.
uint32_t SparkBlend();

// 25 sparks leaving the point together on the next emitter step, spread
// about the velocity and falling; the emitter frees itself once they died.
void SparkBurst(const float position[3], const float velocity[3], float size);

// The car's scrape sparks for this frame: the emitter is made on the first
// call (stored through handle); a touch in the mask harder than 100 throws
// sparks from the mean of the touches' points along the first touch's
// normal, anything else stops them.
void ScrapeSparks(Collider* collider, N3D_EMITTER** handle, RigidBody* body);

// A ribbon of tyre track behind one wheel, disabled; the car runs it while
// the wheel skids. Null when no emitter is free.
N3D_EMITTER* CreateSkidStripEmitter(RigidBody* body, const float mount[3], float width);
// A puff of dust behind one wheel, disabled. Null when no emitter is free.
N3D_EMITTER* CreateDustEmitter(RigidBody* body, const float mount[3]);
// The car's exhaust at the body-local point, disabled. Null when no emitter
// is free.
N3D_EMITTER* CreateExhaustEmitter(RigidBody* body, const float point[3]);

// Damage smoke through the exhaust emitter, once per car update with
// level = 1 - energy / maximum energy: none below half damage, then bursts
// whose on-time grows and off-time shrinks as the damage rises, swapping
// sides at every new burst and darkening from grey to black. timer and on
// are the car's own smoke state.
void UpdateDamageSmoke(N3D_EMITTER* exhaust, float level, float* timer, uint8_t* on);
