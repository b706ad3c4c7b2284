/*
 * Finds contacts between two colliders, and between one collider and the track's edges, ground and
 * walls, and answers them with impulses, position pushes and touch records. The pair tests sweep
 * corners, edges and spheres over the frame's motion and hand each contact to
 * ResolveColliderContact; the world tests go through ResolveWorldContact. Impulses gather in the
 * body's force and torque, while pushes move the body at once. The tests share world-space hull
 * copies, refreshed once per collision clock value and moved along with each push, so the order of
 * the tests matters: later ones see the positions left by earlier ones.
 */
#include "physics/pair_tests.h"

#include <cmath>
#include <vector>

#include "math/math_error.h"
#include "physics/ground_grid.h"
#include "physics/segment_clip.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"

namespace {

// SeparateCornersFromHull stops after this many passes over the corners: a
// push along one plane can leave another corner inside, and a hull deep in
// another could otherwise keep the sweep busy for many passes.
constexpr int kMaxSeparationPasses = 16;
// Carries a corner slightly past the plane, so that rounding does not leave it on the surface to
// be found inside again by the next pass.
constexpr float kSeparationMargin = 0.01f;
constexpr float kSeparationRatioLimit = 100000.0f;
// Keeps the quadratic's divisor above zero when two spheres do not move relative to each other.
constexpr float kMinRelativeMotionSquared = 1e-6f;
constexpr float kColliderTouchImpulseScale = 1.5f;
constexpr int kEdgePasses = 5;
constexpr float kEdgePushEnough = 0.01f;

Vec3 CornerOf(const HullCorner& c) { return {c.x, c.y, c.z}; }
Vec3 EdgeNormalOf(const HullEdge& e) { return {e.normal[0], e.normal[1], e.normal[2]}; }
Vec3 HullCentreOf(const RigidBodyShape& s) { return {s.hullCentre[0], s.hullCentre[1], s.hullCentre[2]}; }

// The previous matrix takes world directions to body space, as CarryWithBody uses it; for a
// rotation the transpose is the inverse, so this goes from body to world.
Vec3 RotatePrevious(const RigidBody* body, const Vec3& v) {
  Vec3 out;
  MatTransposeMulVec3(body->previousMatrix, out, v);
  return out;
}

// Where a body-space point was at the previous pose.
Vec3 PreviousWorldPoint(const RigidBody* body, const Vec3& local) {
  return Vec3Add(body->previousCentre, RotatePrevious(body, local));
}

// A world point taken relative to the body's previous pose and placed
// relative to its current pose: the point carried along with the body's
// motion over the frame.
Vec3 CarryWithBody(const RigidBody* body, const Vec3& point) {
  Vec3 local;
  Mat3MulVec3(body->previousMatrix, local, Vec3Sub(point, body->previousCentre));
  return Vec3Add(body->centre, RigidBodyRotate(body, local));
}

// The clock comparison makes the rebuild happen once per clock value. Pushes within that time
// reach the copies through TranslateCollider instead, so code that moves a body by other means
// leaves them stale.
void RefreshWorldHull(Collider* c) {
  if (c->worldHullTime < gCollisionClock) UpdateColliderWorldHull(c);
}

float Mass(const Collider* c) { return c->body->shape->mass; }

// (n / m + (I^-1 (r x n)) x r) . n: the body's resistance to an impulse
// along n at arm r.
float ImpulseResistance(const RigidBody* body, const Vec3& r, const Vec3& n) {
  // With r along n the cross product vanishes and only the inverse mass is left: a mass of 4 gives
  // 0.25. An arm across n adds the turning share, which makes the impulse for the same change of
  // speed smaller.
  Vec3 k = Vec3Add(Vec3Scale(n, body->shape->inverseMass),
                   Vec3Cross(RigidBodyInverseInertiaTimes(body, Vec3Cross(r, n)), r));
  return Vec3Dot(k, n);
}

}  // namespace

