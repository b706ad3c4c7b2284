// The car looks of the shield, stealth and antimatter power-ups and of the
// respawn glow: processes (data: the car) that put the car's body and
// wheels into the material-effect slots, animate the slots' texture-
// coordinate generators through a small record the mesh nodes name in
// their user data, fade out when the power-up ends and give the car its
// normal look back. Stealth also makes the car immune to shots; antimatter
// discharges lightning arcs into a car that comes within 6 units. A newer
// look of a car takes over; an older one runs out its timing without
// touching the car's look again. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

struct N3D_VERTEX;

struct CarBase;
struct RigidBody;
struct Process;

extern float gShieldScroll;
extern float gAntimatterScroll;
extern float gStealthScroll;

uint32_t ShieldStart(Process* p);
uint32_t AntimatterStart(Process* p);
uint32_t StealthStart(Process* p);
// The respawn glow (data: the car put back): the antimatter look without
// its arcs while the car's respawn counter (its alignment counter) is at
// least 60, then a fade of 0.5 s.
uint32_t RespawnGlowStart(Process* p);
uint32_t RespawnGlowRun(Process* p);

// The generators of the effect slots (3, 5, 10 and 11, 4, 8, 9). Each does
// nothing for a node whose user data names no look.
void ShieldTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void AntimatterTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void WheelEffectTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void StealthTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void StealthWheelTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
// The stealth dissolve: each vertex jitters by a fixed choice made from its
// index in the mesh, so the same frame draws the same way every time.
void StealthDeResTexGen(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);

// The process whose look the car shows now, or null.
Process* GetCarLookProcess(const CarBase* car);

// What the car's other looks (the de-res and the re-res) share with these:
// the owner of the car's look, the user-data words that name a look's
// record (0 when the table is full; a forgotten record is never named
// again, so a mesh left with its word draws as having no record), the body
// and wheels put into effect slots with a user-data word, and the body's
// slot outside the looks. A record registered with where it holds its car
// and the car's body follows the car when it is handed over.
void SetCarLookProcess(CarBase* car, Process* p);
uint32_t RegisterLookRecord(void* record, CarBase** car = nullptr, RigidBody** body = nullptr);
void ForgetLookRecord(const void* record);
void SetCarLookSlots(const CarBase* car, int bodySlot, int wheelSlot, uint32_t userData);
int CarNormalBodySlot(const CarBase* car);

// The dissolving band the stealth and the de-res sweep along a car: the
// texture coordinates blend from each vertex's jitter to the band's texel,
// the colour follows the level. Fields in the order the looks keep them.
struct DissolveBand {
  float textureOffset, textureSlope, levelOffset, levelSlope;
};
// The band for the sweep value f and the level slope.
void SetDissolveSweep(DissolveBand* band, float f, float levelSlope);
// One vertex of the band; each vertex jitters by a fixed choice made from
// its index in the mesh being drawn.
void DissolveVertex(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source, const DissolveBand& band);

// A player's car handed to a computer driver: the looks running on it (the
// shield, antimatter, respawn glow, stealth, de-res and re-res) follow it to
// its computer record, which owns its look from then on; they end there as
// they would have on the car.
void HandOverCarLooks(CarBase* to, CarBase* from);

// Every scene end: the looks' user-data table and owners are forgotten with
// the scene's processes and meshes.
void ForgetCarLooks();

// The user-data word a look record is known by while it lives (0: none), and
// the record a word names; for the drawing and for tests.
uint32_t LookUserData(const void* record);
void* LookRecordOf(uint32_t userData);

// A random vertex index of a mesh of count vertices from a random number:
// 0 for an empty mesh, any index of a mesh of more than 65,535 vertices.
uint32_t RandomVertexIndex(uint32_t random, uint32_t count);
