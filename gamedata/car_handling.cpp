// The car handling file ("qzcar.txt"): one key and number a line, read into
// the car's handling record and its box-shaped rigid body.
#include <cmath>
#include <cstdio>
#include <limits>
#include <strings.h>

#include "fs/file_api.h"
#include "gamedata/car_handling.h"
#include "physics/rigid_body_shape.h"
#include "platform/debug_output.h"

namespace {

constexpr int kLineBytes = 256;  // lines of up to 255 characters
constexpr float kDegreesToRadians = 0.017453292f;

// The keys in file order; each has a slot in the values table.
enum Key {
  kMass, kLength, kWidth, kHeight, kFWradius, kFWwidth, kRWradius, kRWwidth, kFWplaceX, kFWplaceY, kFWplaceZ,
  kRWplaceX, kRWplaceY, kRWplaceZ, kFWfricA, kFWfricB, kRWfricA, kRWfricB, kSuspensionTravel,
  kSuspensionStiffness, kSuspensionDamping, kTorqueMultiplyer, kSlideOverSteer, kSlideMaxSteerAngle,
  kChangeUpRPM, kChangeDownRPM, kSpinResistAngle, kSpinResist, kRollResistAngle, kRollResist,
  kRearGripLossPeriod, kRearGripLoss, kHandBrakeGripLoss1, kHandBrakeGripLoss2, kSlideCoef, kWindResistance,
  kFWbrakeFactor, kRWbrakeFactor, kHandBrakeForce, kAccelTravelTime, kBrakeTravelTime, kSpeedGripIncrease,
  kMaxRPM, kEngineMass, kEngineFriction, kSlideSteerAngle, kSlideSteerVelocity, kWeightTransHeight,
  kHeadlightX, kHeadlightY, kHeadlightZ, kDriverX, kDriverY, kDriverZ, kWeaponPosSideMountX,
  kWeaponPosSideMountY, kWeaponPosSideMountZ, kWeaponPosFrontMountX, kWeaponPosFrontMountY,
  kWeaponPosFrontMountZ, kWeaponPosRearMountX, kWeaponPosRearMountY, kWeaponPosRearMountZ,
  kWeaponFireDirFwdX, kWeaponFireDirFwdY, kWeaponFireDirFwdZ, kWheelSpinLevel, kMaxRearDownForce,
  kMaxFrontDownForce, kDamagePowerReduction, kKeyCount
};
static_assert(kKeyCount == kCarHandlingKeyCount);

struct KeyInfo {
  const char* name;
  float defaultValue;
};

constexpr float kLargest = std::numeric_limits<float>::max();

constexpr KeyInfo kKeys[kKeyCount] = {
    {"mass", 0}, {"length", 0}, {"width", 0}, {"height", 0}, {"FWradius", 0}, {"FWwidth", 0}, {"RWradius", 0},
    {"RWwidth", 0}, {"FWplaceX", 0}, {"FWplaceY", 0}, {"FWplaceZ", 0}, {"RWplaceX", 0}, {"RWplaceY", 0},
    {"RWplaceZ", 0}, {"FWfricA", 0}, {"FWfricB", 0}, {"RWfricA", 0}, {"RWfricB", 0}, {"SuspensionTravel", 0},
    {"SuspensionStiffness", 0}, {"SuspensionDamping", 0}, {"torqueMultiplyer", 0}, {"slideOverSteer", 0},
    {"slideMaxSteerAngle", 0}, {"changeUpRPM", 0}, {"changeDownRPM", 0}, {"spinResistAngle", 0},
    {"spinResist", 0}, {"rollResistAngle", 0}, {"rollResist", 0}, {"rearGripLossPeriod", 0},
    {"rearGripLoss", 0}, {"handBrakeGripLoss1", 0}, {"handBrakeGripLoss2", 0}, {"slideCoef", 0},
    {"windResistance", 0}, {"FWbrakeFactor", 0}, {"RWbrakeFactor", 0}, {"handBrakeForce", 0},
    {"accelTravelTime", 0}, {"brakeTravelTime", 0}, {"speedGripIncrease", 0}, {"maxRPM", 0},
    {"engineMass", 0}, {"engineFriction", 0}, {"slideSteerAngle", 0}, {"slideSteerVelocity", 0},
    {"weightTransHeight", 0}, {"headlightX", 2.5f}, {"headlightY", 0}, {"headlightZ", 0.8f},
    {"driverX", -1.0f}, {"driverY", 0}, {"driverZ", 1.5f}, {"weaponPosSideMountX", 0},
    {"weaponPosSideMountY", 1.0f}, {"weaponPosSideMountZ", 1.5f}, {"weaponPosFrontMountX", 0},
    {"weaponPosFrontMountY", 0}, {"weaponPosFrontMountZ", 2.0f}, {"weaponPosRearMountX", -2.8f},
    {"weaponPosRearMountY", 0}, {"weaponPosRearMountZ", 0.6f}, {"weaponFireDirFwdX", 1.0f},
    {"weaponFireDirFwdY", 0}, {"weaponFireDirFwdZ", 0}, {"wheelSpinLevel", 0.5f},
    {"maxRearDownForce", kLargest}, {"maxFrontDownForce", kLargest}, {"damagePowerReduction", 0.25f},
};

// 1 / x, infinite for a value the file never gave (a missing travel time
// gives an infinite rate).
// Revolutions per minute to radians per second.
float EngineSpeed(float rpm) { return rpm / 60.0f * 6.2831853f; }

float Reciprocal(float x) { return x != 0 ? 1.0f / x : std::numeric_limits<float>::infinity(); }

void SetWheel(WheelMount& w, float x, float y, float z, float side, const float* v, bool front) {
  float radius = v[front ? kFWradius : kRWradius];
  float width = v[front ? kFWwidth : kRWwidth];
  w.mount[0] = x;
  w.mount[1] = y;
  w.mount[2] = z;
  w.contact[0] = x;
  w.contact[1] = y + side * width;
  w.contact[2] = z - radius;
  w.value24 = 0.1f;
  w.suspensionStiffness = v[kSuspensionStiffness];
  w.suspensionDamping = v[kSuspensionDamping];
  w.suspensionTravel = v[kSuspensionTravel];
  w.zero40 = 0;
  w.frictionA = v[front ? kFWfricA : kRWfricA];
  w.frictionB = v[front ? kFWfricB : kRWfricB];
  w.radius = radius;
  w.width = width;
}

// The body a file without a usable mass and size gets.
constexpr float kFallbackMass = 1000, kFallbackLength = 4, kFallbackWidth = 2, kFallbackHeight = 1;

void MakeBody(RigidBodyShape& shape, float hx, float hy, float hz, float mass) {
  InitBoxShape(shape, hx, hy, hz, mass);
  for (float& inertia : shape.inertia) inertia *= 2;
  shape.angularMomentumLimit = shape.inertia[0] + shape.inertia[1] + shape.inertia[2];
}

// The car's physics divides by the body's mass and inertia and multiplies
// by their inverses: all of them must be positive and finite, which takes a
// positive mass and size that are neither too small nor too large.
bool UsableBody(const RigidBodyShape& shape, const float* v) {
  auto positive = [](float x) { return x > 0 && std::isfinite(x); };
  if (!positive(v[kMass]) || !positive(v[kLength]) || !positive(v[kWidth]) || !positive(v[kHeight])) return false;
  if (!positive(shape.inverseMass) || !positive(shape.angularMomentumLimit)) return false;
  for (int i = 0; i < 3; ++i)
    if (!positive(shape.inertia[i]) || !positive(shape.inverseInertia[i])) return false;
  return true;
}

void SetVec3(float* out, const float* v, int first) {
  for (int i = 0; i < 3; ++i) out[i] = v[first + i];
}

}  // namespace