void UpdateColliderWorldHull(Collider* c) {
  const RigidBody* body = c->body;
  const RigidBodyShape& shape = *body->shape;
  // The collider owns these arrays and they are allocated again only when the shape's count
  // differs, so an unchanged shape costs no allocation per refresh.
  if (c->worldPlaneCount != shape.planeCount) {
    delete[] c->worldPlanes;
    c->worldPlaneCount = shape.planeCount;
    c->worldPlanes = new HullPlane[shape.planeCount]{};
  }
  if (c->worldCornerCount != shape.cornerCount) {
    // The ground caches belong to corner numbers, so they go with the corners and start again at
    // 0, which means no triangle. While the count stays the same they survive the refresh and save
    // grid searches.
    delete[] c->worldCorners;
    delete[] c->cornerGroundCache;
    c->worldCornerCount = shape.cornerCount;
    c->worldCorners = new Vec3[shape.cornerCount]{};
    c->cornerGroundCache = new uint32_t[shape.cornerCount]{};
  }
  for (uint32_t i = 0; i < shape.planeCount; ++i) {
    const HullPlane& p = shape.planes[i];
    Vec3 n = RigidBodyRotate(body, HullPlaneNormal(p));
    // A plane holds the points with n . x = d, so moving it by the centre adds centre . n. A plane
    // with normal (1, 0, 0) and d 2 on an unrotated body at x = 10 gets d 12.
    c->worldPlanes[i] = HullPlane{p.d + Vec3Dot(body->centre, n), n.x, n.y, n.z};
  }
  for (uint32_t i = 0; i < shape.cornerCount; ++i)
    c->worldCorners[i] = Vec3Add(body->centre, RigidBodyRotate(body, CornerOf(shape.corners[i])));
  c->worldHullTime = gCollisionClock;
}

// Moves the hull copies, centre and origin together so that they still agree without a rebuild.
// The previous pose stays as it was, so a push counts as part of the frame's motion in later
// sweeps.
void TranslateCollider(Collider* c, const Vec3& delta) {
  for (uint32_t i = 0; i < c->worldPlaneCount; ++i) {
    HullPlane& p = c->worldPlanes[i];
    p.d += Vec3Dot(HullPlaneNormal(p), delta);
  }
  for (uint32_t i = 0; i < c->worldCornerCount; ++i) c->worldCorners[i] = Vec3Add(c->worldCorners[i], delta);
  c->body->centre = Vec3Add(c->body->centre, delta);
  c->body->origin = Vec3Add(c->body->origin, delta);
}

void TestColliderPair(Collider* a, Collider* b) {
  RefreshWorldHull(a);
  RefreshWorldHull(b);
  const RigidBodyShape& sa = *a->body->shape;
  const RigidBodyShape& sb = *b->body->shape;
  // Taken after the refresh, since the counts are set there. A shape without corners or without
  // planes simply sits out the tests that need them.
  bool aIntoB = a->worldCornerCount && b->worldPlaneCount;
  bool bIntoA = b->worldCornerCount && a->worldPlaneCount;
  // Both sweeps run before the separations: the sweeps answer a corner's entry with an impulse,
  // and the separations then push out the corners that are still inside.
  if (aIntoB) SweepCornersIntoHull(a, b);
  if (bIntoA) SweepCornersIntoHull(b, a);
  if (aIntoB) SeparateCornersFromHull(a, b);
  if (bIntoA) SeparateCornersFromHull(b, a);
  if (sa.edgeCount && sb.edgeCount) CollideEdgesWithHull(a, b);
  if (sa.sphereRadius != 0 && sb.sphereRadius != 0) CollideSpheres(a, b);
  if (sa.sphereRadius != 0 && b->worldPlaneCount) CollideSphereWithHull(a, b);
  if (sb.sphereRadius != 0 && a->worldPlaneCount) CollideSphereWithHull(b, a);
}

