// The geometry and the impulse rules of the collision sweep: the shape tests
// of a due pair of colliders, the contact response that pushes both bodies
// apart, and the tests of one collider against the static track (ground,
// walls, edges), which responds as an immovable body.
//
// Most tests are swept: they compare each body's pose at the end of the
// previous sweep with its current pose, so fast bodies do not pass through
// each other within a frame. A contact's normal points from its second
// collider towards its first, so a positive impulse along it pushes the
// first away.
#pragma once

#include <cstdint>

#include "math/vector.h"
#include "physics/collider.h"

// Contact kinds.
constexpr uint32_t kContactCornersIntoHull = 1;
constexpr uint32_t kContactEdgeCrossing = 3;
constexpr uint32_t kContactSpheres = 4;
constexpr uint32_t kContactSphereIntoHull = 5;

struct ColliderContact {
  Collider* first;
  Collider* second;
  uint32_t kind;
  Vec3 point;
  Vec3 normal;  // unit, from the second towards the first
  float depth;  // 0 when the test gives none
};

// Recomputes the collider's world-space hull from its body's current pose
// and stamps it with the clock.
void UpdateColliderWorldHull(Collider* collider);
// Moves a collider without a sweep: its world hull, body centre and origin.
void TranslateCollider(Collider* collider, const Vec3& delta);

// The shape tests of one due pair, each contact going to the response.
void TestColliderPair(Collider* a, Collider* b);
void SweepCornersIntoHull(Collider* a, Collider* b);
void SeparateCornersFromHull(Collider* a, Collider* b);
void CollideEdgesWithHull(Collider* a, Collider* b);
void CollideSpheres(Collider* a, Collider* b);
void CollideSphereWithHull(Collider* sphere, Collider* hull);
// The pair response: impulse, separation and touches.
void ResolveColliderContact(const ColliderContact& contact);
// Torque += r x (j n); each axis of the force accumulator keeps the
// largest-magnitude component of the collider's impulses; one more impulse.
void AddContactImpulse(Collider* collider, const Vec3& r, const Vec3& n, float j);

// The world tests selected by the low byte of the collide mask.
void CollideWithWorld(Collider* collider);
// The world's response at a point (arm from the centre of mass); returns the
// impulse, 0 when the point separates.
float ResolveWorldContact(Collider* collider, const Vec3& point, const Vec3& arm, const Vec3& normal, float bounce,
                          float friction);
