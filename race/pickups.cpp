/*
 * Places the track's pick-ups, animates them and hands their power-ups to cars. A spawner process
 * waits a few frames, starts one manager process, then one process for each accepted place. The
 * manager tumbles and lights the single mesh that the pods share and pulses the glow colours,
 * while each pick-up alternates between PickupGlow, where a touching car can take it, and
 * PickupRespawnWait. A take sets the car's pendingPowerUp and starts a short glow over its body.
 * The manager must run before the pick-ups start, since they fetch its materials, and
 * ForgetPickupScene clears the shared pointers between scenes.
 */
#include "race/pickups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/sprites.h"
#include "engine/triangle_set.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "math/matrix.h"
#include "math/random.h"
#include "physics/collider.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/car_sparkles.h"
#include "race/nitro_repair.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/weapon_parts.h"
#include "sound/audio_front.h"

// Null when BuildSharedState refuses the pod model; the manager then skips the vertex animation
// but still pulses the glow colours.
N3D_TRIANGLESET* gPickupMesh = nullptr;
// The shell material that a pod wears outside its fade-in, taken from the first range of a
// temporary pod.
N3D_MATERIAL* gPickupShellMaterial = nullptr;
N3D_MATERIAL* gPickupMaterials[kPickupKinds] = {};
// Written by the manager once a frame and read by each pick-up for its icon's colour and size; it
// stays between 0.25 and 1.
float gPickupPulse = 1.0f;

// Indexed by pick-up type. Row 0 is black and belongs to no type that the spawner accepts.
const float gPickupGlowColours[kPickupKinds][4] = {
    {0.0f, 0.0f, 0.0f, 1.0f},       {0.5f, 0.5f, 0.5f, 1.0f},     {0.25f, 0.25f, 1.0f, 1.0f},
    {1.0f, 0.25f, 1.0f, 1.0f},      {1.0f, 1.0f, 0.25f, 1.0f},    {1.0f, 0.625f, 0.25f, 1.0f},
    {0.25f, 0.25f, 0.625f, 1.0f},   {0.25f, 0.625f, 0.25f, 1.0f}, {0.25f, 1.0f, 0.25f, 1.0f},
    {0.25f, 1.0f, 1.0f, 1.0f},      {0.25f, 1.0f, 0.25f, 1.0f},   {1.0f, 0.25f, 0.25f, 1.0f},
};

namespace {

constexpr int32_t kPodModel = 10;
constexpr float kPodRadius = 2.5f;
constexpr float kPodMass = 100.0f;
constexpr float kPodSleepRotationRate = 0.5f;
constexpr float kPodSleepSpeed = 2.0f;
constexpr uint32_t kCarColliders = kColliderPlayerCar | kColliderComputerCar;
constexpr float kCornerOffset = 0.75f;
constexpr float kTumbleStep = 0.06981317f;  // 4 degrees a frame about x and about y
constexpr float kSquashCycle = 4.0f;
constexpr float kFadeIn = 0.5f;
constexpr float kHaloBurst = 0.25f;
constexpr float kIconLift = 3.0f;
constexpr int32_t kSpawnerDelayFrames = 10;
constexpr int kFlareSlot = 19;
constexpr int kHaloSlot = 5;
constexpr int kBlobSlot = 11;
constexpr int kFirstIconSlot = 28;
constexpr int32_t kCollectSound = 15;
constexpr uint32_t kMaterialNoCopyFlag = 0x10;
constexpr uint32_t kMaterialShellCopyFlag = 0x20;
constexpr uint32_t kSoftwareGlowFlags = 0x21;

// The manager's state besides what the header names.
float gCornerOffsets[kPickupMaxVertices * 3] = {};
// The turns about x and y build up separately; gTumble is their product and the one the mesh is
// drawn with.
Quat gTumbleX{1.0f, 0.0f, 0.0f, 0.0f}, gTumbleY{1.0f, 0.0f, 0.0f, 0.0f}, gTumble{1.0f, 0.0f, 0.0f, 0.0f};
Quat gStepX{1.0f, 0.0f, 0.0f, 0.0f}, gStepY{1.0f, 0.0f, 0.0f, 0.0f};
float gManagerClock = 0.0f;
float gSquashCycle = 0.0f;
// Cleared when the manager stops or the scene is forgotten, so that the next manager run builds
// the shared state again.
uint8_t gManagerBuilt = 0;
// Tells the spawner's first call, which only waits, from the second, which does the work.
uint16_t gSpawnerFirstRun = 0;
// The first pick-up a player's car and a computer car take in a race is
// logged.
uint8_t gFirstTakeLogged[2] = {};

void LogFirstTake(const CarBase* car, int32_t kind) {
  const bool human = (car->flags() & kCarHuman) != 0;
  uint8_t& logged = gFirstTakeLogged[human ? 0 : 1];
  if (logged) return;
  logged = 1;
  platform::DebugPrintf("Race: %s takes its first pick-up (kind %d) after %.2f s of racing\n",
                        human ? "a player's car" : "a computer car", kind, gRaceTime);
}

uint32_t WaitFrames(Process* p, uint32_t frames) {
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, frames);
}