// Follows each corner of a over the frame and resolves just the earliest entry into b, so one
// sweep gives at most one contact.
void SweepCornersIntoHull(Collider* a, Collider* b) {
  const RigidBodyShape& shape = *a->body->shape;
  float best = 2.0f;
  ColliderContact contact{a, b, kContactCornersIntoHull, {}, {}, 0};
  for (uint32_t i = 0; i < shape.cornerCount && i < a->worldCornerCount; ++i) {
    Vec3 now = a->worldCorners[i];
    // Takes b's own motion out of the path, so the corner can be clipped against b's planes at
    // their current place. If b moved 3 along x and the corner stood still at x = 1, the path runs
    // from 4 to 1.
    Vec3 start = CarryWithBody(b->body, PreviousWorldPoint(a->body, CornerOf(shape.corners[i])));
    int plane;
    float entry;
    if (!N3D_ClipSegmentToConvex(start, now, b->worldPlanes, b->worldPlaneCount, &plane, nullptr, &entry, nullptr))
      continue;
    if (entry < 0 || entry >= best) continue;
    best = entry;
    const HullPlane& p = b->worldPlanes[plane];
    contact.point = Vec3Add(start, Vec3Scale(Vec3Sub(now, start), entry));
    contact.normal = HullPlaneNormal(p);
    // Measured from the entry plane to where the corner is now, not along its path: with d 10 and
    // the corner at 9.6 along the normal the depth is 0.4.
    contact.depth = p.d - Vec3Dot(contact.normal, now);
  }
  if (best <= 1.0f) ResolveColliderContact(contact);
}

void SeparateCornersFromHull(Collider* a, Collider* b) {
  // The direction from b to a before this frame's motion. It decides which side a is pushed out
  // on, even when the hulls have since sunk deep into each other.
  Vec3 u = Vec3Normalized(Vec3Sub(PreviousWorldPoint(a->body, HullCentreOf(*a->body->shape)),
                                  PreviousWorldPoint(b->body, HullCentreOf(*b->body->shape))));
  Vec3 push = {0, 0, 0};
  bool searching = true;
  for (int pass = 0; pass < kMaxSeparationPasses && searching; ++pass) {
    bool anyInside = false;
    for (uint32_t i = 0; i < a->worldCornerCount && searching; ++i) {
      // Pushes add up in one vector and each corner is tested with the sum so far. The colliders
      // themselves move once, after the search.
      Vec3 corner = Vec3Add(a->worldCorners[i], push);
      if (!PointInsideHullPlanes(corner, b->worldPlanes, b->worldPlaneCount)) continue;
      anyInside = true;
      const HullPlane* chosen = nullptr;
      float bestRatio = kSeparationRatioLimit;
      for (uint32_t k = 0; k < b->worldPlaneCount; ++k) {
        const HullPlane& p = b->worldPlanes[k];
        float along = Vec3Dot(HullPlaneNormal(p), u);
        if (along <= 0) continue;
        // The distance to leave through this plane when moving along u. Depth 0.2 with along 0.5
        // gives 0.4, while depth 0.3 with along 1 gives 0.3, so the second plane wins although the
        // corner is deeper behind it.
        float ratio = (p.d - Vec3Dot(HullPlaneNormal(p), corner)) / along;
        if (ratio < bestRatio) {
          bestRatio = ratio;
          chosen = &p;
        }
      }
      // No plane faces u closely enough to leave by. The search ends, but a push already gathered
      // is still applied below.
      if (!chosen) {
        searching = false;
        break;
      }
      Vec3 n = HullPlaneNormal(*chosen);
      push = Vec3Add(push, Vec3Scale(n, chosen->d - Vec3Dot(n, corner) + kSeparationMargin));
    }
    if (!anyInside) break;
  }
  if (push.x == 0 && push.y == 0 && push.z == 0) return;
  float ma = Mass(a), mb = Mass(b);
  TranslateCollider(a, Vec3Scale(push, ma / (ma + mb)));
  TranslateCollider(b, Vec3Scale(push, -mb / (ma + mb)));
}

