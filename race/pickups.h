// Pick-ups: the glowing pods at the track's pick-up places that give a car
// driving through them a power-up. A spawner started with the race makes one
// manager, which animates the single pod mesh all pods share and pulses the
// per-kind glow colours, and one process per pick-up place: the pod shows,
// gives its kind to the first car that can take it, vanishes with a burst
// of its halo and comes back five seconds later. Also the two sparkle
// effects over a car body: the one on a car that has just collected a pod,
// and the one on a car inside the repair zone. Window thread only.
#pragma once

#include <cstdint>

#include "gamedata/race_selection.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "physics/collider.h"
#include "physics/rigid_body.h"
#include "physics/rigid_body_shape.h"

struct CarBase;
struct CarServices;
struct Collider;
struct Mob;
struct N3D_MATERIAL;
struct N3D_SPRITE;
struct N3D_TRIANGLESET;
struct Process;
struct RaceSceneServices;

constexpr int32_t kPickupSpawnerType = 0x20000;  // also the manager's type
constexpr int32_t kPickupProcessType = 0x20001;  // + the place index
constexpr int kPickupKinds = 12;
// The pod mesh the manager animates holds at most this many vertices.
constexpr int kPickupMaxVertices = 36;
constexpr float kPickupRespawnSeconds = 5.0f;
// The most pick-up places a race sets out. Each pod holds a collider for
// the whole race, from the pool that also serves the cars (one each, 20 at
// most) and every shot in flight. A computer car's gun regains 10 energy a
// second and a bolt costs 10 and flies up to 3 s, so the field of 19 keeps
// at most about 57 bolts in the air once its first charge is spent (a full
// field's races show at most 21 shots at once): the places leave the shots
// 60 colliders, and a track's places beyond are left out with a line.
constexpr int kShotColliderReserve = 60;
constexpr int kMostPickupPlaces = kMaxColliders - kGridEntrants - kShotColliderReserve;

// One pick-up process's record (its data), in process memory.
struct Pickup {
  RigidBody body;
  RigidBodyShape shape;
  Collider* collider;
  int32_t type;  // PowerUpKind 1..11
  Vec3 place;
  int32_t respawnDelay;  // seconds
  float glowTimer;       // seconds
  N3D_SPRITE* icon;
  N3D_SPRITE* flare;
  N3D_SPRITE* halo;
  N3D_MATERIAL* shellMaterial;  // the pod's own translucent copy of the shell
  Mob* mob;
};

// The manager's shared state, one set per race.
// The pod mesh's triangle set (the manager rewrites its vertices, face
// planes and lit colours every frame); null when the race has no usable pod.
extern N3D_TRIANGLESET* gPickupMesh;
extern N3D_MATERIAL* gPickupShellMaterial;
extern N3D_MATERIAL* gPickupMaterials[kPickupKinds];
extern const float gPickupGlowColours[kPickupKinds][4];
extern float gPickupPulse;  // 0.25..1.0, period 0.6 s

// Process functions.
uint32_t PickupSpawner(Process* p);
uint32_t PickupManager(Process* p);
uint32_t PickupStart(Process* p);
uint32_t PickupGlow(Process* p);
uint32_t PickupRespawnWait(Process* p);
uint32_t PickupCollectedGlow(Process* p);
uint32_t PickupCollectedGlowRun(Process* p);
uint32_t RepairSparkleStart(Process* p);
uint32_t RepairSparkle(Process* p);

// Gives the pick-up's kind to the car: 0 when the car cannot take it (race
// over, a power-up already held, a computer car's second nitro of a lap),
// else the kind taken (1 for a mystery pod, whatever it turned into).
int32_t PickupGive(Process* pickup, Process* carProcess);
// The same for a pod of the kind (1..11; any other gives nothing).
int32_t PickupGiveKind(int32_t type, Process* carProcess);

// The pieces of the manager's animation, for the manager and the tests.
// The squash of the 4-second cycle: 1, down to -1, -1, back to 1.
float PickupSquash(float cycle);
// The glow pulse at the manager's clock.
float PickupPulseAt(float clock);
// A mystery pod's kind from a random number: 2..9, never 5 in network play.
int32_t PickupMysteryKind(uint32_t random, bool network);
// The icon texture slot of a kind.
int PickupIconSlot(int32_t type);
// Checks that the mesh is one the manager can animate: a set with vertices
// and triangles, at most kPickupMaxVertices vertices. False otherwise, with
// the reason.
bool PickupMeshFits(const N3D_TRIANGLESET* set, const char** reason);
// Corner offsets (+-0.75 per axis by the sign of each coordinate) of the
// mesh's vertices, 3 floats a vertex, into offsets[kPickupMaxVertices * 3].
void PickupCornerOffsets(const N3D_TRIANGLESET& set, float* offsets);
// One frame of the pod: every vertex to its corner offset turned by q and
// squashed by e, the face planes' normals from the new corners, and each
// triangle's flat light as its vertices' lit colour.
void PickupAnimateMesh(N3D_TRIANGLESET* set, const float* offsets, const Quat& q, float e);

// The spawner as the race set-up's entry; the repair-zone sparkle, nitro and
// repair as the cars' entries.
void AddPickupSceneServices(RaceSceneServices* scene);
void AddPickupCarServices(CarServices* cars);
// Every scene end: the manager's shared state is forgotten with the engine
// objects it names.
void ForgetPickupScene();