bool Stopping(const Process* p) { return (p->wakeBits & PROCESS_STOPPING) != 0; }

// An unchecked cast: pass only processes whose data is a Pickup or still null.
Pickup* PickupOf(Process* p) { return p ? static_cast<Pickup*>(p->data) : nullptr; }

// The car whose process this is, if it is racing.
CarBase* CarOfRacingProcess(const Process* p) {
  if (!p) return nullptr;
  // The process pointer is only compared with those of the cars in the running order, not read
  // through, so a process that belongs to no racing car yields null.
  const int32_t count = GetRunningOrderCount();
  for (int32_t i = 0; i < count; ++i)
    if (CarBase* car = GetCarAtRacePosition(i); car && car->process == p) return car;
  return nullptr;
}

// The pod mob's component: the mesh node under its group.
N3D_COMPONENT* PodComponent(Mob* mob) {
  N3D_ENTITY* e = mob ? GetSlotEntity(mob->slot) : nullptr;
  // The slot may hold the mesh node itself or a group. Only the group's first child is tried, so a
  // mesh node deeper down is not found.
  if (e && !(e->flags & kEntityKindMeshNode)) e = e->link.firstChild;
  return e && (e->flags & kEntityKindMeshNode) ? static_cast<N3D_MESHNODE*>(e)->component : nullptr;
}

// The pod's vertex colours are the manager's light: drawn as they are.
void MarkLitOnce(Mob* mob) {
  N3D_ENTITY* e = mob ? GetSlotEntity(mob->slot) : nullptr;
  if (!e) return;
  e->flags |= kEntityPrelit;
  if (N3D_ENTITY* child = e->link.firstChild) child->flags |= kEntityPrelit;
}

// PickupGlow calls this every frame; the test for the same pointer makes the repeated calls do
// nothing. Range 0 is the shell, range 1 the glow, which is not touched here.
void SetShell(N3D_COMPONENT* c, N3D_MATERIAL* material) {
  if (!c || c->rangeCount < 1 || !c->materials || c->materials[0] == material) return;
  c->materials[0] = material;
  c->flags &= ~kComponentTranslucent;
}

void BuildSharedState() {
  for (int k = 0; k < kPickupKinds; ++k) {
    N3D_MATERIAL templ{};
    std::memcpy(templ.diffuse, gPickupGlowColours[k], sizeof templ.diffuse);
    templ.shadingMode = 3;
    if (gSoftwareDevice) {
      templ.flags = kSoftwareGlowFlags;
      templ.transparency = 0.5f;
    }
    // Cleared first, so that a creation that writes nothing leaves null, which the manager and
    // PickupStart both test for.
    gPickupMaterials[k] = nullptr;
    N3D_CreateMaterial(&gPickupMaterials[k], &templ, true);
  }
  gManagerClock = gSquashCycle = 0.0f;
  gTumbleX = gTumbleY = gTumble = Quat{1.0f, 0.0f, 0.0f, 0.0f};
  gPickupMesh = nullptr;
  gPickupShellMaterial = nullptr;
  // The pods' instances share one triangle set: the manager keeps that, as
  // the temporary mob's own component goes with the mob.
  if (Mob* mob = MobCreate(kPodModel, nullptr, nullptr)) {
    MarkLitOnce(mob);
    if (N3D_COMPONENT* c = PodComponent(mob)) {
      const char* reason = nullptr;
      // Range 0 carries the shell and range 1 the glow of the pick-up's kind, so animation asks
      // for two. A model with only one still supplies the shell material below.
      if (c->rangeCount < 2 || !c->materials)
        platform::DebugPrintf("The pick-up pods are not animated: their model has %d material ranges, not 2\n",
                              c->rangeCount);
      else if (!PickupMeshFits(c->triangleSet, &reason))
        platform::DebugPrintf("The pick-up pods are not animated: their model %s\n", reason);
      else
        gPickupMesh = c->triangleSet;
      if (c->rangeCount >= 1 && c->materials) gPickupShellMaterial = c->materials[0];
    } else {
      platform::DebugPrintf("The pick-up pods are not animated: their model is missing\n");
    }
    MobDestroy(mob);
  }
  QuatRotationX(gStepX, kTumbleStep);
  QuatRotationY(gStepY, kTumbleStep);
  // Must come before the first PickupAnimateMesh: the offsets are read from the signs of the
  // resting vertices, which the animation then overwrites.
  if (gPickupMesh) PickupCornerOffsets(*gPickupMesh, gCornerOffsets);
  gManagerBuilt = 1;
}

