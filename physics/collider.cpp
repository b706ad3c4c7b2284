/*
 * Keeps a fixed pool of collision records and, once per call of the sweep, finds the bodies that
 * meet, gathers their contact impulses and applies them. A shared table holds a due time for each
 * pair, and each record caches the earliest time among its own pairs, so the sweep can pass over a
 * record with nothing due. The sweep first clears the sums and touch lists, then tests the due
 * pairs, then takes each collider through the world test, its callback, the saving of its pose and
 * its impulses. Touch lists point into one shared array and hold only until the next sweep starts.
 */
#include "physics/collider.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/engine_objects.h"
#include "math/math_error.h"
#include "physics/ground_grid.h"
#include "physics/pair_tests.h"
#include "platform/debug_output.h"

float gCollisionClock = 0;

namespace {

constexpr float kNever = FLT_MAX;
// A pair of still shapes is due this long after now: in effect never.
constexpr float kStillPairDelay = 1.7014117e38f;
// Pairs that can meet sooner than this are examined every frame.
constexpr float kClosePairTime = 0.25f;
constexpr float kMinRelativeSpeedSquared = 1e-6f;
constexpr float kNearestLimitSquared = 1e8f;

Collider gColliders[kMaxColliders];
ColliderTouch gTouches[kMaxColliderTouches];
// Only entries with the first index below the second are used, so code that indexes the table
// directly must keep that order; PairEntry(7, 3) gives [3][7].
float gPairTimes[kMaxColliders][kMaxColliders];
int gLiveColliders = 0;
int gTouchCount = 0;
bool gCollisionsEnabled = true;

bool InUse(const Collider& c) { return (c.flags & 1) != 0; }

float& PairEntry(uint32_t i, uint32_t j) { return i < j ? gPairTimes[i][j] : gPairTimes[j][i]; }

void Lower(Collider& c, float t) {
  if (t < c.nextCheckTime) c.nextCheckTime = t;
}

// Zeroing the record also nulls the three array pointers and clears the in-use bit, so freeing a
// record that is already free does nothing. The body belongs to the caller and is left alone.
void FreeRecord(Collider& c) {
  delete[] c.cornerGroundCache;
  delete[] c.worldPlanes;
  delete[] c.worldCorners;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
}

void ClearPool() {
  for (auto& c : gColliders) FreeRecord(c);
  gLiveColliders = 0;
}

void KeepPreviousPose(RigidBody* body) {
  body->previousOrigin = body->origin;
  body->previousCentre = body->centre;
  body->previousMatrix = body->matrix;
}

// The earliest clock time at which the two bounding spheres could meet.
float DueTime(const Collider& a, const Collider& b) {
  if (!InUse(a) || !InUse(b) || &a == &b) return kNever;
  // One direction is enough: a pair counts if either collider is tested against the other's
  // category.
  if (!(a.category & b.collideMask) && !(b.category & a.collideMask)) return kNever;
  const RigidBodyShape& sa = *a.body->shape;
  const RigidBodyShape& sb = *b.body->shape;
  float v = sa.maxSpeed + sb.maxSpeed;
  // Two shapes with no speed are put off even when they overlap, and the division below never sees
  // a zero speed.
  if (v == 0) return gCollisionClock + kStillPairDelay;
  float r = sa.boundingRadius + sb.boundingRadius;
  float d = Vec3Length(Vec3Sub(a.body->centre, b.body->centre));
  float t = 0;
  // With combined radius 3 and combined speed 30, a distance of 18 gives (18 - 3) / 30 = 0.5 s; 9
  // gives 0.2 s, which is rounded down to now; 5 is under twice the radius and is due now. The
  // result holds only while neither body exceeds its shape's maximum speed.
  if (d >= 2 * r) {
    t = (d - r) / v;
    if (t < kClosePairTime) t = 0;
  }
  return gCollisionClock + t;
}

// Whether the bounding spheres meet during the frame the pair tests sweep:
// from the previous poses to the current ones. Looking at the same interval
// as the tests catches a body that passed through another within the frame.
bool SpheresMeetThisFrame(const Collider& a, const Collider& b) {
  // The group is read here and not in DueTime, so a change of group needs no rescheduling.
  if (a.group != 0 && a.group == b.group) return false;
  const RigidBody& ba = *a.body;
  const RigidBody& bb = *b.body;
  Vec3 p = Vec3Sub(ba.previousCentre, bb.previousCentre);
  Vec3 v = Vec3Sub(Vec3Sub(ba.centre, ba.previousCentre), Vec3Sub(bb.centre, bb.previousCentre));
  float r = ba.shape->boundingRadius + bb.shape->boundingRadius;
  float qa = Vec3Dot(v, v);
  // The floor keeps the divisions by qa finite when the bodies do not move relative to each other.
  if (qa < kMinRelativeSpeedSquared) qa = kMinRelativeSpeedSquared;
  float qb = 2 * Vec3Dot(v, p);
  float qk = Vec3Dot(p, p) - r * r;
  float disc = qb * qb - 4 * qa * qk;
  if (disc < 0) return false;
  float s = static_cast<float>(MathSqrt(disc));
  float t1 = (-qb - s) / (2 * qa), t2 = (s - qb) / (2 * qa);
  // The roots are the fractions of the frame at which the spheres begin and cease to touch. For p
  // = (10, 0, 0), v = (-8, 0, 0) and r = 4 they are 0.75 and 1.75, so the spheres meet. Both below
  // 0 means they had already parted, both above 1 that they meet later; one on each side of the
  // frame means overlap throughout.
  if (t1 < 0 && t2 < 0) return false;
  if (t1 > 1 && t2 > 1) return false;
  return true;
}

// The impulses a touched collider collected this sweep, applied to its body.
void ApplyImpulses(Collider& c) {
  RigidBody* body = c.body;
  // The torque is averaged over the impulses, while the force stays a sum. Both act as impulses
  // here: they change momentum and velocity with no time step.
  if (c.impulseCount > 1) body->torque = Vec3Scale(body->torque, 1.0f / static_cast<float>(c.impulseCount));
  Vec3 L = Vec3Add(body->angularMomentum, body->torque);
  Vec3 v = Vec3Add(body->velocity, Vec3Scale(body->force, body->shape->inverseMass));
  if (c.keepOnGround && body->grounded) {
    Vec3 n;
    GroundHeightNormalAt(body->centre, &n);
    // Takes out the velocity along the ground normal, so a contact can neither lift a grounded
    // body nor drive it into the ground.
    v = Vec3Sub(v, Vec3Scale(n, Vec3Dot(v, n)));
  }
  RigidBodySetVelocity(body, v);
  RigidBodySetAngularMomentum(body, L);
  c.impulseSize = Vec3Dot(body->force, body->force);
  body->force = Vec3{};
  body->torque = Vec3{};
}

bool ValidRecord(const Collider* c) {
  return c && c >= gColliders && c < gColliders + kMaxColliders && InUse(*c);
}

}  // namespace