void CollideEdgesWithHull(Collider* a, Collider* b) {
  const RigidBodyShape& sa = *a->body->shape;
  const RigidBodyShape& sb = *b->body->shape;
  // The edges name corners by their number in the shape, so the world copies must have the same
  // counts before they are indexed.
  if (a->worldCornerCount != sa.cornerCount || b->worldCornerCount != sb.cornerCount) return;
  float bestDepth = 0;
  // With b first, the resolver applies the normal to b as given and to a reversed.
  ColliderContact contact{b, a, kContactEdgeCrossing, {}, {}, 0};
  for (uint32_t e = 0; e < sa.edgeCount; ++e) {
    const HullEdge& edge = sa.edges[e];
    if (edge.a >= sa.cornerCount || edge.b >= sa.cornerCount) continue;
    Vec3 pa = a->worldCorners[edge.a], pb = a->worldCorners[edge.b];
    float in, out;
    if (!N3D_ClipSegmentToConvex(pa, pb, b->worldPlanes, b->worldPlaneCount, nullptr, nullptr, &in, &out)) continue;
    // Both crossings must lie between the edge's ends: the edge runs right through the hull with
    // its ends outside, a case the corner tests cannot see.
    if (in < 0 || in > 1 || out < 0 || out > 1) continue;
    Vec3 d = Vec3Sub(pb, pa);
    Vec3 n = RigidBodyRotate(a->body, EdgeNormalOf(edge));
    Vec3 point, normal;
    float depth = DeepestEdgeCrossing(pa, d, n, sb.edges, sb.edgeCount, b->worldCorners, b->worldCornerCount, &point,
                                      &normal);
    if (depth > bestDepth) {
      bestDepth = depth;
      contact.normal = normal;
      contact.point = point;
    }
  }
  if (bestDepth > 0) {
    contact.depth = bestDepth;
    ResolveColliderContact(contact);
  }
}

// Solves |p0 + e t| = r for the time at which the centres are r apart. With distance 5 shrinking
// to 1 and r 3, the roots are 0.5 and 2: the spheres meet halfway through the frame and still
// overlap at its end.
void CollideSpheres(Collider* a, Collider* b) {
  const RigidBody* ba = a->body;
  const RigidBody* bb = b->body;
  Vec3 p0 = Vec3Sub(bb->previousCentre, ba->previousCentre);
  Vec3 p1 = Vec3Sub(bb->centre, ba->centre);
  Vec3 e = Vec3Sub(p1, p0);
  float r = ba->shape->sphereRadius + bb->shape->sphereRadius;
  float qa = Vec3Dot(e, e);
  if (qa < kMinRelativeMotionSquared) qa = kMinRelativeMotionSquared;
  float qb = 2 * Vec3Dot(p0, e);
  float qk = Vec3Dot(p0, p0) - r * r;
  float disc = qb * qb - 4 * qa * qk;
  if (disc < 0) return;
  float s = static_cast<float>(MathSqrt(disc));
  float t1 = (-qb - s) / (2 * qa), t2 = (s - qb) / (2 * qa);
  // Both behind, apart again by the frame's end, or not yet met.
  if ((t1 < 0 && t2 < 0) || t2 < 1 || t1 > 1) return;
  // Spheres that already overlapped at the start have t1 below 0 and are taken as touching at time
  // 0.
  float t = t1 > 0 ? t1 : 0;
  Vec3 ca, cb;
  Vec3Lerp(ca, t, ba->previousCentre, ba->centre);
  Vec3Lerp(cb, t, bb->previousCentre, bb->centre);
  ColliderContact contact{b, a, kContactSpheres, Vec3Scale(Vec3Add(ca, cb), 0.5f),
                          Vec3Normalized(Vec3Sub(cb, ca)), Vec3Length(e) * (1 - t)};
  ResolveColliderContact(contact);
}

