// The collider system: which moving objects can touch, the per-frame
// collision sweep on a 1/30 s collision clock, and the touches it leaves for
// the objects' owners.
//
// Each object that takes part registers a Collider for its RigidBody with
// bit masks: its category, the categories (and, in the low byte, the world
// kinds) it is tested against, those whose contacts push it, and those that
// push it out of a penetration. A pair is tested only once the two bounding
// spheres could meet at the shapes' maximum speeds; the table of pair due
// times keeps distant pairs out of the sweep. Window thread only; the sweep
// runs once per logic frame after all processes.
#pragma once

#include <cstdint>

#include "math/vector.h"
#include "physics/rigid_body.h"

// Categories of race objects (the upper bits of the masks).
constexpr uint32_t kColliderPlayerCar = 0x200;
constexpr uint32_t kColliderPickup = 0x400;
constexpr uint32_t kColliderShot = 0x800;
constexpr uint32_t kColliderComputerCar = 0x1000;
// World kinds, in the low byte of the collide and response masks.
constexpr uint32_t kWorldGround = 1;
constexpr uint32_t kWorldWalls = 2;
constexpr uint32_t kWorldEdges = 4;

constexpr int kMaxColliders = 150;
constexpr int kMaxColliderTouches = 200;
// The collision clock's step.
constexpr float kCollisionStep = 0.033333335f;

struct Collider;

// One contact of a sweep, kept in its collider's list (newest first).
struct ColliderTouch {
  Collider* other;    // null for the world
  uint32_t category;  // the other's category, or the world kind 1, 2 or 4
  Vec3 point;
  Vec3 normal;
  float impulse;  // collider pairs: the impulse x 1.5
  ColliderTouch* next;
};

// Fields in the documented order.
struct Collider {
  uint32_t flags;  // bit 0 in use
  uint32_t category;
  uint32_t collideMask;
  uint32_t responseMask;
  uint32_t separateMask;
  uint8_t keepOnGround;
  uint32_t* cornerGroundCache;  // one ground cache per hull corner, owned
  uint32_t centreGroundCache;
  RigidBody* body;  // not owned
  float impulseSize;  // squared length of the linear contact impulse of the last sweep
  uint32_t impulseCount;
  float angularScale;
  uint32_t touched;
  void (*callback)(void* argument);  // after a sweep that touched the collider
  void* callbackArgument;
  float nextCheckTime;
  ColliderTouch* touches;
  uint32_t index;
  uint32_t group;  // two colliders of the same non-zero group never collide
  // The world-space hull and the clock time it was computed at.
  uint32_t worldPlaneCount;
  HullPlane* worldPlanes;
  uint32_t worldCornerCount;
  Vec3* worldCorners;
  float worldHullTime;
};

extern float gCollisionClock;

// Empties the pool, the touch records and the pair table; clock 0; enabled.
void InitCollisions();
// Empties the pool (engine reset).
void ResetColliders();
// The engine's release sweeps reset the colliders and start the collision
// module again; game start-up installs these steps.
void InstallColliderReleaseSteps();

// Registers the body (its current pose becomes its previous pose) and
// schedules its pairs. Null, with a line on the debugger output, when all 150
// records are in use.
Collider* AddCollider(RigidBody* body, uint32_t category, uint32_t collideMask, uint32_t responseMask,
                      uint8_t keepOnGround, uint32_t separateMask);
// Frees the record; null, a free record or a second call do nothing.
void RemoveCollider(Collider* collider);
// Recomputes the due times of the collider's pairs.
void ScheduleColliderPairs(Collider* collider);
// The collision sweep of a frame.
void UpdateCollisions();

void SetColliderCategory(Collider* collider, uint32_t mask);
void AddColliderCollideMask(Collider* collider, uint32_t bits);
void RemoveColliderCollideMask(Collider* collider, uint32_t bits);
void AddColliderResponseMask(Collider* collider, uint32_t bits);
void RemoveColliderResponseMask(Collider* collider, uint32_t bits);
void SetColliderCallback(Collider* collider, void (*callback)(void*), void* argument);
void SetColliderGroup(Collider* collider, uint32_t group);
uint32_t GetColliderGroup(const Collider* collider);
void SetColliderAngularScale(Collider* collider, float scale);
RigidBody* GetColliderBody(const Collider* collider);

// The first collider in index order of a category in the mask whose body
// centre lies within the radius; the next one after `after`; null when none.
Collider* FindColliderNear(const Vec3& point, float radius, uint32_t mask);
Collider* FindNextColliderNear(const Vec3& point, float radius, uint32_t mask, const Collider* after);
// The collider of a category in the mask, other than the two excluded, whose
// centre is nearest (squared distance below 1e8); null when none.
Collider* FindNearestCollider(const Vec3& point, uint32_t mask, const Collider* excluded1, const Collider* excluded2);
// The touches of the last sweep whose category has a bit of the mask.
bool ColliderHasTouch(const Collider* collider, uint32_t mask);
ColliderTouch* FindColliderTouch(const Collider* collider, uint32_t mask);
ColliderTouch* FindNextColliderTouch(const Collider* collider, const ColliderTouch* record, uint32_t mask);

// The pool, for the pair tests and for tests.
Collider* ColliderAt(int index);
int LiveColliderCount();
int ColliderTouchCount();
// The clock time at which the pair is next due (the largest finite float for
// never).
float ColliderPairDueTime(const Collider* a, const Collider* b);
// Adds a touch record at the head of the collider's list; false once the
// sweep holds 200.
bool AddColliderTouch(Collider* collider, Collider* other, uint32_t category, const Vec3& point, const Vec3& normal,
                      float impulse);
