#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "tools/mesh_writer.h"
#include "tests/physics/physics_fixture.h"

namespace {

using RigidBodyTest = PhysicsTest;

TEST_F(RigidBodyTest, NewBodyHasIdentityMatrixAndRests) {
  auto b = SimBody::Box(1, 2, 3, 10, {0, 0, 0});
  const RigidBody& body = b->body;
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(body.matrix[i], (i % 4 == 0) ? 1.0f : 0.0f);
  ExpectVec(body.velocity, 0, 0, 0);
  ExpectVec(body.angularVelocity, 0, 0, 0);
  EXPECT_EQ(body.speed, 0);
  EXPECT_EQ(body.shape, &b->shape);
}

TEST_F(RigidBodyTest, SetVelocityCapsAtTheMaximumAndIgnoresAShapeWithout) {
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});  // maximum 100
  RigidBodySetVelocity(&b->body, {300, 400, 0});
  ExpectVec(b->body.velocity, 60, 80, 0);
  EXPECT_FLOAT_EQ(b->body.speed, 100);
  ExpectVec(b->body.direction, 0.6f, 0.8f, 0);
  RigidBodySetVelocity(&b->body, {0, 0, -5});
  ExpectVec(b->body.velocity, 0, 0, -5);
  ExpectVec(b->body.direction, 0, 0, -1);
  RigidBodySetVelocity(&b->body, {1e-8f, 0, 0});
  EXPECT_EQ(b->body.speed, 0);
  ExpectVec(b->body.direction, 0, 0, 0);

  b->shape.maxSpeed = 0;
  RigidBodySetVelocity(&b->body, {7, 7, 7});
  ExpectVec(b->body.velocity, 1e-8f, 0, 0);
}

TEST_F(RigidBodyTest, ShapesFromBoxesAndSpheres) {
  RigidBodyShape cube{}, box{}, ball{};
  InitBoxShape(cube, 2, 2, 2, 6);
  InitBoxShape(box, 1, 2, 3, 6);
  InitSphereShape(ball, 2, 8);
  EXPECT_TRUE(cube.flags & kShapeIsotropic);
  EXPECT_FALSE(box.flags & kShapeIsotropic);
  // The solid box: mass / 6 per squared extent.
  EXPECT_NEAR(box.inertia[0], 13, 1e-4);
  EXPECT_NEAR(box.inertia[1], 10, 1e-4);
  EXPECT_NEAR(box.inertia[2], 5, 1e-4);
  EXPECT_NEAR(box.inverseInertia[2], 0.2, 1e-6);
  EXPECT_NEAR(box.angularMomentumLimit, 28, 1e-4);
  EXPECT_FLOAT_EQ(box.maxSpeed, 100);
  EXPECT_FLOAT_EQ(box.linearDamping, 0.1f);
  EXPECT_FLOAT_EQ(box.angularDamping, 0.5f);
  EXPECT_FLOAT_EQ(box.inverseMass, 1.0f / 6);
  EXPECT_NEAR(box.boundingRadius, std::sqrt(14.0f), 1e-5);

  EXPECT_TRUE(ball.flags & kShapeIsotropic);
  EXPECT_NEAR(ball.inertia[0], 8 / 4.1887903 * 4, 1e-4);
  EXPECT_NEAR(ball.angularMomentumLimit, 3 * ball.inertia[0], 1e-4);
  EXPECT_FLOAT_EQ(ball.sphereRadius, 2);
  EXPECT_FLOAT_EQ(ball.boundingRadius, 2);
  EXPECT_FLOAT_EQ(ball.maxSpeed, 1000);
  EXPECT_EQ(ball.cornerCount, 0u);
  EXPECT_EQ(ball.corners, nullptr);

  // A cube's angular velocity is L times the x inverse inertia.
  RigidBody body;
  InitRigidBody(&body, &cube);
  RigidBodySetAngularMomentum(&body, {1, 2, 3});
  float inverse = cube.inverseInertia[0];
  ExpectVec(body.angularVelocity, inverse, 2 * inverse, 3 * inverse);
  // Beyond the limit the momentum is scaled down to it.
  RigidBodySetAngularMomentum(&body, {0, 0, 1000});
  EXPECT_NEAR(body.angularMomentum.z, cube.angularMomentumLimit, 1e-3);

  ResetRigidBodyShape(cube);
  ResetRigidBodyShape(box);
  ResetRigidBodyShape(ball);
}