// Brightness is halved on odd drawn frames, which makes the halo flicker while its size stays
// steady. Blue falls more slowly than red and green: g = 1 gives (0.3, 0.6, 1.0), g = 0.5 gives
// (0.15, 0.3, 0.75).
void SetHaloBurst(N3D_SPRITE* halo, float g, float size) {
  if (gDrawnFrameCounter & 1u) g *= 0.5f;
  SpriteSquare(halo, size);
  N3D_SetSpriteColourRGB(halo, 0.3f * g, 0.6f * g, (2.0f - g) * g);
}

void DropPickup(Pickup* u) {
  // The collider was registered with the address of the body inside this record, so it goes before
  // the process that holds the record is killed.
  RemoveCollider(u->collider);
  u->collider = nullptr;
  MobDestroy(u->mob);
  u->mob = nullptr;
  DropSprite(u->icon);
  DropSprite(u->flare);
  DropSprite(u->halo);
}

// A process without a record is simply killed.
uint32_t EndPickup(Process* p) {
  if (Pickup* u = PickupOf(p)) DropPickup(u);
  ProcessKill(p);
  return 0;
}

// The collected-sparkle record.
struct CollectedSparkle {
  Vec3 position;  // in the car's frame
  N3D_SPRITE* sprite;
  // Seconds since the sparkle was last placed; past a sixth of a second it moves to another
  // vertex.
  float phase;
};
struct CollectedGlow {
  CarRef car;
  CollectedSparkle sparkles[kCarSparkleCount];
  const N3D_TRIANGLESET* mesh;
  // Age of the whole effect, which ends after one second.
  float timer;
};

void EndCollectedGlow(Process* p, CollectedGlow* g) {
  if (g)
    for (CollectedSparkle& s : g->sparkles) DropSprite(s.sprite);
  ProcessKill(p);
}

// The repair-zone sparkle record.
struct ZoneSparkle {
  CarRef car;
  CarSparkle sparkles[kCarSparkleCount];
  const N3D_TRIANGLESET* mesh;
  // Counts only once ending is set.
  float endTimer;
  // A latch that is not cleared again: a car that returns to the zone during the last half second
  // does not revive this effect.
  uint8_t ending;
};

void EndZoneSparkle(Process* p, ZoneSparkle* z) {
  for (CarSparkle& s : z->sparkles) DropSprite(s.sprite);
  // Clears the car's mark that this effect is running, which is possible only while the reference
  // still finds the car.
  if (CarBase* car = z->car.Get()) car->repairSparkleStarted = 0;
  ProcessKill(p);
}

}  // namespace

// Expects a cycle from 0 to 4 seconds: hold 1, fall to -1, hold -1, rise back to 1, a second each.
// For example 1.25 gives 0.5 and 3.75 gives 0.5, and both ends meet at 1, so the wrap does not
// jump.
float PickupSquash(float cycle) {
  if (cycle < 1.0f) return 1.0f;
  if (cycle < 2.0f) return 1.0f - 2.0f * (cycle - 1.0f);
  if (cycle < 3.0f) return -1.0f;
  return 2.0f * (cycle - 3.0f) - 1.0f;
}

// A cosine with a period of 0.6 s, squeezed into 0.25 to 1: clock 0 gives 1, 0.15 gives 0.625 and
// 0.3 gives 0.25.
float PickupPulseAt(float clock) {
  return (std::cos(clock * 6.2831855f / 0.6f) / 2.0f + 0.5f) * 0.75f + 0.25f;
}

// The low three bits plus 2 give kinds 2 to 9, so a mystery pick-up does not yield another mystery
// or a nitro. A random value of 13 has low bits 5 and gives kind 7. In a network race the
// antimatter draw becomes a repair, which makes repair twice as likely.
int32_t PickupMysteryKind(uint32_t random, bool network) {
  int32_t k = static_cast<int32_t>(random & 7u) + 2;
  if (network && k == POWERUP_ANTIMATTER) k = POWERUP_REPAIR;
  return k;
}

int PickupIconSlot(int32_t type) {
  // Type 1 maps to slot 29 and type 11 to slot 39; a type outside that range gets the plain blob.
  return type >= POWERUP_MYSTERY && type <= POWERUP_NITRO ? kFirstIconSlot + type : kBlobSlot;
}

// Pointers are tested first, then counts, then each triangle's indices, so no test reads what an
// earlier one refused. The reason must complete the log sentence "their model ..."; it is set to
// null when the mesh fits.
bool PickupMeshFits(const N3D_TRIANGLESET* set, const char** reason) {
  const char* why = nullptr;
  if (!set || !set->vertices || !set->triangles || !set->facePlanes)
    why = "has no mesh";
  else if (set->vertexCount == 0 || set->triangleCount == 0)
    why = "has no triangles";
  else if (set->vertexCount > kPickupMaxVertices)
    why = "has more than 36 vertices";
  else
    for (uint32_t t = 0; t < set->triangleCount && !why; ++t)
      if (!N3D_TriangleInSet(*set, set->triangles[t], false)) why = "names a vertex it does not have";
  if (reason) *reason = why;
  return why == nullptr;
}

