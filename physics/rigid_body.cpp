/*
 * Turns the forces and torques gathered on a rigid body into motion, and places, turns, pushes or
 * stops the body outside the regular step. Callers add to the force and torque fields;
 * RigidBodyIntegrate or RigidBodyIntegrateVelocity then uses them up and clears them. The matrix,
 * the world centre and the world inverse inertia are derived from the orientation, the origin and
 * the shape, so the order in which they are rebuilt matters. Integration leaves the previous pose
 * alone, while a jump overwrites it. The spring functions at the end work on their own state and
 * touch no body.
 */
#include "physics/rigid_body.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kStillSpeed = 1e-7f;

void UpdateCentre(RigidBody* body) {
  body->centre = Vec3Add(body->origin, RigidBodyRotate(body, body->centreOffset));
}

void KeepPreviousPose(RigidBody* body) {
  body->previousOrigin = body->origin;
  body->previousCentre = body->centre;
  body->previousMatrix = body->matrix;
}

// Scales L down to the shape's limit when it reaches it.
Vec3 LimitAngularMomentum(const RigidBody* body, const Vec3& L) {
  float limit = body->shape->angularMomentumLimit;
  float length = Vec3Length(L);
  // The test for a length above 0 matters when the limit is 0: a zero vector would otherwise be
  // scaled by 0 / 0.
  if (length >= limit && length > 0) return Vec3Scale(L, limit / length);
  return L;
}

bool IsIsotropic(const RigidBody* body) { return (body->shape->flags & kShapeIsotropic) != 0; }

// World inverse inertia M^T D M from the orientation matrix.
void UpdateWorldInverseInertia(RigidBody* body) {
  // Scaling row i of M by inverse inertia i gives D M; multiplying by the transpose from the left
  // completes the product. The matrix must already match the orientation.
  Mat3 scaled = body->matrix;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) scaled[3 * row + col] *= body->shape->inverseInertia[row];
  Mat3 transposed;
  Mat3Transpose(transposed, body->matrix);
  Mat3Mul(body->inverseInertiaWorld, transposed, scaled);
}

}  // namespace

Vec3 RigidBodyRotate(const RigidBody* body, const Vec3& v) {
  Vec3 out;
  MatTransposeMulVec3(body->matrix, out, v);
  return out;
}

Vec3 RigidBodyInverseInertiaTimes(const RigidBody* body, const Vec3& v) {
  // RigidBodyIntegrate does not refresh the world matrix for an isotropic shape, so the scalar has
  // to be used here.
  if (IsIsotropic(body)) return Vec3Scale(v, body->shape->inverseInertia[0]);
  Vec3 out;
  MatTransposeMulVec3(body->inverseInertiaWorld, out, v);
  return out;
}

void InitRigidBody(RigidBody* body, RigidBodyShape* shape) {
  std::memset(static_cast<void*>(body), 0, sizeof *body);
  body->shape = shape;
  body->orientation = Quat{1, 0, 0, 0};
  // The shape must be filled in beforehand, as the step reads its limits and inertia. With no
  // momentum or force the body stays at the origin, and with grounded still 0 it cannot fall
  // asleep.
  RigidBodyIntegrate(body, 1.0f);
  RigidBodyIntegrate(body, 1.0f);
}

