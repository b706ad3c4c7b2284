// Rigid bodies: every moving thing that collides (cars, computer cars,
// missiles, torpedoes, pick-ups, bomblets). A body's owner integrates it once
// per frame with a fixed step; the collision sweep reads the body and its
// shape and applies contact impulses through the accumulators.
//
// The body-to-world rotation of a vector v is MatTransposeMulVec3 (matrix,
// v); the shape's geometry and contact values are relative to the centre of
// mass. Window thread only.
#pragma once

#include <cstdint>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "physics/rigid_body_shape.h"

// Fields in the documented order.
struct RigidBody {
  uint32_t flags;  // bit 0 reserved, always 0
  Vec3 origin;     // the body's reference point in the world
  Quat orientation;
  // The pose at the end of the last collision sweep, from which the sweep
  // runs to the current pose.
  Vec3 previousOrigin;
  Vec3 previousCentre;
  Mat3 previousMatrix;
  Vec3 centreOffset;  // centre of mass, body space
  Vec3 centre;        // world centre of mass = origin + rotated offset
  Mat3 matrix;        // rebuilt from the orientation
  Vec3 velocity;
  Vec3 direction;  // unit velocity, zero when still
  float speed;
  Vec3 force;  // forces of this step; the linear contact impulse during a sweep
  Vec3 angularVelocity;
  Vec3 angularMomentum;
  Vec3 torque;  // torques of this step; the angular contact impulse during a sweep
  Mat3 inverseInertiaWorld;
  RigidBodyShape* shape;  // not owned
  uint8_t asleep;
  // Set by the world collision while the body rests on the ground; it is
  // also the body's permission to fall asleep.
  uint8_t grounded;
};

// Zeroes the body, attaches the shape, identity orientation, and runs two
// one-second steps to derive the matrices.
void InitRigidBody(RigidBody* body, RigidBodyShape* shape);
// The full step: damping, limits, rotation, motion and the sleep test. The
// speed is capped at the shape's maximum, so a shape with a maximum of 0
// leaves the body where it is.
void RigidBodyIntegrate(RigidBody* body, float dt);
// Applies the accumulators to the momenta (with the limits) without moving
// the body; clears them.
void RigidBodyIntegrateVelocity(RigidBody* body, float dt);
// Puts the world centre at the point, as a jump: the previous pose is the new
// pose, so the collision sweep sees no motion.
void RigidBodySetPosition(RigidBody* body, const Vec3& point);
// The same move, seen by the sweep.
void RigidBodyMoveTo(RigidBody* body, const Vec3& point);
// A new orientation about the world centre, as a jump / seen by the sweep.
void RigidBodySetOrientation(RigidBody* body, const Quat& q);
void RigidBodyTurnTo(RigidBody* body, const Quat& q);
// With the shape's maximum speed not 0: the velocity, capped at the maximum,
// with its speed and direction. With the maximum 0 the body is left as it is.
void RigidBodySetVelocity(RigidBody* body, const Vec3& v);
// Stores L limited to the shape's limit and derives the angular velocity.
void RigidBodySetAngularMomentum(RigidBody* body, const Vec3& L);
// Stops the body where it stands: no velocity, angular momentum, angular
// velocity or accumulated force and torque, and its world inverse inertia
// made again from its orientation (so a body whose motion was not finite
// leaves no such number behind).
void RigidBodyHalt(RigidBody* body);
void RigidBodyAddForce(RigidBody* body, const Vec3& f);
// Force at a world point: the arm is taken from the origin.
void RigidBodyAddForceAtPoint(RigidBody* body, const Vec3& point, const Vec3& f);
// Point and force in body space, turned into the world first.
void RigidBodyAddLocalForceAtPoint(RigidBody* body, const Vec3& point, const Vec3& f);
// velocity + angular velocity x (point - origin).
void RigidBodyPointVelocity(const RigidBody* body, const Vec3& point, Vec3* out);
// The impulse along the unit normal n at the point that stops the point's
// motion along n, divided by factor; nothing is applied.
void RigidBodyPointImpulse(const RigidBody* body, const Vec3& point, const Vec3& n, float* out, float factor);
// The inverse inertia applied to a vector: the scalar for an isotropic shape,
// else the world inverse inertia.
Vec3 RigidBodyInverseInertiaTimes(const RigidBody* body, const Vec3& v);
// The body-to-world rotation of a body-space vector.
Vec3 RigidBodyRotate(const RigidBody* body, const Vec3& v);

// A one-dimensional damped spring between two limits (suspensions).
struct SpringParams {
  float inverseMass;
  float stiffness;  // k
  float damping;    // q
  float upper;
  float lower;
};
struct SpringState {
  float x;
  float v;
  float force;  // external force of this step; cleared by StepSpring
};
// One step; a position beyond a limit stops at the limit with no velocity.
void StepSpring(const SpringParams& params, SpringState& state, float dt);
// Forces the position (clamped into the limits) and derives the velocity and
// the force that go with the move.
void SetSpringPosition(const SpringParams& params, SpringState& state, float x, float dt);