void PickupCornerOffsets(const N3D_TRIANGLESET& set, float* offsets) {
  // The output array has room for kPickupMaxVertices triples; vertices beyond that are ignored.
  const uint32_t n = std::min<uint32_t>(set.vertexCount, kPickupMaxVertices);
  for (uint32_t i = 0; i < n; ++i) {
    const N3D_VERTEX& v = set.vertices[i];
    // Only the sign of a coordinate survives, and zero counts as negative: (0.2, 0, -3) becomes
    // (0.75, -0.75, -0.75). This snaps the model onto the corners of a cube.
    offsets[3 * i] = v.x > 0.0f ? kCornerOffset : -kCornerOffset;
    offsets[3 * i + 1] = v.y > 0.0f ? kCornerOffset : -kCornerOffset;
    offsets[3 * i + 2] = v.z > 0.0f ? kCornerOffset : -kCornerOffset;
  }
}

void PickupAnimateMesh(N3D_TRIANGLESET* set, const float* offsets, const Quat& q, float e) {
  Mat3 m;
  QuatToMatrix3(m, q);
  // e runs from 1 to -1. At 1 both factors are 1 and the pod is a plain cube; at -1, s is 0.8, a
  // is 1.2 and b is 0.4, so corner offsets of 0.75 become 0.9 or 0.3.
  const float s = 0.1f * e + 0.9f;
  const float a = (1.25f - 0.25f * e) * s;
  const float b = (0.25f * e + 0.75f) * s;
  const uint32_t n = std::min<uint32_t>(set->vertexCount, kPickupMaxVertices);
  for (uint32_t i = 0; i < n; ++i) {
    // The first vertex of each group of three is pulled in while the other two are pushed out, so
    // the shape depends on the order in which the model lists its vertices.
    const float k = i % 3 == 0 ? b : a;
    Vec3 out;
    MatTransposeMulVec3(m, out, {offsets[3 * i] * k, offsets[3 * i + 1] * k, offsets[3 * i + 2] * k});
    set->vertices[i].x = out.x;
    set->vertices[i].y = out.y;
    set->vertices[i].z = out.z;
  }
  // The planes come from the moved vertices, so this loop has to follow the one above. Half the
  // cross product gives a vector whose length is the triangle's area.
  for (uint32_t t = 0; t < set->triangleCount; ++t) {
    const N3D_TRIANGLE& tri = set->triangles[t];
    if (!N3D_TriangleInSet(*set, tri, false)) continue;
    const N3D_VERTEX &p0 = set->vertices[tri.v[0]], &p1 = set->vertices[tri.v[1]], &p2 = set->vertices[tri.v[2]];
    const Vec3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, w{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    N3D_FACEPLANE& plane = set->facePlanes[t];
    plane.nx = 0.5f * (u.y * w.z - u.z * w.y);
    plane.ny = 0.5f * (u.z * w.x - u.x * w.z);
    plane.nz = 0.5f * (u.x * w.y - u.y * w.x);
  }
  for (uint32_t t = 0; t < set->triangleCount; ++t) {
    const N3D_TRIANGLE& tri = set->triangles[t];
    if (!N3D_TriangleInSet(*set, tri, false)) continue;
    const N3D_FACEPLANE& plane = set->facePlanes[t];
    // The light comes from the direction (1, 1, 1), and a larger triangle gets more of it as the
    // plane is not of unit length. Half a face of the plain cube has area 1.125: facing straight
    // along one positive axis it gets 1.125 * 0.577 * 0.7 + 0.3, about 0.75. Triangles turned away
    // stay at 0.3.
    float light = (plane.nx + plane.ny + plane.nz) * 0.577f * 0.7f + 0.3f;
    light = std::clamp(light, 0.3f, 1.0f);
    for (uint16_t v : tri.v) {
      // The three normal components carry a grey light level, not a direction, which goes with the
      // prelit flag set by MarkLitOnce. A vertex shared by triangles keeps the value of the last
      // one.
      set->vertices[v].nx = set->vertices[v].ny = set->vertices[v].nz = light;
    }
  }
}

// Runs twice: the first call only asks for a delay of ten frames, the second creates the manager
// and the pick-ups and then ends the process.
uint32_t PickupSpawner(Process* p) {
  if (Stopping(p)) {
    gSpawnerFirstRun = 0;
    return 0;
  }
  if (!gSpawnerFirstRun) {
    gSpawnerFirstRun = 1;
    return WaitFrames(p, kSpawnerDelayFrames);
  }
  const uint32_t track = gGameDb.GetRaceSetup()->currentTrack;
  // A track number outside the table gives no places instead of a lookup out of range.
  uint32_t n = track < static_cast<uint32_t>(kTrackRecords) ? gGameDb.GetTrackPickupCount(track) : 0;
  // Both log latches open again here, so each race reports its own first takes.
  gFirstTakeLogged[0] = gFirstTakeLogged[1] = 0;
  if (n > static_cast<uint32_t>(kMostPickupPlaces)) {
    platform::DebugPrintf("Race: track %u lists %u pick-up places; the collider pool serves %d beside the cars and "
                          "their shots: the rest are left out\n",
                          track, n, kMostPickupPlaces);
    n = kMostPickupPlaces;
  }
  platform::DebugPrintf("Race: %u pick-up places\n", n);
  // The shared materials exist before any pick-up starts.
  if (Process* manager = ProcessCreate(kPickupSpawnerType, PickupManager))
    PickupManager(manager);
  else
    platform::DebugPrintf("The race runs without the pick-up manager: the process pool is full\n");
  for (uint32_t i = 0; i < n; ++i) {
    float place[3] = {};
    int32_t unused = 0;
    const uint32_t read = gGameDb.GetTrackPickup(track, static_cast<int>(i), place, &unused);
    // The type indexes the pods' materials and icons: a place of any other
    // type is left out.
    if (read < POWERUP_MYSTERY || read > POWERUP_NITRO) {
      platform::DebugPrintf("Pick-up place %u of track %u has type %u, not 1..11: it is left out\n", i, track, read);
      continue;
    }
    // The process type follows the place's index in the track list, so places that are left out
    // leave gaps in the numbering.
    Process* q = ProcessCreate(kPickupProcessType + static_cast<int32_t>(i), PickupStart);
    void* memory = q ? ProcessAlloc(q, sizeof(Pickup)) : nullptr;
    if (!memory) {
      if (q) ProcessKill(q);
      platform::DebugPrintf("Pick-up place %u is left out: the process pool is full\n", i);
      continue;
    }
    Pickup* u = new (memory) Pickup();
    u->type = static_cast<int32_t>(read);
    // The draw is made with the network rule on, so it cannot bring antimatter back.
    if (gNetActive && u->type == POWERUP_ANTIMATTER) u->type = PickupMysteryKind(RandA(), true);
    u->place = {place[0], place[1], place[2]};
    u->respawnDelay = static_cast<int32_t>(kPickupRespawnSeconds);
    // PickupStart reads this record when the new process first runs, and ends the pick-up if it is
    // null.
    q->data = u;
  }
  // Reset so that the next race's spawner waits its ten frames again.
  gSpawnerFirstRun = 0;
  ProcessKill(p);
  return 0;
}

// The tumble advances by a fixed step on each run, while the squash and the pulse follow
// gFrameTime; a different frame rate therefore changes the speed of the tumble only.
uint32_t PickupManager(Process* p) {
  if (Stopping(p)) {
    gManagerBuilt = 0;
    return 0;
  }
  if (!gManagerBuilt) BuildSharedState();
  Quat q;
  // The product goes through q so that it is not written over its own operand. gTumble is no
  // operand of its product and is written directly.
  QuatMul(q, gStepX, gTumbleX);
  gTumbleX = q;
  QuatMul(q, gStepY, gTumbleY);
  gTumbleY = q;
  QuatMul(gTumble, gTumbleX, gTumbleY);
  gManagerClock += gFrameTime;
  gSquashCycle += gFrameTime;
  // One subtraction is enough as long as a frame is shorter than the four-second cycle.
  if (gSquashCycle > kSquashCycle) gSquashCycle -= kSquashCycle;
  const float e = PickupSquash(gSquashCycle);
  gPickupPulse = PickupPulseAt(gManagerClock);
  if (gPickupMesh) PickupAnimateMesh(gPickupMesh, gCornerOffsets, gTumble, e);
  for (int k = 0; k < kPickupKinds; ++k) {
    if (!gPickupMaterials[k]) continue;
    const float* c = gPickupGlowColours[k];
    const float rgba[4] = {gPickupPulse * c[0], gPickupPulse * c[1], gPickupPulse * c[2], 1.0f};
    // Pods of one kind share this material, so one update recolours all of them.
    N3D_SetMaterialColour(gPickupMaterials[k], rgba);
    N3D_UpdateMaterial(gPickupMaterials[k]);
  }
  return WaitFrames(p, 1);
}

uint32_t PickupStart(Process* p) {
  Pickup* u = PickupOf(p);
  if (Stopping(p) || !u) return EndPickup(p);
  u->mob = MobCreate(kPodModel, nullptr, nullptr);
  InitSphereShape(u->shape, kPodRadius, kPodMass);
  u->shape.maxSpeed = 0.0f;
  u->shape.sleepRotationRate = kPodSleepRotationRate;
  u->shape.sleepSpeed = kPodSleepSpeed;
  InitRigidBody(&u->body, &u->shape);
  RigidBodySetPosition(&u->body, u->place);
  if (u->mob) {
    u->mob->position[0] = u->place.x;
    u->mob->position[1] = u->place.y;
    u->mob->position[2] = u->place.z;
  }
  // Cars pass through a pick-up: it touches them and pushes nothing. A pod
  // no car could take is not shown.
  u->collider = AddCollider(&u->body, kColliderPickup, kCarColliders, 0, 0, 0xFFFFFFFFu);
  if (!u->collider) {
    platform::DebugPrintf("Pick-up at (%.0f, %.0f, %.0f) is left out: the collider pool is full\n",
                          static_cast<double>(u->place.x), static_cast<double>(u->place.y),
                          static_cast<double>(u->place.z));
    return EndPickup(p);
  }

  // Flare and halo stay hidden until the pod has been taken once: they belong to the collecting
  // burst and the fade-in that follows a respawn.
  u->flare = FxSprite(kSpriteBall, kFlareSlot);
  N3D_SetSpriteDepthOffset(u->flare, 1.0f);
  PlaceSprite(u->flare, u->place);
  N3D_HideSprite(u->flare);
  u->halo = FxSprite(kSpriteBall, kHaloSlot);
  N3D_SetSpriteDepthOffset(u->halo, 1.0f);
  PlaceSprite(u->halo, u->place);
  N3D_HideSprite(u->halo);
  u->icon = FxSprite(kSpriteBall, PickupIconSlot(u->type));
  N3D_SetSpriteDepthOffset(u->icon, -0.5f);
  PlaceSprite(u->icon, {u->place.x, u->place.y, u->place.z + kIconLift});

  if (N3D_COMPONENT* c = PodComponent(u->mob); c && c->materials && c->rangeCount >= 1 && c->materials[0]) {
    // Each pod gets its own copy of the shell because transparency is set for one pod at a time;
    // fading the shared material would fade them all. Device and reference count are cleared,
    // since those belong to the original and not to the copy.
    N3D_MATERIAL templ = *c->materials[0];
    templ.device = nullptr;
    templ.refCount = 0;
    templ.flags |= kMaterialTranslucent;
    if (!(templ.flags & kMaterialNoCopyFlag)) templ.flags |= kMaterialShellCopyFlag;
    if (N3D_CreateMaterial(&u->shellMaterial, &templ, false)) N3D_UpdateMaterial(u->shellMaterial);
    c->flags &= ~kComponentTranslucent;
    if (u->shellMaterial) c->materials[0] = u->shellMaterial;
    // Range 1 takes the shared glow of the kind, which the manager recolours. The spawner has
    // checked the type, so the index stays inside the table.
    if (c->rangeCount >= 2 && gPickupMaterials[u->type]) c->materials[1] = gPickupMaterials[u->type];
  }
  // A new race's pods show at full brightness from their first frame.
  u->glowTimer = 100.0f;
  MarkLitOnce(u->mob);
  ProcessSetFunction(p, PickupGlow);
  return WaitFrames(p, 1);
}

// One state of the pick-up, shown and ready to be taken, even during the half-second fade-in.
// glowTimer counts from the moment it appeared; PickupRespawnWait uses the same field for its own
// delay.
uint32_t PickupGlow(Process* p) {
  Pickup* u = PickupOf(p);
  if (Stopping(p) || !u) return EndPickup(p);
  const float t = u->glowTimer;
  N3D_COMPONENT* c = PodComponent(u->mob);
  if (t >= kFadeIn) {
    SetShell(c, gPickupShellMaterial);
  } else if (u->shellMaterial) {
    SetShell(c, u->shellMaterial);
    // Transparency falls from 1 to 0 over the fade: at t = 0.1 it is 0.8.
    N3D_SetMaterialTransparency(u->shellMaterial, (kFadeIn - t) / kFadeIn);
    N3D_UpdateMaterial(u->shellMaterial);
  }
  if (t < kFadeIn) {
    const float f = t / kFadeIn;
    N3D_ShowSprite(u->flare);
    N3D_SetSpriteSize(u->flare, 4.0f * f, 2.4f * f);
    // A random brightness each frame makes the flare flicker, under a ceiling that drops to 0 as
    // it grows to full size.
    SpriteGrey(u->flare, static_cast<float>(RandA() % 100u) / 100.0f * (1.0f - f * f));
    N3D_ShowSprite(u->halo);
    // A hump that is 0 at both ends and 1 at f = 0.5, so the halo shrinks from 3.5 to 1.5 at its
    // brightest and widens again.
    const float g = (1.0f - f) * f * 4.0f;
    SetHaloBurst(u->halo, g, 3.5f - 2.0f * g);
  } else {
    N3D_HideSprite(u->flare);
    N3D_HideSprite(u->halo);
  }
  const float* colour = gPickupGlowColours[u->type];
  N3D_SetSpriteColourRGB(u->icon, gPickupPulse * colour[0], gPickupPulse * colour[1], gPickupPulse * colour[2]);
  SpriteSquare(u->icon, gPickupPulse + 1.0f);
  u->glowTimer += gFrameTime;

  const ColliderTouch* touch = FindColliderTouch(u->collider, kCarColliders);
  CarBase* car = touch ? FindCarByCollider(touch->other) : nullptr;
  // PickupGive stands last because it changes the car. It returns 0 when the car may not take the
  // pick-up, which then stays where it is.
  if (car && car->process && PickupGive(p, car->process) != 0) {
    HideGameObject(u->mob, true);
    uint32_t voice = 0;
    PlayEffect3D(&voice, kCollectSound, 0, IsCarProcess(car->process) ? 80 : 5, 0, car->bodyMob, &gSound3DEffect,
                 nullptr);
    // With no process free the car still keeps its power-up and only the glow is left out.
    if (Process* glow = ProcessCreate(kEffectProcessType + NextEffectId(), PickupCollectedGlow)) {
      glow->data = car;
      ProcessSetOrder(glow, 1);
    }
    N3D_HideSprite(u->icon);
    // The timer restarts from 0 as the respawn clock.
    u->glowTimer = 0.0f;
    ProcessSetFunction(p, PickupRespawnWait);
  }
  return WaitFrames(p, 1);
}

int32_t PickupGive(Process* pickup, Process* carProcess) {
  const Pickup* u = PickupOf(pickup);
  return u ? PickupGiveKind(u->type, carProcess) : 0;
}

// Returns the type as placed, or 0 if refused. A mystery returns its own type, not the kind drawn,
// which is found in pendingPowerUp.
int32_t PickupGiveKind(int32_t type, Process* carProcess) {
  CarBase* car = CarOfRacingProcess(carProcess);
  if (!car || type < POWERUP_MYSTERY || type > POWERUP_NITRO) return 0;
  if (gRacePhase == kRacePhaseFinished) return 0;
  // A car holds one waiting power-up at a time, so one that has not used its last is refused.
  if (car->pendingPowerUp != POWERUP_NONE) return 0;
  if (type == POWERUP_NITRO && !(car->flags() & kCarHuman)) {
    // Tested after the other refusals, so the latch is set only when the car really takes the
    // nitro. While it is 1, a computer car gets no further nitro; human cars are not limited.
    if (car->pickupLatch == 1) return 0;
    car->pickupLatch = 1;
  }
  if (car->flags() & kCarLocalPlayer) gRaceSelection.playerScore += 1;
  if (type != POWERUP_MYSTERY) {
    car->pendingPowerUp = type;
  } else {
    car->pendingPowerUp = PickupMysteryKind(RandA(), gNetActive != 0);
  }
  LogFirstTake(car, car->pendingPowerUp);
  return type;
}

uint32_t PickupRespawnWait(Process* p) {
  Pickup* u = PickupOf(p);
  if (Stopping(p) || !u) return EndPickup(p);
  const float t = u->glowTimer;
  if (t < kHaloBurst) {
    // The halo widens from 1.5 to 3.5 while it dims to nothing: at 0.125 s the size is 2.5 and the
    // brightness 0.5.
    const float f = t / kHaloBurst;
    N3D_ShowSprite(u->halo);
    SetHaloBurst(u->halo, 1.0f - f, 2.0f * f + 1.5f);
  } else {
    N3D_HideSprite(u->halo);
    // The flare may still be showing here if the pod was taken during its fade-in.
    N3D_HideSprite(u->flare);
  }
  if (t > static_cast<float>(u->respawnDelay)) {
    N3D_ShowSprite(u->icon);
    // Back to 0, so that PickupGlow starts with a transparent shell and fades it in.
    u->glowTimer = 0.0f;
    HideGameObject(u->mob, false);
    ProcessSetFunction(p, PickupGlow);
  } else {
    u->glowTimer += gFrameTime;
  }
  return WaitFrames(p, 1);
}

uint32_t PickupCollectedGlow(Process* p) {
  CarBase* car = CarOfEffect(p);
  auto* g = car ? static_cast<CollectedGlow*>(ProcessAlloc(p, sizeof(CollectedGlow))) : nullptr;
  if (!g) {
    ProcessKill(p);
    return 0;
  }
  new (g) CollectedGlow();
  g->car.Set(car);
  g->mesh = CarBodyLevelMesh(car, 0);
  // Each sparkle is turned 47 degrees further than the one before.
  float x = 1.0f, y = 0.0f;
  for (int i = 0; i < kCarSparkleCount; ++i) {
    CollectedSparkle& s = g->sparkles[i];
    s.sprite = FxSprite(kSpriteSpinning, kFlareSlot);
    N3D_SetSpriteDepthOffset(s.sprite, 0.4f);
    const float nx = 0.6819984f * x + 0.7313537f * y;
    const float ny = 0.6819984f * y - 0.7313537f * x;
    x = nx;
    y = ny;
    N3D_RotateSprite(s.sprite, y, x);
    // The phases are spread evenly over a sixth of a second, so the sparkles move to new vertices
    // in turn and not all in one frame.
    s.phase = static_cast<float>(i) / static_cast<float>(kCarSparkleCount) * (1.0f / 6.0f);
  }
  p->data = g;
  ProcessSetFunction(p, PickupCollectedGlowRun);
  return PickupCollectedGlowRun(p);
}

uint32_t PickupCollectedGlowRun(Process* p) {
  auto* g = static_cast<CollectedGlow*>(p->data);
  CarBase* car = g ? g->car.Get() : nullptr;
  if (Stopping(p) || !car) {
    EndCollectedGlow(p, g);
    return 0;
  }
  // A band that sweeps along the car's x axis from 4 to -4 during the effect's one second.
  const float x0 = 4.0f - 8.0f * g->timer;
  for (CollectedSparkle& s : g->sparkles) {
    const Vec3 world = Vec3Add(BodyToWorld(car->body, s.position), car->body.centre);
    const float f = 1.0f - 6.0f * s.phase;
    const float d = x0 - s.position.x;
    // Brightness falls with the square of the distance from the band and has a floor of 0.3: half
    // a unit away gives 0.75, one unit or more gives 0.3.
    const float b = std::max(1.0f - d * d, 0.3f);
    PlaceSprite(s.sprite, world);
    // Red stays full while green and blue fade, so a sparkle turns from white to red as it
    // shrinks.
    N3D_SetSpriteColourRGB(s.sprite, 1.0f, b * f, b * f);
    SpriteSquare(s.sprite, 0.8f * b * f);
    N3D_RotateSprite(s.sprite, -0.97437006f, 0.22495106f);
    s.phase += gFrameTime;
    if (s.phase > 1.0f / 6.0f) {
      const uint32_t count = g->mesh ? g->mesh->vertexCount : 0;
      // Without a mesh or vertices the sparkle keeps its position; the test also prevents a
      // remainder by zero below.
      if (count) {
        // Up to 25 draws for a vertex near the band; the last one otherwise.
        uint32_t index = 0;
        for (int k = 0; k < 25; ++k) {
          index = RandA() % count;
          if (std::fabs(g->mesh->vertices[index].x - x0) <= 1.0f) break;
        }
        const N3D_VERTEX& v = g->mesh->vertices[index];
        s.position = {v.x, v.y, v.z};
      }
      s.phase = 0.0f;
    }
  }
  g->timer += gFrameTime;
  if (g->timer > 1.0f) {
    EndCollectedGlow(p, g);
    return 0;
  }
  return WaitFrames(p, 1);
}

uint32_t RepairSparkleStart(Process* p) {
  CarBase* car = CarOfEffect(p);
  auto* z = car ? static_cast<ZoneSparkle*>(ProcessAlloc(p, sizeof(ZoneSparkle))) : nullptr;
  if (!z) {
    // The mark is taken back when the effect cannot start, so that it does not stay set with no
    // effect running.
    if (car) car->repairSparkleStarted = 0;
    ProcessKill(p);
    return 0;
  }
  new (z) ZoneSparkle();
  z->car.Set(car);
  z->mesh = CarBodyLevelMesh(car, 2);
  StartCarSparkles(z->sparkles);
  p->data = z;
  ProcessSetFunction(p, RepairSparkle);
  return RepairSparkle(p);
}

uint32_t RepairSparkle(Process* p) {
  auto* z = static_cast<ZoneSparkle*>(p->data);
  CarBase* car = z->car.Get();
  if (Stopping(p) || !car) {
    EndZoneSparkle(p, z);
    return 0;
  }
  if (!(car->flags() & kCarInRepairZone)) z->ending = 1;
  // The process lives half a second after the car leaves the zone, during which StepCarSparkle is
  // told that the effect is ending.
  if (z->ending) {
    z->endTimer += gFrameTime;
    if (z->endTimer > 0.5f) {
      EndZoneSparkle(p, z);
      return 0;
    }
  }
  for (CarSparkle& s : z->sparkles) StepCarSparkle(s, car->body, z->mesh, !z->ending);
  return WaitFrames(p, 1);
}

void AddPickupSceneServices(RaceSceneServices* scene) { scene->pickupSpawner = PickupSpawner; }

// Enters the repair and nitro start functions in the car's table, indexed by kind.
void AddPickupCarServices(CarServices* cars) {
  cars->repairSparkleStart = RepairSparkleStart;
  cars->powerUpStart[POWERUP_REPAIR] = RepairStart;
  cars->powerUpStart[POWERUP_NITRO] = NitroStart;
}

// Only forgets the pointers and releases nothing. Clearing gManagerBuilt makes the next manager
// fetch its mesh and materials afresh instead of using those of the old scene.
void ForgetPickupScene() {
  gPickupMesh = nullptr;
  gPickupShellMaterial = nullptr;
  for (N3D_MATERIAL*& m : gPickupMaterials) m = nullptr;
  gManagerBuilt = 0;
  gSpawnerFirstRun = 0;
  gPickupPulse = 1.0f;
}