void CollideSphereWithHull(Collider* sphere, Collider* hull) {
  const RigidBody* s = sphere->body;
  float radius = s->shape->sphereRadius;
  // Kept between calls to reuse its storage, so two calls must not overlap in time.
  static std::vector<HullPlane> grown;
  grown.assign(hull->worldPlanes, hull->worldPlanes + hull->worldPlaneCount);
  // Growing the hull by the radius lets the sphere's centre be clipped as a single point.
  for (auto& p : grown) p.d += radius;
  Vec3 start = CarryWithBody(hull->body, s->previousCentre);
  int plane;
  float t;
  if (!N3D_ClipSegmentToConvex(start, s->centre, grown.data(), static_cast<uint32_t>(grown.size()), &plane, nullptr,
                               &t, nullptr))
    return;
  // The plane's normal points out of the hull towards the sphere; with the
  // hull first the contact normal points from the sphere towards the hull,
  // so the response pushes them apart.
  ColliderContact contact{hull, sphere, kContactSphereIntoHull,
                          Vec3Add(s->previousCentre, Vec3Scale(Vec3Sub(s->centre, s->previousCentre), t)),
                          Vec3Scale(HullPlaneNormal(grown[plane]), -1.0f), 0};
  ResolveColliderContact(contact);
}

void AddContactImpulse(Collider* collider, const Vec3& r, const Vec3& n, float j) {
  RigidBody* body = collider->body;
  Vec3 impulse = Vec3Scale(n, j);
  body->torque = Vec3Add(body->torque, Vec3Cross(r, impulse));
  // Torque adds up, but force keeps only the largest impulse on each axis: 3, then -5, then 4
  // leaves -5. Several corners hitting the ground at once therefore do not multiply the force.
  for (int axis = 0; axis < 3; ++axis)
    if (std::fabs(impulse[axis]) > std::fabs(body->force[axis])) body->force[axis] = impulse[axis];
  ++collider->impulseCount;
}

void ResolveColliderContact(const ColliderContact& contact) {
  // A full touch list drops the whole contact, with its impulse and its waking of the bodies, not
  // just the record.
  if (contact.depth < 0 || ColliderTouchCount() >= kMaxColliderTouches) return;
  Collider* a = contact.first;
  Collider* b = contact.second;
  RigidBody* ba = a->body;
  RigidBody* bb = b->body;
  ba->asleep = 0;
  bb->asleep = 0;
  const Vec3& n = contact.normal;
  Vec3 ra = Vec3Sub(contact.point, ba->origin);
  Vec3 rb = Vec3Sub(contact.point, bb->origin);
  // Each side answers by its own mask, so one collider can be thrown by another that does not
  // react to it at all.
  bool respondA = (b->category & a->responseMask) != 0;
  bool respondB = (a->category & b->responseMask) != 0;
  float j = 0;
  if (respondA || respondB) {
    Vec3 va, vb;
    RigidBodyPointVelocity(ba, contact.point, &va);
    RigidBodyPointVelocity(bb, contact.point, &vb);
    float approach = Vec3Dot(Vec3Sub(va, vb), n);
    // The normal points towards the first collider, so a negative value means the two are closing.
    // Parting bodies get no impulse and no push, but the touches below are still recorded with
    // impulse 0.
    if (approach < 0) {
      Vec3 k = Vec3Add(Vec3Scale(n, ba->shape->inverseMass + bb->shape->inverseMass),
                       Vec3Add(Vec3Cross(RigidBodyInverseInertiaTimes(ba, Vec3Cross(ra, n)), ra),
                               Vec3Cross(RigidBodyInverseInertiaTimes(bb, Vec3Cross(rb, n)), rb)));
      // The mean bounce plus 1: the 1 stops the approach and the rest sends the bodies back.
      // Bounces of 0.2 and 0.4 give 1.3.
      float bounce = (ba->shape->colliderBounce + bb->shape->colliderBounce) * 0.5f + 1.0f;
      j = -approach / Vec3Dot(k, n) * bounce;
      float ma = Mass(a), mb = Mass(b);
      if (respondA) {
        AddContactImpulse(a, ra, n, j);
        if (contact.depth > 0 && (b->category & a->separateMask))
          TranslateCollider(a, Vec3Scale(n, contact.depth * ma / (ma + mb)));
        a->touched = 1;
      }
      if (respondB) {
        AddContactImpulse(b, rb, n, -j);
        if (contact.depth > 0 && (a->category & b->separateMask))
          TranslateCollider(b, Vec3Scale(n, -contact.depth * mb / (ma + mb)));
        b->touched = 1;
      }
    }
  }
  if (b->category & a->collideMask)
    AddColliderTouch(a, b, b->category, contact.point, n, kColliderTouchImpulseScale * j);
  if (a->category & b->collideMask)
    AddColliderTouch(b, a, a->category, contact.point, n, kColliderTouchImpulseScale * j);
}