const char* CarHandlingKeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : nullptr; }

void SetCarGears(CarHandling* handling, float driveRatio, const float* ratios, uint32_t gears) {
  if (gears > static_cast<uint32_t>(kCarGearValues - 1)) gears = kCarGearValues - 1;
  for (uint32_t g = 0; g <= gears; ++g) handling->gearValues[g] = 1.0f / (driveRatio * ratios[g]);
  handling->gearCount = gears;
}

bool ReadCarParameters(RigidBodyShape* shape, CarHandling* handling, const char* path) {
  Stream* stream = FileOpen(path);
  if (!stream) return false;
  float v[kKeyCount];
  for (int i = 0; i < kKeyCount; ++i) v[i] = kKeys[i].defaultValue;

  // A line whose number is 0, or that has none, is passed over: a key keeps
  // its default unless the file gives it a value other than 0. So is a
  // number that is not finite ("nan", "inf"), which the car's physics could
  // not work with.
  char line[kLineBytes];
  while (FileGets(line, kLineBytes, stream)) {
    char key[kLineBytes];
    float value = 0;
    if (std::sscanf(line, "%255s %f", key, &value) != 2 || value == 0 || !std::isfinite(value)) continue;
    for (int i = 0; i < kKeyCount; ++i)
      if (strcasecmp(key, kKeys[i].name) == 0) {
        v[i] = value;
        break;
      }
  }
  FileClose(stream);

  // A solid box; its height is passed whole. Doubling the principal inertia
  // makes the car harder to turn over; the inverse values stay as the box
  // gave them.
  MakeBody(*shape, v[kLength] / 2, v[kWidth] / 2, v[kHeight], v[kMass]);
  if (!UsableBody(*shape, v)) {
    platform::DebugPrintf("%s: mass %g and size %g x %g x %g give no body the car's physics can move; a %g kg box "
                          "%g x %g x %g is used\n",
                          path, v[kMass], v[kLength], v[kWidth], v[kHeight], kFallbackMass, kFallbackLength,
                          kFallbackWidth, kFallbackHeight);
    MakeBody(*shape, kFallbackLength / 2, kFallbackWidth / 2, kFallbackHeight, kFallbackMass);
  }
  shape->maxSpeed = 200;
  shape->linearDamping = 0;

  CarHandling& h = *handling;
  h.wheelCount = 4;
  SetWheel(h.wheels[0], v[kFWplaceX], v[kFWplaceY], v[kFWplaceZ], 1, v, true);
  SetWheel(h.wheels[1], v[kFWplaceX], -v[kFWplaceY], v[kFWplaceZ], -1, v, true);
  SetWheel(h.wheels[2], v[kRWplaceX], v[kRWplaceY], v[kRWplaceZ], 1, v, false);
  SetWheel(h.wheels[3], v[kRWplaceX], -v[kRWplaceY], v[kRWplaceZ], -1, v, false);
  h.inverseEngineMass = v[kEngineMass] != 0 ? 1.0f / v[kEngineMass] : 1.0f;
  h.engineFriction = v[kEngineFriction];
  for (float& t : h.torqueCurve) t *= v[kTorqueMultiplyer];
  h.slideOverSteer = v[kSlideOverSteer];
  h.slideMaxSteerAngle = v[kSlideMaxSteerAngle] * kDegreesToRadians;
  h.acceleratorRate = Reciprocal(v[kAccelTravelTime]);
  h.brakeRate = Reciprocal(v[kBrakeTravelTime]);
  h.changeUpSpeed = EngineSpeed(v[kChangeUpRPM]);
  h.changeDownSpeed = EngineSpeed(v[kChangeDownRPM]);
  h.spinResistThreshold = std::cos(v[kSpinResistAngle] * kDegreesToRadians);
  h.spinResist = v[kSpinResist];
  h.rollResistThreshold = std::cos(v[kRollResistAngle] * kDegreesToRadians);
  h.rollResist = v[kRollResist];
  h.rearGripLossPeriod = v[kRearGripLossPeriod];
  h.rearGripLoss = v[kRearGripLoss];
  h.handBrakeGripLoss1 = v[kHandBrakeGripLoss1];
  h.handBrakeGripLoss2 = v[kHandBrakeGripLoss2];
  h.slideCoef = v[kSlideCoef];
  h.windResistance = v[kWindResistance];
  h.frontBrakeFactor = v[kFWbrakeFactor];
  h.rearBrakeFactor = v[kRWbrakeFactor];
  h.handBrakeForce = v[kHandBrakeForce];
  h.speedGripIncrease = v[kSpeedGripIncrease];
  h.maxEngineSpeed = EngineSpeed(v[kMaxRPM]);
  h.slideSteerThreshold = std::cos(v[kSlideSteerAngle] * kDegreesToRadians);
  h.slideSteerVelocity = v[kSlideSteerVelocity];
  h.weightTransferHeight = v[kWeightTransHeight];
  SetVec3(h.headlight, v, kHeadlightX);
  SetVec3(h.driver, v, kDriverX);
  SetVec3(h.weaponSideMount, v, kWeaponPosSideMountX);
  SetVec3(h.weaponFrontMount, v, kWeaponPosFrontMountX);
  SetVec3(h.weaponRearMount, v, kWeaponPosRearMountX);
  SetVec3(h.weaponFireDirection, v, kWeaponFireDirFwdX);
  h.wheelSpinLevel = v[kWheelSpinLevel];
  h.maxRearDownForce = v[kMaxRearDownForce];
  h.maxFrontDownForce = v[kMaxFrontDownForce];
  h.damagePowerReduction = v[kDamagePowerReduction];
  return true;
}
