#include "race/car_physics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "physics/ground_grid.h"
#include "race/car.h"
#include "race/race_clock.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kGroundClearance = 0.3f;
constexpr float kContactNormalLimit = 0.3f;
constexpr float kGravity = 20.0f;
constexpr float kNearGroundGravityFactor = 2.0f;
constexpr float kNearGroundHeight = 2.0f;
constexpr float kAxleLoadGravity = 9.8f;
constexpr float kLateralImpulseFactor = 0.05f;
constexpr float kWheelSpeedCorrectionTime = 0.05f;
constexpr float kPartialSkidRatio = 0.8f;
constexpr int kTorquePoints = 33;
constexpr float kTorqueCurveTop = 1000.0f;
constexpr float kManualTorqueBonus = 1.05f;
constexpr float kSlideSteerLimit = 0.995f;
constexpr float kNoGroundDepth = 1000.0f;

// Half-angle cosines and sines of the wheels' camber: 2.5 degrees at the
// front, 1.5 at the rear.
struct Camber {
  float frontCos, frontSin, rearCos, rearSin;
};
const Camber& WheelCamber() {
  static const Camber camber = [] {
    const float front = 2.5f * kPi / 180.0f, rear = 1.5f * kPi / 180.0f;
    return Camber{std::cos(front), std::sin(front), std::cos(rear), std::sin(rear)};
  }();
  return camber;
}

Vec3 Row(const Mat3& m, int row) { return {m[3 * row], m[3 * row + 1], m[3 * row + 2]}; }

float WrapAngle(float a) {
  if (a > kPi) return a - 2.0f * kPi;
  if (a < -kPi) return a + 2.0f * kPi;
  return a;
}

Vec3 ToVec3(const float v[3]) { return {v[0], v[1], v[2]}; }

// The wheel record's suspension values, laid out as a spring description
// from its offset 24 on.
SpringParams WheelSpring(const WheelMount& w) {
  return {w.value24, w.suspensionStiffness, w.suspensionDamping, w.suspensionTravel, w.zero40};
}

float TorqueAt(const CarHandling& h, float engineSpeed) {
  float r = std::fabs(engineSpeed / kTorqueCurveTop);
  // Past the curve's top, or an engine speed that is not a number: no torque.
  if (!(r < 1.0f)) return 0.0f;
  int i = static_cast<int>(r * kTorquePoints);
  if (i > kTorquePoints - 1) i = kTorquePoints - 1;
  float f = (r - static_cast<float>(i) / kTorquePoints) * kTorquePoints;
  // The curve's 32 values end with the handling record's zero after them.
  auto point = [&h](int k) { return k < kCarTorqueValues ? h.torqueCurve[k] : h.gearValue0; };
  return (1.0f - f) * point(i) + f * point(i + 1);
}

}  // namespace

float CarGearValue(const CarHandling& handling, int32_t gear) {
  if (gear == 0) return 0.0f;
  if (gear < 0) return handling.gearValues[0];
  return handling.gearValues[std::min<int32_t>(gear, kCarGearValues - 1)];
}