void InitCollisions() {
  ClearPool();
  std::memset(gTouches, 0, sizeof gTouches);
  for (auto& row : gPairTimes)
    for (auto& t : row) t = 0;
  gTouchCount = 0;
  gCollisionClock = 0;
  gCollisionsEnabled = true;
}

// The clock and the pair table keep their values. Old pair times do no harm, since AddCollider
// rewrites all pairs of the slot it takes.
void ResetColliders() { ClearPool(); }

void InstallColliderReleaseSteps() {
  N3D_RELEASESTEPS steps{};
  steps.resetColliders = ResetColliders;
  steps.initCollisionModule = InitCollisions;
  N3D_SetReleaseSteps(&steps);
}

Collider* AddCollider(RigidBody* body, uint32_t category, uint32_t collideMask, uint32_t responseMask,
                      uint8_t keepOnGround, uint32_t separateMask) {
  // Without this the first sweep would start from an old pose and could find contacts along a path
  // the body never took. It happens even if the pool turns out to be full.
  KeepPreviousPose(body);
  Collider* c = nullptr;
  for (auto& record : gColliders)
    if (!InUse(record)) {
      c = &record;
      break;
    }
  if (!c) {
    platform::DebugOutput("AddCollider: all 150 colliders are in use\n");
    return nullptr;
  }
  FreeRecord(*c);
  c->flags = 1;
  c->index = static_cast<uint32_t>(c - gColliders);
  c->category = category;
  c->collideMask = collideMask;
  c->responseMask = responseMask;
  c->keepOnGround = keepOnGround;
  c->separateMask = separateMask;
  c->body = body;
  c->angularScale = 1.0f;
  // Scheduling only ever lowers this time, so it must start at never; the zero left by FreeRecord
  // would stay. The flags, index, masks and body must also be set before the call below, which
  // reads them.
  c->nextCheckTime = kNever;
  ++gLiveColliders;
  ScheduleColliderPairs(c);
  const RigidBodyShape& shape = *body->shape;
  c->cornerGroundCache = new uint32_t[shape.cornerCount]{};
  c->worldCornerCount = shape.cornerCount;
  c->worldCorners = new Vec3[shape.cornerCount]{};
  c->worldPlaneCount = shape.planeCount;
  c->worldPlanes = new HullPlane[shape.planeCount]{};
  // Earlier than any clock time, because the hull buffers hold only zeros so far.
  c->worldHullTime = -kNever;
  return c;
}