float ResolveWorldContact(Collider* collider, const Vec3& point, const Vec3& arm, const Vec3& normal, float bounce,
                          float friction) {
  RigidBody* body = collider->body;
  collider->touched = 1;
  Vec3 vp;
  RigidBodyPointVelocity(body, point, &vp);
  float along = Vec3Dot(vp, normal);
  // A point already leaving the surface gets no impulse, though the collider still counts as
  // touched. Callers apply their position push in either case.
  if (along > 0) return 0;
  float j = -along * (1 + bounce) / ImpulseResistance(body, arm, normal);
  AddContactImpulse(collider, arm, normal, j);
  if (friction != 0) {
    // The part of the point's velocity that lies along the surface, as a direction.
    Vec3 t = Vec3Normalized(Vec3Cross(Vec3Cross(normal, vp), normal));
    // Friction is limited by the normal impulse and by the body's momentum along t. With j 100,
    // friction 0.5, mass 20 and speed 1 along t it is the smaller of 50 and 20, which stops the
    // slide without reversing it.
    float f = std::fmin(j * friction, Vec3Dot(t, body->velocity) * body->shape->mass);
    AddContactImpulse(collider, arm, t, -f);
  }
  return j;
}

void CollideWithWorld(Collider* c) {
  RigidBody* body = c->body;
  if (body->asleep) return;
  RefreshWorldHull(c);
  // Cleared for awake bodies only: a sleeping one returned above and keeps the value it had.
  body->grounded = 0;
  const RigidBodyShape& shape = *body->shape;
  bool shared = (shape.flags & kShapeSharedCornerValues) != 0;

  if (c->collideMask & kWorldEdges) {
    for (int pass = 0; pass < kEdgePasses; ++pass) {
      Vec3 point{}, normal{};
      // Built anew in each pass because the push before it moved the centre.
      EdgeHull hull{body->centre, &shape, c->worldPlanes, c->worldPlaneCount, c->worldCorners, c->worldCornerCount};
      float push = CollideWithEdges(hull, &point, &normal);
      if (push < kEdgePushEnough) break;
      float j = 0;
      if (c->responseMask & kWorldEdges) {
        j = ResolveWorldContact(c, point, Vec3Sub(point, body->centre), normal, shape.edgeBounce, shape.edgeFriction);
        TranslateCollider(c, Vec3Scale(normal, push));
      }
      AddColliderTouch(c, nullptr, kWorldEdges, point, normal, j);
    }
  }

  if (c->collideMask & kWorldGround) {
    if (shape.sphereRadius != 0) {
      float r = shape.sphereRadius;
      Vec3 normal;
      // Without ground the height is kNoGround, far below the track, so a body above that level is
      // left alone. A surface more than 2 above the tested point is not found either.
      float h = GetGroundContact(body->centre, &normal, &c->centreGroundCache);
      float bottom = body->centre.z - r;
      if (bottom < h) {
        body->grounded = 1;
        float j = 0;
        Vec3 touch = {body->centre.x, body->centre.y, h};
        if (c->responseMask & kWorldGround) {
          Vec3 arm = {0, 0, -r};
          j = ResolveWorldContact(c, Vec3Add(body->centre, arm), arm, normal, shape.sphereBounce, shape.sphereFriction);
          // Lifts straight up, whatever the slope: a centre at 1.2 with radius 1 over ground at
          // 0.5 has its bottom at 0.2 and rises by 0.3.
          TranslateCollider(c, Vec3{0, 0, h - bottom});
        }
        AddColliderTouch(c, nullptr, kWorldGround, touch, normal, j);
      }
    } else {
      for (uint32_t i = 0; i < c->worldCornerCount && i < shape.cornerCount; ++i) {
        // Read inside the loop since each lift moves all corners. With two corners 0.3 and 0.2
        // under flat ground, the first lifts the body by 0.3 and the second is then clear.
        Vec3 corner = c->worldCorners[i];
        Vec3 normal;
        float h = GetGroundContact(corner, &normal, &c->cornerGroundCache[i]);
        if (!(h > corner.z)) continue;
        body->grounded = 1;
        float j = 0;
        if (c->responseMask & kWorldGround) {
          float bounce = shared ? shape.groundBounce : shape.corners[i].groundBounce;
          float friction = shared ? shape.groundFriction : shape.corners[i].groundFriction;
          j = ResolveWorldContact(c, corner, Vec3Sub(corner, body->centre), normal, bounce, friction);
          TranslateCollider(c, Vec3{0, 0, h - corner.z});
        }
        AddColliderTouch(c, nullptr, kWorldGround, corner, normal, j);
      }
    }
  }

  if (c->collideMask & kWorldWalls) {
    if (shape.sphereRadius != 0) {
      float r = shape.sphereRadius;
      float s;
      Vec3 n;
      if (CastWallRay(body->centre, Vec3Sub(body->centre, body->previousCentre), &s, &n)) {
        Vec3 arm = Vec3Scale(n, -r);
        Vec3 point = Vec3Add(body->centre, arm);
        float j = 0;
        if (c->responseMask & kWorldWalls) {
          j = ResolveWorldContact(c, point, arm, n, shape.sphereBounce, shape.sphereFriction);
          TranslateCollider(c, Vec3Scale(n, s));
        }
        AddColliderTouch(c, nullptr, kWorldWalls, point, n, j);
      }
    } else if (c->worldCornerCount) {
      Vec3 middle = Vec3Scale(Vec3Add(body->previousCentre, body->centre), 0.5f);
      // A sphere around the middle of the path that covers the body at both ends: a motion of 4
      // and a bounding radius of 3 give 5. The walls are collected once here and then cast against
      // for each corner.
      float reach = Vec3Length(Vec3Sub(body->centre, body->previousCentre)) * 0.5f + shape.boundingRadius;
      if (CollectWallsNearSphere(middle, reach)) {
        Vec3 hullCentre = PreviousWorldPoint(body, HullCentreOf(shape));
        for (uint32_t i = 0; i < c->worldCornerCount && i < shape.cornerCount; ++i) {
          Vec3 corner = c->worldCorners[i];
          // Includes the pushes that edges, ground and earlier corners made in this call, since
          // those moved the corner but not the previous pose.
          Vec3 motion = Vec3Sub(corner, PreviousWorldPoint(body, CornerOf(shape.corners[i])));
          float s;
          Vec3 n;
          if (!CastCollectedWalls(corner, motion, &s, &n)) continue;
          // Only corners on the wall's side of the hull centre count. With normal (1, 0, 0) and
          // the centre at x = 5, a corner at 3 is taken and one at 7 is passed over.
          if (Vec3Dot(Vec3Sub(corner, hullCentre), n) > 0) continue;
          float j = 0;
          if (c->responseMask & kWorldWalls) {
            float bounce = shared ? shape.wallBounce : shape.corners[i].groundBounce;
            float friction = shared ? shape.wallFriction : shape.corners[i].groundFriction;
            j = ResolveWorldContact(c, corner, Vec3Sub(corner, body->centre), n, bounce, friction);
            TranslateCollider(c, Vec3Scale(n, s));
          }
          AddColliderTouch(c, nullptr, kWorldWalls, corner, n, j);
        }
      }
    }
  }
}
