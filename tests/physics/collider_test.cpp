#include "physics/collider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/pair_tests.h"
#include "physics/segment_clip.h"
#include "tests/physics/physics_fixture.h"

namespace {

constexpr uint32_t kCar = kColliderPlayerCar;
constexpr uint32_t kAi = kColliderComputerCar;
constexpr uint32_t kCars = kCar | kAi;

using ColliderTest = PhysicsTest;

TEST_F(ColliderTest, PairsAreDueWhenTheirSpheresCouldMeet) {
  struct Case {
    const char* what;
    float distance, maxSpeed, radius;
    uint32_t collideA, collideB;
    float delay;  // after the clock; FLT_MAX for never
  } cases[] = {
      {"200 apart at 200 each", 200, 200, 3, kCars, kCars, 0.485f},
      {"100 apart: sooner than 0.25 s", 100, 200, 3, kCars, kCars, 0},
      {"touching", 5, 200, 3, kCars, kCars, 0},
      {"only one side collides", 200, 200, 3, kCars, 0, 0.485f},
      {"neither collides with the other", 200, 200, 3, kColliderShot, kColliderShot, FLT_MAX},
      {"both still", 200, 0, 3, kCars, kCars, 1.7014117e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitCollisions();
    UpdateCollisions();  // the clock is not 0
    auto a = SimBody::Sphere(c.radius, 1, {0, 0, 0});
    auto b = SimBody::Sphere(c.radius, 1, {c.distance, 0, 0});
    a->shape.maxSpeed = b->shape.maxSpeed = c.maxSpeed;
    Collider* ca = AddCollider(&a->body, kCar, c.collideA, 0, 0, 0);
    Collider* cb = AddCollider(&b->body, kAi, c.collideB, 0, 0, 0);
    float due = ColliderPairDueTime(ca, cb);
    if (c.delay == FLT_MAX) {
      EXPECT_EQ(due, FLT_MAX);
    } else {
      EXPECT_NEAR(due - gCollisionClock, c.delay, c.delay * 1e-6f + 1e-6f);
      EXPECT_EQ(ca->nextCheckTime, due);
      EXPECT_EQ(cb->nextCheckTime, due);
    }
    RemoveCollider(ca);
    RemoveCollider(cb);
  }
}

TEST_F(ColliderTest, RemovingIsHarmlessTwiceAndThePoolStaysFixed) {
  auto a = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  auto b = SimBody::Box(1, 1, 1, 1, {3, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kCars, kCars, 0, 0);
  Collider* cb = AddCollider(&b->body, kCar, kCars, kCars, 0, 0);
  EXPECT_EQ(LiveColliderCount(), 2);
  EXPECT_LT(ColliderPairDueTime(ca, cb), FLT_MAX);
  RemoveCollider(ca);
  EXPECT_EQ(LiveColliderCount(), 1);
  EXPECT_EQ(ColliderPairDueTime(ca, cb), FLT_MAX);
  RemoveCollider(ca);
  RemoveCollider(nullptr);
  RemoveCollider(ColliderAt(100));  // never used
  EXPECT_EQ(LiveColliderCount(), 1);
  // The freed record is the first free one again.
  EXPECT_EQ(AddCollider(&a->body, kCar, kCars, kCars, 0, 0), ca);

  std::vector<std::unique_ptr<SimBody>> bodies;
  for (int i = LiveColliderCount(); i < kMaxColliders; ++i) {
    bodies.push_back(SimBody::Sphere(1, 1, {float(10 * i), 0, 0}));
    ASSERT_NE(AddCollider(&bodies.back()->body, kColliderShot, 0, 0, 0, 0), nullptr);
  }
  auto extra = SimBody::Sphere(1, 1, {0, 0, 0});
  EXPECT_EQ(AddCollider(&extra->body, kColliderShot, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(LiveColliderCount(), kMaxColliders);
  ResetColliders();
  EXPECT_EQ(LiveColliderCount(), 0);
}

TEST_F(ColliderTest, FindNearAndNearest) {
  auto a = SimBody::Sphere(1, 1, {0, 0, 0});
  auto b = SimBody::Sphere(1, 1, {3, 0, 0});
  auto c = SimBody::Sphere(1, 1, {0, 4, 0});
  auto d = SimBody::Sphere(1, 1, {20000, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, 0, 0, 0, 0);
  Collider* cb = AddCollider(&b->body, kColliderPickup, 0, 0, 0, 0);
  Collider* cc = AddCollider(&c->body, kCar, 0, 0, 0, 0);
  Collider* cd = AddCollider(&d->body, kCar, 0, 0, 0, 0);

  EXPECT_EQ(FindColliderNear({0, 0, 0}, 4, kCar), ca);
  EXPECT_EQ(FindNextColliderNear({0, 0, 0}, 4, kCar, ca), cc);  // exactly on the radius
  EXPECT_EQ(FindNextColliderNear({0, 0, 0}, 4, kCar, cc), nullptr);
  EXPECT_EQ(FindColliderNear({0, 0, 0}, 4, kColliderPickup), cb);
  EXPECT_EQ(FindColliderNear({0, 0, 0}, 2.9f, kColliderPickup), nullptr);

  EXPECT_EQ(FindNearestCollider({2.5f, 0, 0}, kCar | kColliderPickup, nullptr, nullptr), cb);
  EXPECT_EQ(FindNearestCollider({2.5f, 0, 0}, kCar, nullptr, nullptr), ca);
  EXPECT_EQ(FindNearestCollider({2.5f, 0, 0}, kCar, ca, nullptr), cc);
  EXPECT_EQ(FindNearestCollider({0, 2, 0}, kCar, nullptr, nullptr), ca);  // a tie: the first wins
  EXPECT_EQ(FindNearestCollider({2.5f, 0, 0}, kCar, ca, cc), nullptr);    // too far for the last
  EXPECT_EQ(FindNearestCollider({19000, 0, 0}, kCar, nullptr, nullptr), cd);
}

TEST_F(ColliderTest, ChangingTheCollideMaskReschedules) {
  auto a = SimBody::Sphere(1, 1, {0, 0, 0});
  auto b = SimBody::Sphere(1, 1, {2.5f, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, 0, 0, 0, 0);
  Collider* cb = AddCollider(&b->body, kAi, 0, 0, 0, 0);
  EXPECT_EQ(ColliderPairDueTime(ca, cb), FLT_MAX);
  AddColliderCollideMask(ca, kAi);
  EXPECT_EQ(ColliderPairDueTime(ca, cb), gCollisionClock);
  RemoveColliderCollideMask(ca, kAi);
  EXPECT_EQ(ColliderPairDueTime(ca, cb), FLT_MAX);
  SetColliderGroup(ca, 7);
  EXPECT_EQ(GetColliderGroup(ca), 7u);
  EXPECT_EQ(GetColliderBody(ca), &a->body);
}

// Two spheres closing on each other, overlapping by the frame's end.
struct Closing {
  std::unique_ptr<SimBody> a, b;
  Collider *ca, *cb;
  Closing(uint32_t catA, uint32_t collideA, uint32_t responseA, uint32_t catB, uint32_t collideB,
          uint32_t responseB) {
    a = SimBody::Sphere(1, 1, {-1.5f, 0, 0});
    b = SimBody::Sphere(1, 1, {1.5f, 0, 0});
    ca = AddCollider(&a->body, catA, collideA, responseA, 0, 0);
    cb = AddCollider(&b->body, catB, collideB, responseB, 0, 0);
    RigidBodyMoveTo(&a->body, {-0.9f, 0, 0});
    RigidBodyMoveTo(&b->body, {0.9f, 0, 0});
    RigidBodySetVelocity(&a->body, {18, 0, 0});
    RigidBodySetVelocity(&b->body, {-18, 0, 0});
  }
};

TEST_F(ColliderTest, ClosingSpheresBounceAndRecordTouches) {
  Closing s(kCar, kAi, kAi, kAi, kCar, kCar);
  int calls = 0;
  SetColliderCallback(s.ca, [](void* n) { ++*static_cast<int*>(n); }, &calls);
  UpdateCollisions();
  EXPECT_EQ(calls, 1);
  // Equal masses, bounce 0 for both (a sphere shape has collider bounce 0):
  // j = 36 / 2; each stops.
  EXPECT_NEAR(s.a->body.velocity.x, 0, 1e-3);
  EXPECT_NEAR(s.b->body.velocity.x, 0, 1e-3);
  ColliderTouch* t = FindColliderTouch(s.ca, kAi);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->other, s.cb);
  EXPECT_EQ(t->category, kAi);
  EXPECT_NEAR(t->impulse, 1.5f * 18, 1e-2);
  EXPECT_TRUE(ColliderHasTouch(s.cb, kCar));
  EXPECT_EQ(FindNextColliderTouch(s.ca, t, kAi), nullptr);
  EXPECT_FALSE(ColliderHasTouch(s.ca, kColliderPickup));
  EXPECT_FALSE(ColliderHasTouch(nullptr, kAi));
  EXPECT_NEAR(s.ca->impulseSize, 18 * 18, 0.5f);
  // The next sweep starts with empty lists; the spheres, still overlapping
  // but at rest, touch again without an impulse.
  UpdateCollisions();
  ASSERT_TRUE(ColliderHasTouch(s.ca, kAi));
  EXPECT_EQ(FindColliderTouch(s.ca, kAi)->impulse, 0);
  EXPECT_EQ(FindNextColliderTouch(s.ca, FindColliderTouch(s.ca, kAi), kAi), nullptr);
}

TEST_F(ColliderTest, SameGroupNeverCollides) {
  Closing s(kCar, kAi, kAi, kAi, kCar, kCar);
  SetColliderGroup(s.ca, 3);
  SetColliderGroup(s.cb, 3);
  UpdateCollisions();
  EXPECT_FALSE(ColliderHasTouch(s.ca, kAi));
  EXPECT_NEAR(s.a->body.velocity.x, 18, 1e-3);
}

TEST_F(ColliderTest, APickupTouchesACarWithoutPushingIt) {
  Closing s(kCar, kCars | kColliderPickup, kCars, kColliderPickup, kCar, 0);
  UpdateCollisions();
  EXPECT_TRUE(ColliderHasTouch(s.ca, kColliderPickup));
  EXPECT_TRUE(ColliderHasTouch(s.cb, kCar));
  EXPECT_EQ(FindColliderTouch(s.ca, kColliderPickup)->impulse, 0);
  EXPECT_NEAR(s.a->body.velocity.x, 18, 1e-3);
  EXPECT_NEAR(s.b->body.velocity.x, -18, 1e-3);
}

TEST_F(ColliderTest, SpheresPassingCleanThroughWithinAFrameDoNotTouch) {
  auto a = SimBody::Sphere(1, 1, {-3, 0, 0});
  auto b = SimBody::Sphere(1, 1, {3, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kAi, kAi, 0, 0);
  Collider* cb = AddCollider(&b->body, kAi, kCar, kCar, 0, 0);
  RigidBodyMoveTo(&a->body, {3, 0.5f, 0});
  RigidBodyMoveTo(&b->body, {-3, 0, 0});
  UpdateCollisions();
  EXPECT_FALSE(ColliderHasTouch(ca, kAi));
  EXPECT_FALSE(ColliderHasTouch(cb, kCar));
}

TEST_F(ColliderTest, SpheresMeetingInTheFrameGiveOneContact) {
  auto a = SimBody::Sphere(1, 1, {-3, 0, 0});
  auto b = SimBody::Sphere(1, 1, {3, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kAi, 0, 0, 0);
  Collider* cb = AddCollider(&b->body, kAi, kCar, 0, 0, 0);
  UpdateCollisions();  // a sweep to stamp the clock
  RigidBodyMoveTo(&a->body, {-0.5f, 0, 0});
  RigidBodyMoveTo(&b->body, {0.5f, 0, 0});
  UpdateCollisions();
  ColliderTouch* onB = FindColliderTouch(cb, kCar);
  ASSERT_NE(onB, nullptr);
  // They meet at t = 4 / 5 of the frame, at x = 0; the normal points from A
  // towards B (B is the contact's first collider).
  ExpectVec(onB->point, 0, 0, 0);
  ExpectVec(onB->normal, 1, 0, 0);
  EXPECT_TRUE(ColliderHasTouch(ca, kAi));
}

// A sphere crossing a box within one frame, apart from it at both ends of the
// frame: the sweep's pre-test looks at the frame the pair tests sweep, so the
// crossing is found and the sphere is pushed back the way it came.
TEST_F(ColliderTest, AFastSphereDoesNotPassThroughABox) {
  auto box = SimBody::Box(2, 2, 2, 10, {0, 0, 0});
  auto ball = SimBody::Sphere(0.5f, 1, {-10, 0, 0});
  Collider* cbox = AddCollider(&box->body, kAi, kColliderShot, kColliderShot, 0, 0);
  Collider* cball = AddCollider(&ball->body, kColliderShot, kAi, kAi, 0, 0);
  box->shape.colliderBounce = ball->shape.colliderBounce = 1;
  RigidBodyMoveTo(&ball->body, {10, 0, 0});
  RigidBodySetVelocity(&ball->body, {600, 0, 0});
  UpdateCollisions();
  ColliderTouch* t = FindColliderTouch(cball, kAi);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->other, cbox);
  ExpectVec(t->point, -2.5f, 0, 0);
  EXPECT_GT(t->impulse, 0);
  EXPECT_LT(ball->body.velocity.x, 0);  // sent back
  EXPECT_GT(box->body.velocity.x, 0);   // and the box pushed on
}

// Box against box: a corner driven into the other box within the frame.
TEST_F(ColliderTest, ACornerDrivenIntoABoxPushesBothApart) {
  auto a = SimBody::Box(1, 1, 1, 1, {-3, 0.2f, 0.3f});
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kAi, kAi, 0, kAi);
  Collider* cb = AddCollider(&b->body, kAi, kCar, kCar, 0, kCar);
  RigidBodyMoveTo(&a->body, {-1.9f, 0.2f, 0.3f});
  RigidBodySetVelocity(&a->body, {33, 0, 0});
  UpdateCollisions();
  // Among A's touches: its corner entering B's -x face, whose normal points
  // back at A.
  ColliderTouch* t = FindColliderTouch(ca, kAi);
  while (t && t->normal.x > -0.5f) t = FindNextColliderTouch(ca, t, kAi);
  ASSERT_NE(t, nullptr);
  ExpectVec(t->normal, -1, 0, 0);
  ExpectVec(t->point, -1, -0.8f, -0.7f);
  EXPECT_LT(a->body.velocity.x, 33);
  EXPECT_GT(b->body.velocity.x, 0);
  // No corner is left inside the other box.
  for (uint32_t i = 0; i < ca->worldCornerCount; ++i)
    EXPECT_FALSE(PointInsideHullPlanes(ca->worldCorners[i], cb->worldPlanes, cb->worldPlaneCount)) << i;
}

TEST_F(ColliderTest, OverlappingBoxesAreSeparatedByTheirMassShares) {
  // At rest and overlapping by 0.5 along x: the corners of each inside the
  // other are pushed out along the line between the centres, 0.01 clear.
  auto a = SimBody::Box(1, 1, 1, 3, {0.75f, 0, 0});
  auto b = SimBody::Box(1, 1, 1, 1, {-0.75f, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kAi, kAi, 0, 0);
  Collider* cb = AddCollider(&b->body, kAi, kCar, kCar, 0, 0);
  UpdateColliderWorldHull(ca);
  UpdateColliderWorldHull(cb);
  SeparateCornersFromHull(ca, cb);
  // A moves 3/4 of the push and B 1/4: the heavier body moves the larger part.
  EXPECT_NEAR(a->body.centre.x - 0.75f, 0.75f * 0.51f, 1e-4);
  EXPECT_NEAR(b->body.centre.x + 0.75f, -0.25f * 0.51f, 1e-4);
  EXPECT_NEAR(a->body.centre.x - b->body.centre.x, 2.01f, 1e-4);

  // One box deep inside a larger one still ends within its bounded passes.
  auto big = SimBody::Box(10, 10, 10, 1, {0, 0, 0});
  auto small = SimBody::Box(1, 1, 1, 1, {0.001f, 0.002f, 0});
  Collider* cbig = AddCollider(&big->body, kAi, kCar, kCar, 0, 0);
  Collider* csmall = AddCollider(&small->body, kCar, kAi, kAi, 0, 0);
  UpdateColliderWorldHull(cbig);
  UpdateColliderWorldHull(csmall);
  SeparateCornersFromHull(csmall, cbig);
  EXPECT_GT(small->body.centre.y - big->body.centre.y, 11);
  for (uint32_t i = 0; i < csmall->worldCornerCount; ++i)
    EXPECT_FALSE(PointInsideHullPlanes(csmall->worldCorners[i], cbig->worldPlanes, cbig->worldPlaneCount)) << i;
}

// Two boxes meeting edge to edge, no corner of either inside the other: A's
// bottom edge runs along x, B's top ridge along y, and A's dips 0.1 below it.
TEST_F(ColliderTest, CrossedEdgesPushTheBoxesApart) {
  const float r2 = std::sqrt(2.0f);
  auto a = SimBody::Box(2, 1, 1, 1, {0, 0, 2 * r2 - 0.1f});
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  Quat aboutX, aboutY;
  QuatRotationX(aboutX, 0.78539816f);
  QuatRotationY(aboutY, 0.78539816f);
  RigidBodySetOrientation(&a->body, aboutX);
  RigidBodySetOrientation(&b->body, aboutY);
  Collider* ca = AddCollider(&a->body, kCar, kAi, kAi, 0, kAi);
  Collider* cb = AddCollider(&b->body, kAi, kCar, kCar, 0, kCar);
  RigidBodySetVelocity(&b->body, {0, 0, 1});  // B rising into A
  UpdateCollisions();
  ColliderTouch* t = FindColliderTouch(cb, kCar);
  ASSERT_NE(t, nullptr);
  ExpectVec(t->normal, 0, 0, -1, 1e-3f);  // from A towards B
  ExpectVec(t->point, 0, 0, r2, 1e-3f);
  EXPECT_TRUE(ColliderHasTouch(ca, kAi));
  // Equal masses: each moves half of the 0.1 depth.
  EXPECT_NEAR(a->body.centre.z, 2 * r2 - 0.05f, 1e-3);
  EXPECT_NEAR(b->body.centre.z, -0.05f, 1e-3);
  EXPECT_LT(b->body.velocity.z, 1);
}

TEST_F(ColliderTest, PairResponseSplitsTheDepthByMass) {
  struct Case {
    float massA, massB, depth;
    float moveA, moveB;
  } cases[] = {{1, 1, 0.2f, 0.1f, -0.1f}, {2, 1, 0.3f, 0.2f, -0.1f}};
  for (const Case& c : cases) {
    InitCollisions();
    UpdateCollisions();
    auto a = SimBody::Box(1, 1, 1, c.massA, {1, 0, 0});
    auto b = SimBody::Box(1, 1, 1, c.massB, {-1, 0, 0});
    Collider* ca = AddCollider(&a->body, kCar, kCars, kCars, 0, kCars);
    Collider* cb = AddCollider(&b->body, kAi, kCars, kCars, 0, kCars);
    RigidBodySetVelocity(&a->body, {-2, 0, 0});
    RigidBodySetVelocity(&b->body, {2, 0, 0});
    ColliderContact contact{ca, cb, kContactCornersIntoHull, {0, 0, 0}, {1, 0, 0}, c.depth};
    ResolveColliderContact(contact);
    EXPECT_NEAR(a->body.centre.x, 1 + c.moveA, 1e-5);
    EXPECT_NEAR(b->body.centre.x, -1 + c.moveB, 1e-5);
    // j = 4 / (1/mA + 1/mB) x (1 + bounce 0): A gets +j, B gets -j.
    float j = 4 / (1 / c.massA + 1 / c.massB);
    ExpectVec(a->body.force, j, 0, 0, 1e-4f);
    ExpectVec(b->body.force, -j, 0, 0, 1e-4f);
    EXPECT_EQ(ca->impulseCount, 1u);
    EXPECT_TRUE(ca->touched);

    // Already parting: neither pushed nor separated; touches with impulse 0.
    a->body.force = b->body.force = Vec3{};
    RigidBodySetVelocity(&a->body, {2, 0, 0});
    RigidBodySetVelocity(&b->body, {-2, 0, 0});
    Vec3 at = a->body.centre;
    ResolveColliderContact(contact);
    ExpectVec(a->body.force, 0, 0, 0);
    EXPECT_EQ(a->body.centre.x, at.x);
    EXPECT_EQ(FindColliderTouch(ca, kAi)->impulse, 0);
    EXPECT_EQ(FindColliderTouch(cb, kCar)->impulse, 0);
  }
}

// A tilted cube landing on two corners at different depths: the sweep sums
// the two contacts' torques and divides by their number, and the velocity
// takes the larger impulse, not the sum.
TEST_F(ColliderTest, TwoGroundCornersShareOneTorqueAndTheLargerImpulse) {
  tools::GroundWriter w(200, 200);
  w.AddRectangle(-50, -50, 50, 50, 0);
  ASSERT_TRUE(LoadWritten(w));
  // Tilted about x and a little about y, so that one corner of the low edge
  // sinks deeper; the tilt about y is chosen so that the shallower corner
  // comes first and both are still below the ground when their turn comes.
  for (float tiltY : {0.05f, -0.05f}) {
    SCOPED_TRACE(tiltY);
    InitCollisions();
    auto b = SimBody::Box(1, 1, 1, 10, {0, 0, 0});
    Quat qx, qy, q;
    QuatRotationX(qx, 0.3f);
    QuatRotationY(qy, tiltY);
    QuatMul(q, qx, qy);
    RigidBodySetOrientation(&b->body, q);
    // The two lowest corners, and the centre height that sinks only them.
    std::vector<std::pair<float, int>> heights;
    for (int i = 0; i < 8; ++i) {
      const HullCorner& c = b->shape.corners[i];
      heights.push_back({RigidBodyRotate(&b->body, {c.x, c.y, c.z}).z, i});
    }
    std::sort(heights.begin(), heights.end());
    int first = std::min(heights[0].second, heights[1].second);
    int second = std::max(heights[0].second, heights[1].second);
    float lift = -(heights[1].first + heights[2].first) * 0.5f;
    if (RigidBodyRotate(&b->body, {b->shape.corners[first].x, b->shape.corners[first].y, b->shape.corners[first].z}).z <
        RigidBodyRotate(&b->body, {b->shape.corners[second].x, b->shape.corners[second].y, b->shape.corners[second].z}).z)
      continue;  // the deeper corner first: raising it lifts the other clear
    RigidBodySetPosition(&b->body, {0, 0, lift});
    RigidBodySetVelocity(&b->body, {0, 0, -1});
    Collider* c = AddCollider(&b->body, kCar, kWorldGround, kWorldGround, 0, 0);
    UpdateColliderWorldHull(c);
    // What each contact asks for, with the body where the contact finds it.
    Vec3 p1 = c->worldCorners[first];
    float j1;
    RigidBodyPointImpulse(&b->body, p1, {0, 0, 1}, &j1, 1);
    Vec3 arm1 = Vec3Sub(p1, b->body.centre);
    Vec3 arm2 = Vec3Sub(c->worldCorners[second], b->body.centre);
    float j2;
    RigidBodyPointImpulse(&b->body, Vec3Add(b->body.centre, arm2), {0, 0, 1}, &j2, 1);
    Vec3 torque = Vec3Scale(Vec3Add(Vec3Cross(arm1, {0, 0, j1}), Vec3Cross(arm2, {0, 0, j2})), 0.5f);
    UpdateCollisions();
    EXPECT_EQ(c->impulseCount, 2u);
    ExpectVec(b->body.angularMomentum, torque.x, torque.y, torque.z, 1e-4f);
    EXPECT_NEAR(b->body.velocity.z, -1 + std::max(j1, j2) * b->shape.inverseMass, 1e-4);
    return;
  }
  FAIL() << "no tilt sank the shallower corner first";
}

TEST_F(ColliderTest, TheAngularScaleTamesThePairTorque) {
  // The corner test's boxes, A without angular response to the pair.
  auto a = SimBody::Box(1, 1, 1, 1, {-3, 0.2f, 0.3f});
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  Collider* ca = AddCollider(&a->body, kCar, kAi, kAi, 0, kAi);
  AddCollider(&b->body, kAi, kCar, kCar, 0, kCar);
  SetColliderAngularScale(ca, 0);
  RigidBodyMoveTo(&a->body, {-1.9f, 0.2f, 0.3f});
  RigidBodySetVelocity(&a->body, {33, 0, 0});
  UpdateCollisions();
  EXPECT_LT(a->body.velocity.x, 33);
  ExpectVec(a->body.angularMomentum, 0, 0, 0);
  EXPECT_GT(Vec3Length(b->body.angularMomentum), 0.01f);
}

TEST_F(ColliderTest, ImpulsesKeepTheLargestComponentPerAxisAndSumTorque) {
  auto a = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  Collider* c = AddCollider(&a->body, kCar, 0, 0, 0, 0);
  AddContactImpulse(c, {0, 0, 1}, {1, 0, 0}, 3);
  AddContactImpulse(c, {0, 0, 1}, {-0.6f, 0.8f, 0}, 10);
  AddContactImpulse(c, {1, 0, 0}, {0, 0, 1}, -1);
  ExpectVec(a->body.force, -6, 8, -1);
  // (0,0,1) x (3,0,0) + (0,0,1) x (-6,8,0) + (1,0,0) x (0,0,-1)
  ExpectVec(a->body.torque, -8, 3 - 6 + 1, 0);
  EXPECT_EQ(c->impulseCount, 3u);
}

TEST_F(ColliderTest, WorldResponseBouncesAndRubs) {
  auto a = SimBody::Box(1, 1, 1, 4, {0, 0, 0});
  Collider* c = AddCollider(&a->body, kCar, 0, 0, 0, 0);
  // Into a wall facing -x at 50 units/s, through the centre of mass.
  RigidBodySetVelocity(&a->body, {50, 0, 0});
  float j = ResolveWorldContact(c, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 0.3f, 0);
  EXPECT_NEAR(j, 4 * 50 * 1.3f, 1e-3);
  EXPECT_NEAR(a->body.velocity.x + a->body.force.x * a->shape.inverseMass, -15, 1e-4);
  EXPECT_TRUE(c->touched);
  // Moving away from it: nothing.
  a->body.force = Vec3{};
  RigidBodySetVelocity(&a->body, {-5, 0, 0});
  EXPECT_EQ(ResolveWorldContact(c, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 0.3f, 0.5f), 0);
  ExpectVec(a->body.force, 0, 0, 0);
  // Landing at 10 down while sliding at 2 along y: friction takes the least
  // of j x friction and the sliding momentum.
  struct Case {
    float friction, slide;
  } cases[] = {{0.1f, -4}, {0.5f, -8}};
  for (const Case& k : cases) {
    a->body.force = Vec3{};
    RigidBodySetVelocity(&a->body, {0, 2, -10});
    j = ResolveWorldContact(c, {0, 0, -1}, {0, 0, -1}, {0, 0, 1}, 0, k.friction);
    EXPECT_NEAR(j, 40, 1e-3);
    ExpectVec(a->body.force, 0, k.slide, 40, 1e-3f);
  }
}

TEST_F(ColliderTest, AfterTwoHundredTouchesPairsDoNothingAndTheWorldStillPushes) {
  ASSERT_TRUE(LoadWritten([] {
    tools::GroundWriter w(200, 200);
    w.AddRectangle(-50, -50, 50, 50, 0);
    return w;
  }()));
  auto a = SimBody::Box(1, 1, 1, 1, {1.5f, 0, 1.5f});
  auto b = SimBody::Box(1, 1, 1, 1, {-1.5f, 0, 1.5f});
  Collider* ca = AddCollider(&a->body, kCar, kCars | kWorldGround, kCars | kWorldGround, 0, kCars);
  Collider* cb = AddCollider(&b->body, kAi, kCars, kCars, 0, kCars);
  UpdateCollisions();
  for (int i = ColliderTouchCount(); i < kMaxColliderTouches; ++i)
    ASSERT_TRUE(AddColliderTouch(cb, nullptr, kWorldWalls, {}, {}, 0));
  EXPECT_FALSE(AddColliderTouch(cb, nullptr, kWorldWalls, {}, {}, 0));
  RigidBodySetVelocity(&a->body, {-2, 0, 0});
  ResolveColliderContact({ca, cb, kContactCornersIntoHull, {0, 0, 0.5f}, {1, 0, 0}, 0.2f});
  ExpectVec(a->body.force, 0, 0, 0);
  EXPECT_EQ(a->body.centre.x, 1.5f);
  EXPECT_FALSE(ColliderHasTouch(ca, kAi));
  // Sunk into the ground: raised all the same, but no touch is kept.
  a->body.force = Vec3{};
  RigidBodyMoveTo(&a->body, {1.5f, 0, 0.8f});
  UpdateColliderWorldHull(ca);
  CollideWithWorld(ca);
  EXPECT_NEAR(a->body.centre.z, 1, 1e-5);
  EXPECT_TRUE(a->body.grounded);
  EXPECT_FALSE(ColliderHasTouch(ca, kWorldGround));
}

TEST_F(ColliderTest, ASphereOnTheGroundIsRaisedAndTouchesIt) {
  tools::GroundWriter w(200, 200);
  w.AddSlope(-50, -50, 50, 50, 0, 10);  // rises 1 in 10 towards +x
  ASSERT_TRUE(LoadWritten(w));
  auto s = SimBody::Sphere(1, 1, {0, 0, 5.5f});
  Collider* c = AddCollider(&s->body, kColliderPickup, kWorldGround, kWorldGround, 0, 0);
  RigidBodySetVelocity(&s->body, {0, 0, -3});
  UpdateCollisions();
  EXPECT_TRUE(s->body.grounded);
  EXPECT_NEAR(s->body.centre.z, 6, 1e-4);  // its lowest point on the ground under its centre
  ColliderTouch* t = FindColliderTouch(c, kWorldGround);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->other, nullptr);
  ExpectVec(t->point, 0, 0, 5);
  float k = 1 / std::sqrt(1.01f);
  ExpectVec(t->normal, -0.1f * k, 0, k);
  EXPECT_GT(t->impulse, 0);
  EXPECT_GT(s->body.velocity.z, -3);
}

// Each frame: gravity, the owner's step, then the sweep, as a race runs.
void RunFrames(SimBody& b, int frames, float gravity = 20) {
  for (int i = 0; i < frames; ++i) {
    RigidBodyAddForce(&b.body, {0, 0, -gravity * b.shape.mass});
    RigidBodyIntegrate(&b.body, kCollisionStep);
    UpdateCollisions();
  }
}

TEST_F(ColliderTest, ABodyDroppedOnTheGroundSettlesAndSlidesDownASlope) {
  tools::GroundWriter w(400, 400);
  w.AddRectangle(-100, -100, 0, 100, 0);
  w.AddSlope(0, -100, 100, 100, 0, -30);  // falls 3 in 10 towards +x
  ASSERT_TRUE(LoadWritten(w));

  // Dropped from 3 units over the flat part, it comes to rest on its four
  // bottom corners.
  auto b = SimBody::Box(2, 1, 0.5f, 10, {-50, 0, 3.5f});
  Collider* c = AddCollider(&b->body, kCar, kWorldGround, kWorldGround, 1, 0);
  RunFrames(*b, 60);
  EXPECT_TRUE(b->body.grounded);
  EXPECT_NEAR(b->body.centre.z, 0.5f, 0.05f);
  EXPECT_LT(Vec3Length(b->body.velocity), 0.05f);
  EXPECT_NEAR(b->body.centre.x, -50, 0.01f);
  Vec3 up = RigidBodyRotate(&b->body, {0, 0, 1});
  EXPECT_GT(up.z, 0.999f);
  EXPECT_TRUE(ColliderHasTouch(c, kWorldGround));

  // Put on the slope, it lies down on it and slides downhill, along it.
  RigidBodySetPosition(&b->body, {30, 0, -9 + 1.5f});
  RigidBodySetVelocity(&b->body, {0, 0, 0});
  RunFrames(*b, 30);
  float x1 = b->body.centre.x;
  RunFrames(*b, 15);
  float x2 = b->body.centre.x;
  EXPECT_GT(x1, 30);
  EXPECT_GT(x2 - x1, 0.5f);
  EXPECT_GT(b->body.velocity.x, 1);
  // On the surface: its velocity has no part along the slope's normal.
  Vec3 n = {0.3f, 0, 1};
  n = Vec3Normalized(n);
  EXPECT_NEAR(Vec3Dot(b->body.velocity, n), 0, 0.05f);
  EXPECT_NEAR(b->body.centre.z, GroundHeightAt(b->body.centre) + 0.5f / n.z, 0.2f);
  up = RigidBodyRotate(&b->body, {0, 0, 1});
  EXPECT_GT(Vec3Dot(up, n), 0.99f);
}

TEST_F(ColliderTest, GroundFrictionSlowsASlidingBody) {
  tools::GroundWriter w(400, 400);
  w.AddRectangle(-100, -100, 100, 100, 0);
  ASSERT_TRUE(LoadWritten(w));
  auto b = SimBody::Box(2, 1, 0.5f, 10, {0, 0, 0.5f});
  b->shape.flags |= kShapeSharedCornerValues;
  b->shape.groundFriction = 0.5f;
  AddCollider(&b->body, kCar, kWorldGround, kWorldGround, 1, 0);
  RigidBodySetVelocity(&b->body, {10, 0, 0});
  RunFrames(*b, 10);
  float early = b->body.velocity.x;
  EXPECT_LT(early, 10);
  RunFrames(*b, 200);
  EXPECT_LT(b->body.velocity.x, 0.1f);
  EXPECT_GT(b->body.centre.x, 1);
}

}  // namespace