void RemoveCollider(Collider* collider) {
  if (!ValidRecord(collider)) return;
  // Must precede FreeRecord, which zeroes the index. The partners may keep a check time that is
  // now too early; that costs them one extra scan, which rebuilds it.
  for (uint32_t k = 0; k < kMaxColliders; ++k)
    if (k != collider->index) PairEntry(k, collider->index) = kNever;
  FreeRecord(*collider);
  --gLiveColliders;
}

void ScheduleColliderPairs(Collider* collider) {
  if (!ValidRecord(collider)) return;
  for (auto& other : gColliders) {
    if (&other == collider) continue;
    float t = DueTime(*collider, other);
    PairEntry(collider->index, static_cast<uint32_t>(&other - gColliders)) = t;
    Lower(*collider, t);
    Lower(other, t);
  }
}

void UpdateCollisions() {
  gCollisionClock += kCollisionStep;
  // The records are reused from the start, so every collider's list is dropped in the loop below
  // as well.
  gTouchCount = 0;
  int highest = -1;
  for (int i = 0; i < kMaxColliders; ++i) {
    Collider& c = gColliders[i];
    if (!InUse(c)) continue;
    c.body->force = Vec3{};
    c.body->torque = Vec3{};
    c.touched = 0;
    c.impulseCount = 0;
    c.touches = nullptr;
    highest = i;
  }
  if (gCollisionsEnabled) {
    for (int i = 0; i <= highest; ++i) {
      Collider& a = gColliders[i];
      // A pair is handled in the row of its lower index. This works because nextCheckTime is never
      // later than any of the record's pair times.
      if (!InUse(a) || a.nextCheckTime > gCollisionClock) continue;
      // Rebuilt from nothing as the minimum over all pairs: the column of lower indices here, then
      // the row below, where pairs not yet due count too.
      a.nextCheckTime = kNever;
      for (int k = 0; k < i; ++k) Lower(a, gPairTimes[k][i]);
      for (int j = i + 1; j <= highest; ++j) {
        Collider& b = gColliders[j];
        float& entry = gPairTimes[i][j];
        if (entry > gCollisionClock) {
          Lower(a, entry);
          Lower(b, entry);
          continue;
        }
        entry = DueTime(a, b);
        Lower(a, entry);
        Lower(b, entry);
        // The exact comparison is intended: DueTime returns the clock itself only for a close
        // pair. That entry is then due again at the next step, so close pairs are looked at in
        // every sweep.
        if (entry == gCollisionClock && SpheresMeetThisFrame(a, b)) TestColliderPair(&a, &b);
      }
    }
  }
  for (int k = 0; k <= highest; ++k) {
    Collider& c = gColliders[k];
    if (!InUse(c)) continue;
    bool touched = c.touched != 0;
    if (touched) {
      // Scales the torque of the pair contacts only, as the world test comes later. Clearing the
      // flag lets the world test report its own touch.
      c.body->torque = Vec3Scale(c.body->torque, c.angularScale);
      c.touched = 0;
    }
    if (c.collideMask & 0xFF) {
      CollideWithWorld(&c);
      if (c.touched) {
        c.touched = 0;
        touched = true;
      }
    }
    if (touched && c.callback) {
      // Runs before ApplyImpulses, so the callback can still read or change the collected force
      // and torque.
      c.callback(c.callbackArgument);
      // A removed record is zeroed, and its null body would be dereferenced below.
      if (!InUse(c)) continue;  // the owner removed it on the touch
    }
    // Saved only after all pair tests, which need the previous poses of both bodies.
    KeepPreviousPose(c.body);
    if (touched) ApplyImpulses(c);
  }
}

