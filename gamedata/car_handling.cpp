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

// Each key's default and the range the car's physics takes its number in.
struct Range {
  float low, high;
};
struct KeyInfo {
  const char* name;
  float defaultValue;
  Range range;
};

constexpr float kLargest = std::numeric_limits<float>::max();

// The ranges, in the file's units (world units, kilograms, degrees,
// revolutions per minute, seconds): a car within its reach of 50 units (as
// its collision mesh), wheels and springs of a car's size, factors and
// forces that keep the physics' products finite.
constexpr Range kMassRange{1, 100000}, kSizeRange{0.1f, 50}, kWheelRange{0.01f, 10};
constexpr Range kPlaceRange{-50, 50}, kDirectionRange{-10, 10}, kTravelRange{0, 10};
constexpr Range kFactorRange{0, 1000}, kSignedRange{-1000, 1000}, kSpringRange{0, 100000};
constexpr Range kAngleRange{-360, 360}, kRpmRange{0, 100000}, kEngineMassRange{0.001f, 100000};
constexpr Range kTravelTimeRange{0.001f, 1000}, kPeriodRange{0, 1000}, kDownForceRange{0, kLargest};
constexpr Range kShareRange{0, 1};

constexpr KeyInfo kKeys[kKeyCount] = {
    {"mass", 0, kMassRange},
    {"length", 0, kSizeRange},
    {"width", 0, kSizeRange},
    {"height", 0, kSizeRange},
    {"FWradius", 0, kWheelRange},
    {"FWwidth", 0, kWheelRange},
    {"RWradius", 0, kWheelRange},
    {"RWwidth", 0, kWheelRange},
    {"FWplaceX", 0, kPlaceRange},
    {"FWplaceY", 0, kPlaceRange},
    {"FWplaceZ", 0, kPlaceRange},
    {"RWplaceX", 0, kPlaceRange},
    {"RWplaceY", 0, kPlaceRange},
    {"RWplaceZ", 0, kPlaceRange},
    {"FWfricA", 0, kFactorRange},
    {"FWfricB", 0, kFactorRange},
    {"RWfricA", 0, kFactorRange},
    {"RWfricB", 0, kFactorRange},
    {"SuspensionTravel", 0, kTravelRange},
    {"SuspensionStiffness", 0, kSpringRange},
    {"SuspensionDamping", 0, kSpringRange},
    {"torqueMultiplyer", 0, kFactorRange},
    {"slideOverSteer", 0, kSignedRange},
    {"slideMaxSteerAngle", 0, kAngleRange},
    {"changeUpRPM", 0, kRpmRange},
    {"changeDownRPM", 0, kRpmRange},
    {"spinResistAngle", 0, kAngleRange},
    {"spinResist", 0, kFactorRange},
    {"rollResistAngle", 0, kAngleRange},
    {"rollResist", 0, kFactorRange},
    {"rearGripLossPeriod", 0, kPeriodRange},
    {"rearGripLoss", 0, kFactorRange},
    {"handBrakeGripLoss1", 0, kFactorRange},
    {"handBrakeGripLoss2", 0, kFactorRange},
    {"slideCoef", 0, kFactorRange},
    {"windResistance", 0, kFactorRange},
    {"FWbrakeFactor", 0, kFactorRange},
    {"RWbrakeFactor", 0, kFactorRange},
    {"handBrakeForce", 0, kSpringRange},
    {"accelTravelTime", 0, kTravelTimeRange},
    {"brakeTravelTime", 0, kTravelTimeRange},
    {"speedGripIncrease", 0, kFactorRange},
    {"maxRPM", 0, kRpmRange},
    {"engineMass", 0, kEngineMassRange},
    {"engineFriction", 0, kFactorRange},
    {"slideSteerAngle", 0, kAngleRange},
    {"slideSteerVelocity", 0, kSignedRange},
    {"weightTransHeight", 0, kPlaceRange},
    {"headlightX", 2.5f, kPlaceRange},
    {"headlightY", 0, kPlaceRange},
    {"headlightZ", 0.8f, kPlaceRange},
    {"driverX", -1.0f, kPlaceRange},
    {"driverY", 0, kPlaceRange},
    {"driverZ", 1.5f, kPlaceRange},
    {"weaponPosSideMountX", 0, kPlaceRange},
    {"weaponPosSideMountY", 1.0f, kPlaceRange},
    {"weaponPosSideMountZ", 1.5f, kPlaceRange},
    {"weaponPosFrontMountX", 0, kPlaceRange},
    {"weaponPosFrontMountY", 0, kPlaceRange},
    {"weaponPosFrontMountZ", 2.0f, kPlaceRange},
    {"weaponPosRearMountX", -2.8f, kPlaceRange},
    {"weaponPosRearMountY", 0, kPlaceRange},
    {"weaponPosRearMountZ", 0.6f, kPlaceRange},
    {"weaponFireDirFwdX", 1.0f, kDirectionRange},
    {"weaponFireDirFwdY", 0, kDirectionRange},
    {"weaponFireDirFwdZ", 0, kDirectionRange},
    {"wheelSpinLevel", 0.5f, kFactorRange},
    {"maxRearDownForce", kLargest, kDownForceRange},
    {"maxFrontDownForce", kLargest, kDownForceRange},
    {"damagePowerReduction", 0.25f, kShareRange},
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
  // number that is not finite ("nan", "inf") or lies outside the key's
  // range, which the car's physics could not work with.
  char line[kLineBytes];
  bool logged = false;
  while (FileGets(line, kLineBytes, stream)) {
    char key[kLineBytes];
    float value = 0;
    if (std::sscanf(line, "%255s %f", key, &value) != 2 || value == 0) continue;
    for (int i = 0; i < kKeyCount; ++i) {
      if (strcasecmp(key, kKeys[i].name) != 0) continue;
      if (value >= kKeys[i].range.low && value <= kKeys[i].range.high) {
        v[i] = value;
      } else if (!logged) {
        platform::DebugPrintf("%s: %s %g is not a number the car's physics takes (%g to %g); the key keeps %g\n",
                              path, kKeys[i].name, value, kKeys[i].range.low, kKeys[i].range.high, v[i]);
        logged = true;
      }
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