void CarPhysicsStep(Car* car, RigidBody* body, float dt) {
  CarPhysics& ph = *car->physics;
  const CarHandling& h = *ph.handling;
  const Vec3 F = Row(body->matrix, 0), A = Row(body->matrix, 1);

  // Drawn front-wheel yaw from the steering.
  Quat yaw;
  QuatRotationZ(yaw, (h.angle * ph.steering + ph.steeringAngle) / 2.0f);

  // Axles: the front pair turned by the steering angle.
  const float c = std::cos(ph.steeringAngle), s = std::sin(ph.steeringAngle);
  const Vec3 frontAxle = Vec3Add(Vec3Scale(A, c), Vec3Scale(F, s));
  ph.wheels[0].axle = ph.wheels[1].axle = frontAxle;
  ph.wheels[2].axle = ph.wheels[3].axle = A;

  // Spin: the front wheels roll with the road, the rear ones with the engine.
  const float v = Vec3Dot(body->velocity, F);
  const float rearSpeed = ph.gear == 0 ? v : ph.gearValue * ph.engineSpeed;
  ph.wheels[0].spin = WrapAngle(ph.wheels[0].spin - v / h.wheels[0].radius * dt);
  ph.wheels[2].spin = WrapAngle(ph.wheels[2].spin - rearSpeed / h.wheels[2].radius * dt);
  ph.wheels[1].spin = ph.wheels[0].spin;
  ph.wheels[3].spin = ph.wheels[2].spin;

  Quat front, rear;
  QuatRotationY(front, ph.wheels[0].spin);
  QuatMul(front, front, yaw);
  QuatRotationY(rear, ph.wheels[2].spin);
  const Camber& camber = WheelCamber();
  ph.wheels[0].drawn = ph.wheels[1].drawn = front;
  ph.wheels[2].drawn = ph.wheels[3].drawn = rear;
  QuatPostRotateXCosSin(ph.wheels[0].drawn, camber.frontCos, -camber.frontSin);
  QuatPostRotateXCosSin(ph.wheels[1].drawn, camber.frontCos, camber.frontSin);
  QuatPostRotateXCosSin(ph.wheels[2].drawn, camber.rearCos, -camber.rearSin);
  QuatPostRotateXCosSin(ph.wheels[3].drawn, camber.rearCos, camber.rearSin);

  // 1/120 s sub-steps at 30 and at 60 frames per second.
  const int steps = gFrameTime >= kCarSubStepSwitch ? 4 : 2;
  for (int i = 0; i < steps; ++i) CarPhysicsSubStep(car, body, dt / static_cast<float>(steps));
}