void SetColliderCategory(Collider* collider, uint32_t mask) { collider->category = mask; }

void AddColliderCollideMask(Collider* collider, uint32_t bits) {
  uint32_t old = collider->collideMask;
  collider->collideMask |= bits;
  // DueTime reads the collide mask, so without this a pair stored as never would stay so after its
  // category is added.
  if (collider->collideMask != old) ScheduleColliderPairs(collider);
}

void RemoveColliderCollideMask(Collider* collider, uint32_t bits) {
  uint32_t old = collider->collideMask;
  collider->collideMask &= ~bits;
  if (collider->collideMask != old) ScheduleColliderPairs(collider);
}

// Response masks play no part in the due times, so nothing is rescheduled.
void AddColliderResponseMask(Collider* collider, uint32_t bits) { collider->responseMask |= bits; }
void RemoveColliderResponseMask(Collider* collider, uint32_t bits) { collider->responseMask &= ~bits; }

void SetColliderCallback(Collider* collider, void (*callback)(void*), void* argument) {
  collider->callback = callback;
  collider->callbackArgument = argument;
}

void SetColliderGroup(Collider* collider, uint32_t group) { collider->group = group; }
uint32_t GetColliderGroup(const Collider* collider) { return collider->group; }
void SetColliderAngularScale(Collider* collider, float scale) { collider->angularScale = scale; }
RigidBody* GetColliderBody(const Collider* collider) { return collider->body; }

Collider* FindNextColliderNear(const Vec3& point, float radius, uint32_t mask, const Collider* after) {
  // Fetch the next collider before removing `after`: a freed record has index 0, and the search
  // would resume at slot 1.
  int from = after ? static_cast<int>(after->index) + 1 : 0;
  for (int i = from; i < kMaxColliders; ++i) {
    Collider& c = gColliders[i];
    if (!InUse(c) || !(c.category & mask)) continue;
    Vec3 d = Vec3Sub(c.body->centre, point);
    if (Vec3Dot(d, d) <= radius * radius) return &c;
  }
  return nullptr;
}

Collider* FindColliderNear(const Vec3& point, float radius, uint32_t mask) {
  return FindNextColliderNear(point, radius, mask, nullptr);
}

Collider* FindNearestCollider(const Vec3& point, uint32_t mask, const Collider* excluded1,
                              const Collider* excluded2) {
  Collider* best = nullptr;
  float bestDistance = kNearestLimitSquared;
  for (auto& c : gColliders) {
    if (!InUse(c) || !(c.category & mask) || &c == excluded1 || &c == excluded2) continue;
    Vec3 d = Vec3Sub(c.body->centre, point);
    float distance = Vec3Dot(d, d);
    // Strictly nearer, so the lowest index wins a tie.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &c;
    }
  }
  return best;
}

ColliderTouch* FindNextColliderTouch(const Collider* collider, const ColliderTouch* record, uint32_t mask) {
  if (!collider) return nullptr;
  for (ColliderTouch* t = record ? record->next : collider->touches; t; t = t->next)
    if (t->category & mask) return t;
  return nullptr;
}

ColliderTouch* FindColliderTouch(const Collider* collider, uint32_t mask) {
  return FindNextColliderTouch(collider, nullptr, mask);
}

bool ColliderHasTouch(const Collider* collider, uint32_t mask) { return FindColliderTouch(collider, mask) != nullptr; }

Collider* ColliderAt(int index) { return index >= 0 && index < kMaxColliders ? &gColliders[index] : nullptr; }
int LiveColliderCount() { return gLiveColliders; }
int ColliderTouchCount() { return gTouchCount; }

float ColliderPairDueTime(const Collider* a, const Collider* b) {
  if (a == b) return kNever;
  return PairEntry(a->index, b->index);
}

bool AddColliderTouch(Collider* collider, Collider* other, uint32_t category, const Vec3& point, const Vec3& normal,
                      float impulse) {
  if (gTouchCount >= kMaxColliderTouches) return false;
  ColliderTouch& t = gTouches[gTouchCount++];
  // The old head becomes the new record's next before the head is replaced: adding A, then B,
  // gives B, A. Only the list changes here, not the touched flag or the impulse sums.
  t = ColliderTouch{other, category, point, normal, impulse, collider->touches};
  collider->touches = &t;
  return true;
}