TEST_F(RigidBodyTest, BoxHullCornersEdgesAndPlanes) {
  RigidBodyShape s{};
  BuildBoxHull(s, -1, 3, -2, 2, 0, 1);
  ASSERT_EQ(s.cornerCount, 8u);
  ASSERT_EQ(s.edgeCount, 12u);
  ASSERT_EQ(s.planeCount, 6u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.corners[i].x, (i & 4) ? -1 : 3) << i;
    EXPECT_EQ(s.corners[i].y, (i & 2) ? -2 : 2) << i;
    EXPECT_EQ(s.corners[i].z, (i & 1) ? 0 : 1) << i;
  }
  const float planes[6][4] = {{3, 1, 0, 0}, {2, 0, 1, 0}, {1, 0, 0, 1}, {1, -1, 0, 0}, {2, 0, -1, 0}, {0, 0, 0, -1}};
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(s.planes[p].d, planes[p][0]) << p;
    EXPECT_EQ(s.planes[p].nx, planes[p][1]) << p;
    EXPECT_EQ(s.planes[p].ny, planes[p][2]) << p;
    EXPECT_EQ(s.planes[p].nz, planes[p][3]) << p;
  }
  // Edge (0, 1) runs along z at max x, max y: its normal is half of +x plus +y.
  EXPECT_EQ(s.edges[0].a, 0);
  EXPECT_EQ(s.edges[0].b, 1);
  EXPECT_FLOAT_EQ(s.edges[0].normal[0], 0.5f);
  EXPECT_FLOAT_EQ(s.edges[0].normal[1], 0.5f);
  EXPECT_FLOAT_EQ(s.edges[0].normal[2], 0);
  // Edge (3, 7) runs along x at min y, min z.
  EXPECT_FLOAT_EQ(s.edges[11].normal[1], -0.5f);
  EXPECT_FLOAT_EQ(s.edges[11].normal[2], -0.5f);
  EXPECT_FLOAT_EQ(s.hullCentre[0], 1);
  EXPECT_FLOAT_EQ(s.hullCentre[2], 0.5f);
  EXPECT_NEAR(s.boundingRadius, std::sqrt(9.0f + 4 + 1), 1e-5);
  // Building again replaces the arrays (the sanitizer sees no leak).
  BuildBoxHull(s, -1, 1, -1, 1, -1, 1);
  EXPECT_FLOAT_EQ(s.hullCentre[0], 0);
  ResetRigidBodyShape(s);
  EXPECT_EQ(s.corners, nullptr);
}

// A mesh file of either layout with the given vertex positions, placed by
// a matrix that scales by 2 (which the hull does not apply).
std::string MeshFile(bool qz10, const std::vector<Vec3>& vertices) {
  tools::Mesh mesh;
  mesh.qz10 = qz10;
  for (int i = 0; i < 16; i += 5) mesh.matrix[i] = 2;
  for (const Vec3& v : vertices) mesh.vertices.push_back({v.x, v.y, v.z, 0, 0, 1, 0, 0});
  return tools::MeshWrite(mesh);
}