void CarPhysicsSubStep(Car* car, RigidBody* body, float h) {
  CarPhysics& ph = *car->physics;
  const CarHandling& H = *ph.handling;
  const RigidBodyShape& shape = *body->shape;
  const float m = shape.mass;
  const Vec3 F = Row(body->matrix, 0), U = Row(body->matrix, 2);
  const Vec3 X = body->centre;
  const Vec3 D = body->direction;

  // Pedals; an automatic gearbox rolling backwards in gear drives with the
  // brake pedal and brakes with the throttle.
  const float v = Vec3Dot(body->velocity, F);
  float drive = ph.throttle, braking = ph.brake;
  if (v < 0.0f && ph.transmission && ph.gear != 0) std::swap(drive, braking);
  const int32_t maxEnergy = GetCarMaxEnergy(car);
  if (maxEnergy > 0)
    drive *= 1.0f - (1.0f - car->energy / static_cast<float>(maxEnergy)) * H.damagePowerReduction;

  ph.gearValue = CarGearValue(H, ph.gear);
  const float g = ph.gearValue;

  // The ground under every wheel.
  Vec3 P[4], N[4], T[4], S[4];
  float e[4], along[4] = {}, across[4] = {}, load[4] = {};
  for (int i = 0; i < 4; ++i) {
    CarWheel& w = ph.wheels[i];
    P[i] = Vec3Add(X, RigidBodyRotate(body, ToVec3(H.wheels[i].contact)));
    const float height = GetGroundContact(P[i], &N[i], &w.groundCache);
    e[i] = P[i].z - (height + kGroundClearance);
    if (Vec3Dot(N[i], U) <= kContactNormalLimit) {
      e[i] = kNoGroundDepth;
      T[i] = F;
      S[i] = w.axle;
    } else {
      T[i] = Vec3Normalized(Vec3Cross(N[i], w.axle));
      S[i] = Vec3Cross(T[i], N[i]);
    }
  }

  // Suspension: a compressed wheel carries its share of the car and the
  // spring's force.
  ph.wheelsOnGround = 0;
  bool grounded = false;
  for (int i = 0; i < 4; ++i) {
    CarWheel& w = ph.wheels[i];
    const SpringParams spring = WheelSpring(H.wheels[i]);
    if (e[i] < 0.0f) {
      SetSpringPosition(spring, w.spring, -e[i], h);
      const float wheelLoad = m * kGravity / 4.0f + w.spring.force;
      w.contact = wheelLoad > 0.0f ? 1 : 0;
      if (w.contact) {
        ++ph.wheelsOnGround;
        load[i] += wheelLoad;
      }
    } else {
      w.contact = 0;
      w.spring.force = 0.0f;
      StepSpring(spring, w.spring, h);
    }
    grounded = grounded || w.contact;
  }

  if (grounded) {
    // Side grip: per axle, the force that stops the axle's sideways slide.
    for (int pair = 0; pair < 4; pair += 2) {
      const Vec3 mid = Vec3Scale(Vec3Add(P[pair], P[pair + 1]), 0.5f);
      float j = 0.0f;
      RigidBodyPointImpulse(body, mid, S[pair], &j, kLateralImpulseFactor);
      across[pair] += j * 0.5f;
      across[pair + 1] += j * 0.5f;
    }
    // Drive: the rear wheels pull the car towards their own speed.
    const float w = g != 0.0f ? ph.engineSpeed * g : v;
    for (int i = 2; i < 4; ++i) along[i] -= (w - v) * m / kWheelSpeedCorrectionTime * 0.5f;
  }

  if (braking != 0.0f && grounded) {
    const float b = Vec3Dot(D, F) * std::bit_cast<float>(H.carDataWordB) * braking * m * 0.5f;
    along[0] += b * H.frontBrakeFactor;
    along[1] += b * H.frontBrakeFactor;
    along[2] += b * H.rearBrakeFactor;
    along[3] += b * H.rearBrakeFactor;
    ph.engineSpeed -= std::fabs(H.inverseEngineMass * g * b * h * 4.0f);
  }

  // Gravity, doubled while every wheel hangs just above the ground.
  bool nearGround = !grounded;
  for (int i = 0; i < 4 && nearGround; ++i) nearGround = e[i] <= kNearGroundHeight;
  const float gravity = nearGround ? kGravity * kNearGroundGravityFactor : kGravity;
  RigidBodyAddForce(body, {0.0f, 0.0f, -gravity * m});

  // Axle loads with the weight transfer of the last sub-step's pull.
  const float xf = H.wheels[0].mount[0], xr = H.wheels[2].mount[0], k = body->centreOffset.x;
  const float d = xf - xr, a = ph.longitudinalForce;
  const float rearLoad = std::clamp(
      (-(xr - k) / d * kAxleLoadGravity * m - H.weightTransferHeight / (xr - k) * a) * 0.5f, 0.0f,
      H.maxRearDownForce);
  const float frontLoad = std::clamp(
      ((xf - k) / d * kAxleLoadGravity * m - H.weightTransferHeight / (xf - k) * a) * 0.5f, 0.0f,
      H.maxFrontDownForce);

  for (CarWheel& w : ph.wheels) w.skid = 0.0f;

  // Tyres: beyond friction B the tyre slides at friction A; between A and B
  // it blends towards B by the slide coefficient.
  float rearDrive = 0.0f;
  if (grounded) {
    for (int i = 0; i < 4; ++i) {
      const WheelMount& mount = H.wheels[i];
      const float W = i < 2 ? frontLoad : rearLoad;
      const float limitB = W * mount.frictionB, limitA = W * mount.frictionA;
      float lon = std::clamp(along[i], -limitB, limitB);
      float lat = std::clamp(across[i], -limitB, limitB);
      const float M = std::sqrt(lon * lon + lat * lat);
      CarWheel& w = ph.wheels[i];
      if (M > limitB) {
        w.skid = 1.0f;
        lon = lon / M * limitA;
        lat = lat / M * limitA;
      } else if (M > limitA) {
        w.skid = 1.0f;
        const float scale = limitA * ((1.0f - H.slideCoef) + M / limitA * H.slideCoef) / M;
        lon *= scale;
        lat *= scale;
      } else if (M > kPartialSkidRatio * limitA) {
        w.skid = 0.5f;
      }
      if (i >= 2) rearDrive += lon;
      const Vec3 force =
          Vec3Add(Vec3Add(Vec3Scale(N[i], load[i]), Vec3Scale(T[i], lon)), Vec3Scale(S[i], lat));
      RigidBodyAddForceAtPoint(body, P[i], force);
    }
  }

  // Engine: the torque curve drives it, friction and the road hold it.
  float target = 0.0f, diff = 0.0f;
  if (g != 0.0f) {
    target = v / g;
    diff = target - ph.engineSpeed;
  }
  float torque = TorqueAt(H, ph.engineSpeed);
  if (!ph.transmission) torque *= kManualTorqueBonus;
  ph.engineSpeed = ph.engineSpeed + (torque * drive / 2.0f) * H.inverseEngineMass * h -
                   h * H.engineFriction * ph.engineSpeed;
  ph.engineSpeed += H.inverseEngineMass * g * rearDrive * h;
  if (g != 0.0f && ((target - ph.engineSpeed) > 0.0f) != (diff > 0.0f))
    ph.engineSpeed = target - (target - ph.engineSpeed) * 0.5f;

  // Wind.
  RigidBodyAddForce(body, Vec3Scale(body->velocity, -body->speed * H.windResistance));

  // Roll resistance against the ground's slope under the body.
  Vec3 G;
  GetGroundContact(body->origin, &G, &ph.bodyCache);
  const Vec3 omega = body->angularVelocity;
  if (Vec3Dot(G, U) < H.rollResistThreshold) {
    const Vec3 axis = Vec3Normalized(Vec3Cross(G, U));
    const float w = Vec3Dot(axis, omega);
    if (w > 0.0f) body->angularMomentum = Vec3Add(body->angularMomentum, Vec3Scale(axis, -w * H.rollResist));
  }
  // Spin resistance while the car slides sideways.
  if (Vec3Dot(D, F) < H.spinResistThreshold) {
    const Vec3 axis = Vec3Normalized(Vec3Cross(F, D));
    const float w = Vec3Dot(axis, omega);
    if (w > 0.0f) body->angularMomentum = Vec3Add(body->angularMomentum, Vec3Scale(axis, -w * H.spinResist));
  }
  // Slide steering: a skidding front wheel turns the car by the steering.
  if ((ph.wheels[0].skid != 0.0f || ph.wheels[1].skid != 0.0f) && H.slideSteerThreshold < kSlideSteerLimit) {
    const float turn = (-H.slideSteerVelocity * ph.steering - Vec3Dot(omega, U)) * shape.inertia[2];
    body->angularMomentum = Vec3Add(body->angularMomentum, Vec3Scale(U, turn));
  }

  ph.engineSpeed = std::min(std::max(ph.engineSpeed, kCarMinEngineSpeed), H.maxEngineSpeed);
  ph.longitudinalForce = Vec3Dot(F, body->force);

  // Integration; the speed factor stretches the move, up to the shape's
  // maximum speed.
  float factor = car->speedFactor;
  if (factor != 0.0f) {
    const Vec3 before = body->centre;
    RigidBodyIntegrate(body, h);
    if ((factor + 1.0f) * body->speed > shape.maxSpeed)
      factor = factor * shape.maxSpeed / ((factor + 1.0f) * body->speed);
    const Vec3 after = body->centre;
    RigidBodyMoveTo(body, Vec3Add(after, Vec3Scale(Vec3Sub(after, before), factor)));
  } else {
    RigidBodyIntegrate(body, h);
  }
}
