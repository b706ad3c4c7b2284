// A car's handling record: the values of its handling file "qzcar.txt" with
// their unit conversions, and the values derived from its car data file.
// It is the 616-byte handling block of the car record in the game database;
// the car physics reads it from there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "physics/rigid_body_shape.h"

// One wheel (0, 1 the front pair; 2, 3 the rear pair).
struct WheelMount {
  float mount[3] = {};    // mount point relative to the body
  float contact[3] = {};  // mount point moved out by the width and down by the radius
  float value24 = 0;
  float suspensionStiffness = 0;
  float suspensionDamping = 0;
  float suspensionTravel = 0;
  float zero40 = 0;
  float frictionA = 0;
  float frictionB = 0;
  float radius = 0;
  float width = 0;
};

constexpr int kCarTorqueValues = 32;
constexpr int kCarGearValues = 7;

struct CarHandling {
  uint32_t wheelCount = 0;
  WheelMount wheels[4];
  float inverseEngineMass = 0;
  float engineFriction = 0;
  float torqueCurve[kCarTorqueValues] = {};
  float gearValue0 = 0;                  // always 0
  float gearValues[kCarGearValues] = {};  // 1 / (drive ratio x gear ratio), per gear
  uint32_t gearCount = 0;
  float angle = 0;  // radians
  float slideOverSteer = 0;
  float slideMaxSteerAngle = 0;
  float reciprocal = 0;
  float acceleratorRate = 0;
  float brakeRate = 0;
  float changeUpSpeed = 0;
  float changeDownSpeed = 0;
  float spinResistThreshold = 0;
  float spinResist = 0;
  float rollResistThreshold = 0;
  float rollResist = 0;
  float rearGripLossPeriod = 0;
  float rearGripLoss = 0;
  float handBrakeGripLoss1 = 0;
  float handBrakeGripLoss2 = 0;
  float slideCoef = 0;
  float windResistance = 0;
  float frontBrakeFactor = 0;
  float rearBrakeFactor = 0;
  uint32_t carDataWordA = 0;  // car data word 57
  uint32_t carDataWordB = 0;  // car data word 47
  float handBrakeForce = 0;
  float speedGripIncrease = 0;
  float maxEngineSpeed = 0;
  float slideSteerThreshold = 0;
  float slideSteerVelocity = 0;
  float weightTransferHeight = 0;
  float headlight[3] = {};
  float driver[3] = {};
  float weaponSideMount[3] = {};
  float weaponFrontMount[3] = {};
  float weaponRearMount[3] = {};
  float weaponFireDirection[3] = {};
  float wheelSpinLevel = 0;
  float maxRearDownForce = 0;
  float maxFrontDownForce = 0;
  float damagePowerReduction = 0;
};

constexpr size_t kCarHandlingBytes = 616;

// The gear values of a car's data file ratios, as the game database derives
// them: value g = 1 / (drive ratio x ratio g) for g = 0 .. gears, so gear g
// (1 .. gears) drives through value g and a car of n gears has n + 1 values;
// the gear count := gears, at most kCarGearValues - 1.
void SetCarGears(CarHandling* handling, float driveRatio, const float* ratios, uint32_t gears);

// The keys of the handling file, in the reader's order: key 0 ..
// kCarHandlingKeyCount - 1 ("mass" first); null for any other number.
constexpr int kCarHandlingKeyCount = 70;
const char* CarHandlingKeyName(int key);

// Reads a car's handling file into its shape and handling record. False when
// the file cannot be opened (neither record is touched). The handling record
// is not cleared: the car data values the caller put there are kept.
bool ReadCarParameters(RigidBodyShape* shape, CarHandling* handling, const char* path);