void RigidBodyIntegrate(RigidBody* body, float dt) {
  const RigidBodyShape& shape = *body->shape;
  // A sleeping body drops what was gathered, so that forces do not pile up and act all at once
  // later.
  if (body->asleep) {
    body->torque = Vec3{};
    body->force = Vec3{};
    return;
  }
  // Angular momentum, damped and limited.
  Vec3 L = Vec3Add(body->angularMomentum, Vec3Scale(body->torque, dt));
  L = Vec3Scale(L, 1.0f - dt * shape.angularDamping);
  float limit = shape.angularMomentumLimit;
  if (Vec3Dot(L, L) > limit * limit) L = Vec3Scale(Vec3Normalized(L), limit);
  body->angularMomentum = L;
  body->torque = Vec3{};
  // Rotation by the angular velocity of the previous step.
  float rate = Vec3Length(body->angularVelocity);
  float angle = rate * dt;
  // A zero angle covers a zero rate, which would divide by zero below. The angle is used again by
  // the sleep test.
  if (angle != 0) {
    Quat turn;
    QuatFromUnitAxisAngle(turn, Vec3Scale(body->angularVelocity, 1.0f / rate), -angle);
    QuatMul(body->orientation, body->orientation, turn);
  }
  QuatToMatrix3(body->matrix, body->orientation);
  // World inverse inertia M^T D M.
  if (IsIsotropic(body)) {
    body->angularVelocity = Vec3Scale(L, shape.inverseInertia[0]);
  } else {
    UpdateWorldInverseInertia(body);
    // M^T D M is symmetric, so the transposed product gives the same result as the plain one.
    MatTransposeMulVec3(body->inverseInertiaWorld, body->angularVelocity, L);
  }
  // Velocity, damped and capped.
  Vec3 v = Vec3Add(body->velocity, Vec3Scale(body->force, dt * shape.inverseMass));
  if (shape.linearDamping != 0) v = Vec3Scale(v, 1.0f - dt * shape.linearDamping);
  float speed = Vec3Length(v);
  // Every step caps the speed at the shape's maximum, a maximum of 0
  // included: such a body does not move under its own integration.
  if (speed > shape.maxSpeed) {
    v = Vec3Scale(v, shape.maxSpeed / speed);
    speed = shape.maxSpeed;
  }
  body->velocity = v;
  body->speed = speed;
  body->direction = speed > 0 ? Vec3Scale(v, 1.0f / speed) : Vec3{};
  // Motion.
  body->origin = Vec3Add(body->origin, Vec3Scale(v, dt));
  body->force = Vec3{};
  // Needs both the new matrix and the new origin. The step turns the body about its origin, and
  // the centre of mass follows.
  UpdateCentre(body);
  // Sleep: slow, hardly turning and resting on the ground.
  if (speed < shape.sleepSpeed && dt * shape.sleepRotationRate > angle && body->grounded) body->asleep = 1;
}

// Unlike the full step it applies no damping and does not look at the sleep flag. With a maximum
// speed of 0 the setter ignores the new velocity, yet the angular part still takes effect and both
// accumulators are cleared.
void RigidBodyIntegrateVelocity(RigidBody* body, float dt) {
  Vec3 L = Vec3Add(body->angularMomentum, Vec3Scale(body->torque, dt));
  Vec3 v = Vec3Add(body->velocity, Vec3Scale(body->force, dt * body->shape->inverseMass));
  RigidBodySetAngularMomentum(body, L);
  RigidBodySetVelocity(body, v);
  body->torque = Vec3{};
  body->force = Vec3{};
}

void RigidBodySetPosition(RigidBody* body, const Vec3& point) {
  RigidBodyMoveTo(body, point);
  KeepPreviousPose(body);
}

void RigidBodyMoveTo(RigidBody* body, const Vec3& point) {
  body->centre = point;
  // Solves centre = origin + rotated offset for the origin, using the current matrix.
  body->origin = Vec3Sub(point, RigidBodyRotate(body, body->centreOffset));
}

void RigidBodySetOrientation(RigidBody* body, const Quat& q) {
  RigidBodyTurnTo(body, q);
  KeepPreviousPose(body);
}

void RigidBodyTurnTo(RigidBody* body, const Quat& q) {
  body->orientation = q;
  QuatToMatrix3(body->matrix, q);
  // The matrix is rebuilt first because the rotation reads it. The centre stays put and the origin
  // swings around it, the opposite of the full step.
  body->origin = Vec3Sub(body->centre, RigidBodyRotate(body, body->centreOffset));
}

void RigidBodySetVelocity(RigidBody* body, const Vec3& v) {
  float maximum = body->shape->maxSpeed;
  if (maximum == 0) return;
  float speed = Vec3Length(v);
  // Below this threshold the speed and direction become zero, so no direction is made from a
  // vanishing length; the velocity keeps the value given.
  if (speed < kStillSpeed) speed = 0;
  if (speed >= maximum) {
    // With a maximum of 100, a velocity of length 250 is scaled by 0.4.
    body->velocity = Vec3Scale(v, maximum / speed);
    speed = maximum;
  } else {
    body->velocity = v;
  }
  body->speed = speed;
  body->direction = speed != 0 ? Vec3Scale(body->velocity, 1.0f / speed) : Vec3{};
}