TEST_F(RigidBodyTest, CollisionHullFromMeshBounds) {
  const std::vector<Vec3> vertices = {{-2, -1, 0}, {3, 1, 1}, {0, 0, 0.5f}};
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* magic;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"QZ11", MeshFile(false, vertices), true},
      {"QZ10", MeshFile(true, vertices), true},
      {"QZ12", "QZ12" + MeshFile(false, vertices).substr(4), false},
      {"short", MeshFile(false, vertices).substr(0, 40 + 64 + 2 * 32 + 16), false},  // the last vertex cut
      {"huge", MeshFile(false, vertices).replace(8, 4, "\xFF\xFF\xFF\xFF"), false},
      // No vertex gives no bounds, and a vertex no car could have gives a
      // hull no car can carry: the car keeps the box it had.
      {"no vertices", MeshFile(false, {}), false},
      {"infinite vertex", MeshFile(false, {{-2, -1, 0}, {inf, 1, 1}}), false},
      {"vertex at 1e30", MeshFile(true, {{-2, -1, 0}, {3, -1e30f, 1}}), false},
      {"vertex not a number", MeshFile(false, {{-2, -1, 0}, {3, 1, std::nanf("")}}), false},
      {"vertex 51 units out", MeshFile(false, {{-2, -1, 0}, {3, 1, 51}}), false},
      // Every vertex on one point, or on one line along the car: no hull.
      {"vertices on one point", MeshFile(false, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}), false},
      {"vertices on one line", MeshFile(true, {{-2, 0, 0}, {3, 0, 1}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    std::string path = Path("collision.qz3");
    std::ofstream(path, std::ios::binary) << c.bytes;
    RigidBodyShape s{};
    InitBoxShape(s, 1, 1, 1, 1);
    ASSERT_EQ(LoadCollisionHull(s, path.c_str()), c.loads);
    // The placement matrix is not applied; the bottom is lowered by 0.3.
    float expected[6] = {-2, 3, -1, 1, -0.3f, 1};
    if (!c.loads) {
      float untouched[6] = {-1, 1, -1, 1, -1, 1};
      std::copy(untouched, untouched + 6, expected);
    }
    EXPECT_FLOAT_EQ(s.corners[7].x, expected[0]);
    EXPECT_FLOAT_EQ(s.corners[0].x, expected[1]);
    EXPECT_FLOAT_EQ(s.corners[7].y, expected[2]);
    EXPECT_FLOAT_EQ(s.corners[0].y, expected[3]);
    EXPECT_FLOAT_EQ(s.corners[7].z, expected[4]);
    EXPECT_FLOAT_EQ(s.corners[0].z, expected[5]);
    ResetRigidBodyShape(s);
  }
  RigidBodyShape s{};
  EXPECT_FALSE(LoadCollisionHull(s, Path("missing.qz3").c_str()));
}

TEST_F(RigidBodyTest, IntegrateMovesDampsAndCaps) {
  auto b = SimBody::Box(1, 1, 1, 2, {0, 0, 10});
  RigidBody& body = b->body;
  RigidBodyAddForce(&body, {0, 0, -20});  // 10 units/s^2 down
  RigidBodyIntegrate(&body, 0.5f);
  // v = -10 x 0.5 damped by (1 - 0.05); the origin moves with the new v.
  EXPECT_NEAR(body.velocity.z, -5 * 0.95f, 1e-5);
  EXPECT_NEAR(body.origin.z, 10 - 0.5f * 5 * 0.95f, 1e-5);
  ExpectVec(body.centre, body.origin.x, body.origin.y, body.origin.z);
  ExpectVec(body.force, 0, 0, 0);
  // The cap: a push far above 100 units/s.
  RigidBodyAddForce(&body, {1e6f, 0, 0});
  RigidBodyIntegrate(&body, 1.0f / 30);
  EXPECT_NEAR(body.speed, 100, 1e-3);
  EXPECT_NEAR(Vec3Length(body.velocity), 100, 1e-3);
  // Without shape thresholds the body never sleeps; an asleep body stays put
  // and loses its accumulators.
  body.grounded = 1;
  RigidBodyIntegrate(&body, 1.0f / 30);
  EXPECT_EQ(body.asleep, 0);
  body.asleep = 1;
  Vec3 at = body.origin;
  RigidBodyAddForce(&body, {5, 5, 5});
  RigidBodyIntegrate(&body, 1.0f / 30);
  ExpectVec(body.origin, at.x, at.y, at.z);
  ExpectVec(body.force, 0, 0, 0);
}

TEST_F(RigidBodyTest, IntegrateCapsAtAMaximumOfZeroToo) {
  // The maximum 0 means no velocity handling only where the velocity is set;
  // the step itself caps at it, so the push moves nothing.
  auto b = SimBody::Box(1, 1, 1, 2, {0, 0, 10});
  b->shape.maxSpeed = 0;
  RigidBody& body = b->body;
  RigidBodyAddForce(&body, {0, 40, -20});
  RigidBodyIntegrate(&body, 0.5f);
  ExpectVec(body.velocity, 0, 0, 0);
  ExpectVec(body.direction, 0, 0, 0);
  EXPECT_EQ(body.speed, 0);
  ExpectVec(body.centre, 0, 0, 10);
}

TEST_F(RigidBodyTest, SleepsWhenSlowStillAndGrounded) {
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  b->shape.sleepSpeed = 0.5f;
  b->shape.sleepRotationRate = 1;
  RigidBody& body = b->body;
  RigidBodyIntegrate(&body, 1.0f / 30);
  EXPECT_EQ(body.asleep, 0);  // not grounded
  body.grounded = 1;
  RigidBodyIntegrate(&body, 1.0f / 30);
  EXPECT_EQ(body.asleep, 1);
}

TEST_F(RigidBodyTest, TorqueTurnsTheBodyTheWayItPushes) {
  auto b = SimBody::Box(1, 1, 1, 1, {0, 0, 0});
  RigidBody& body = b->body;
  // A push along +y at the +x end turns the body about +z: its x axis swings
  // towards +y.
  RigidBodyAddForceAtPoint(&body, {1, 0, 0}, {0, 3, 0});
  ExpectVec(body.torque, 0, 0, 3);
  for (int i = 0; i < 3; ++i) RigidBodyIntegrate(&body, 1.0f / 30);
  Vec3 xAxis = RigidBodyRotate(&body, {1, 0, 0});
  EXPECT_GT(xAxis.y, 0.001f);
  // The point velocity agrees with the turn.
  Vec3 v;
  RigidBodyPointVelocity(&body, Vec3Add(body.origin, xAxis), &v);
  EXPECT_GT(v.y - body.velocity.y, 0);
  // A force given in body space is turned into the world.
  body.torque = Vec3{};
  body.force = Vec3{};
  RigidBodyAddLocalForceAtPoint(&body, {1, 0, 0}, {0, 1, 0});
  Vec3 arm = RigidBodyRotate(&body, {1, 0, 0});
  Vec3 force = RigidBodyRotate(&body, {0, 1, 0});
  ExpectVec(body.force, force.x, force.y, force.z);
  Vec3 torque = Vec3Cross(arm, force);
  ExpectVec(body.torque, torque.x, torque.y, torque.z);
}

TEST_F(RigidBodyTest, PositionJumpsAndMovesAndPointImpulse) {
  auto b = SimBody::Box(1, 1, 1, 4, {0, 0, 0});
  RigidBody& body = b->body;
  body.centreOffset = {1, 0, 0};
  RigidBodySetPosition(&body, {5, 0, 0});
  ExpectVec(body.origin, 4, 0, 0);
  ExpectVec(body.previousCentre, 5, 0, 0);
  RigidBodyMoveTo(&body, {6, 0, 0});
  ExpectVec(body.centre, 6, 0, 0);
  ExpectVec(body.previousCentre, 5, 0, 0);
  // A half turn about z keeps the centre; the origin swings round it.
  Quat half{0, 0, 0, 1};
  RigidBodyTurnTo(&body, half);
  ExpectVec(body.centre, 6, 0, 0);
  ExpectVec(body.origin, 7, 0, 0);
  ExpectVec(body.previousOrigin, 4, 0, 0);
  RigidBodySetOrientation(&body, half);
  ExpectVec(body.previousOrigin, 7, 0, 0);

  // The impulse that stops a point moving at 3 along -n, through the origin.
  body.velocity = {0, 0, -3};
  body.angularVelocity = {0, 0, 0};
  float j;
  RigidBodyPointImpulse(&body, body.origin, {0, 0, 1}, &j, 1.0f);
  EXPECT_NEAR(j, 12, 1e-4);
  RigidBodyPointImpulse(&body, body.origin, {0, 0, 1}, &j, 2.0f);
  EXPECT_NEAR(j, 6, 1e-4);
}

TEST_F(RigidBodyTest, IntegrateVelocityAppliesAccumulatorsWithoutMoving) {
  auto b = SimBody::Box(1, 1, 1, 2, {1, 2, 3});
  RigidBody& body = b->body;
  RigidBodyAddForce(&body, {0, 4, 0});
  body.torque = {0, 0, 1};
  RigidBodyIntegrateVelocity(&body, 0.5f);
  ExpectVec(body.velocity, 0, 1, 0);
  ExpectVec(body.angularMomentum, 0, 0, 0.5f);
  ExpectVec(body.origin, 1, 2, 3);
  ExpectVec(body.force, 0, 0, 0);
  ExpectVec(body.torque, 0, 0, 0);
}

TEST_F(RigidBodyTest, SpringsStopAtTheirLimits) {
  const SpringParams params{0.5f, 10, 1, 1, -1};
  struct Case {
    float x, v, force;
    float x1, v1;
  } cases[] = {
      // a = (-k x - q v + F) / m, v += a dt, x += v dt.
      {0, 0, 4, 0.1f * 0.2f, 0.2f},
      {0.5f, 0, 0, 0.5f - 0.25f * 0.1f, -0.25f},
      {0.95f, 10, 0, 1, 0},     // pushed beyond the upper limit
      {-0.95f, -10, 0, -1, 0},  // and the lower one
  };
  for (const Case& c : cases) {
    SpringState s{c.x, c.v, c.force};
    StepSpring(params, s, 0.1f);
    EXPECT_NEAR(s.x, c.x1, 1e-5) << c.x;
    EXPECT_NEAR(s.v, c.v1, 1e-5) << c.x;
    EXPECT_EQ(s.force, 0);
  }
  SpringState s{0.2f, 1, 0};
  SetSpringPosition(params, s, 3, 0.1f);  // clamped to 1
  EXPECT_FLOAT_EQ(s.x, 1);
  EXPECT_NEAR(s.v, 8, 1e-4);
  EXPECT_NEAR(s.force, (1 + 0.2f) * 10 * 0.5f + (8 + 1) * 1, 1e-4);
}

}  // namespace