void RigidBodySetAngularMomentum(RigidBody* body, const Vec3& L) {
  body->angularMomentum = LimitAngularMomentum(body, L);
  // Uses the limited momentum, not L, so that velocity and momentum agree.
  body->angularVelocity = RigidBodyInverseInertiaTimes(body, body->angularMomentum);
}

void RigidBodyHalt(RigidBody* body) {
  body->velocity = body->direction = body->angularMomentum = body->angularVelocity = Vec3{};
  body->force = body->torque = Vec3{};
  body->speed = 0.0f;
  QuatToMatrix3(body->matrix, body->orientation);
  // Reads the matrix, so it must follow the rebuild from the orientation.
  UpdateWorldInverseInertia(body);
}

void RigidBodyAddForce(RigidBody* body, const Vec3& f) { body->force = Vec3Add(body->force, f); }

void RigidBodyAddForceAtPoint(RigidBody* body, const Vec3& point, const Vec3& f) {
  body->force = Vec3Add(body->force, f);
  body->torque = Vec3Add(body->torque, Vec3Cross(Vec3Sub(point, body->origin), f));
}

void RigidBodyAddLocalForceAtPoint(RigidBody* body, const Vec3& point, const Vec3& f) {
  // The point is relative to the origin, so rotating it already gives the world arm.
  Vec3 arm = RigidBodyRotate(body, point);
  Vec3 force = RigidBodyRotate(body, f);
  body->force = Vec3Add(body->force, force);
  body->torque = Vec3Add(body->torque, Vec3Cross(arm, force));
}

void RigidBodyPointVelocity(const RigidBody* body, const Vec3& point, Vec3* out) {
  *out = Vec3Add(body->velocity, Vec3Cross(body->angularVelocity, Vec3Sub(point, body->origin)));
}

void RigidBodyPointImpulse(const RigidBody* body, const Vec3& point, const Vec3& n, float* out, float factor) {
  Vec3 r = Vec3Sub(point, body->origin);
  Vec3 vp;
  RigidBodyPointVelocity(body, point, &vp);
  // The velocity change at the point per unit impulse: a linear part plus the turning the impulse
  // causes. When r is parallel to n the turning part vanishes; with inverse mass 0.5, a point
  // speed of -4 along n and factor 1, the impulse is 4 / 0.5 = 8.
  Vec3 k = Vec3Add(Vec3Scale(n, body->shape->inverseMass),
                   Vec3Cross(RigidBodyInverseInertiaTimes(body, Vec3Cross(r, n)), r));
  *out = -Vec3Dot(vp, n) / (Vec3Dot(k, n) * factor);
}

void StepSpring(const SpringParams& params, SpringState& state, float dt) {
  float a = (-params.stiffness * state.x - params.damping * state.v + state.force) * params.inverseMass;
  // The position uses the velocity just updated, which keeps an oscillating spring steadier than
  // using the old one. With stiffness 100, inverse mass 1, x 0.1, dt 0.01 and no damping, force or
  // starting velocity, v becomes -0.1 and x 0.099.
  state.v += a * dt;
  state.x += state.v * dt;
  state.force = 0;
  if (state.x > params.upper) {
    state.x = params.upper;
    state.v = 0;
  } else if (state.x < params.lower) {
    state.x = params.lower;
    state.v = 0;
  }
}

void SetSpringPosition(const SpringParams& params, SpringState& state, float x, float dt) {
  // Clamping comes before the velocity, so the velocity describes the move really made.
  if (x > params.upper) x = params.upper;
  if (x < params.lower) x = params.lower;
  float v = (x - state.x) / dt;
  state.force = (x + state.x) * params.stiffness * 0.5f + (v + state.v) * params.damping;
  // Stored last, since the velocity and force above need the old position and velocity.
  state.x = x;
  state.v = v;
}
