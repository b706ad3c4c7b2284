// The handling of a player car: once per frame the car update calls
// CarPhysicsStep, which turns the drawn wheels and runs two or four equal
// sub-steps of 1/120 s at the game's frame rates. Each sub-step finds the
// ground under every wheel, turns suspension compression into wheel loads,
// limits each tyre's force by a two-level friction model, drives the engine
// speed from the torque curve and the road, brakes, adds gravity, wind, roll,
// spin and slide-steer resistance, and integrates the body. Geometry comes
// from the car's handling record, ground heights from the ground grid.
// Window thread only.
#pragma once

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector.h"
#include "physics/rigid_body.h"

struct Car;
struct CarHandling;
struct N3D_EMITTER;

// One wheel: 0 and 1 the front pair, 2 and 3 the rear pair.
struct CarWheel {
  SpringState spring;   // suspension: position, velocity, force
  Quat drawn;           // wheel-local orientation given to the wheel Mob
  uint8_t contact;      // 1 while the wheel carries load
  float skid;           // 0, 0.5 or 1.0
  Vec3 axle;            // world
  float spin;           // radians, kept in [-pi, pi]
  uint32_t groundCache;
  N3D_EMITTER* skidStrip;  // owned by the car
  N3D_EMITTER* dust;
};

// The state of one car's handling, allocated zeroed from the car's process.
struct CarPhysics {
  CarWheel wheels[4];
  int32_t gear;       // -1 reverse, 0 neutral, 1..gear count
  float engineSpeed;  // rad/s, 100..maximum after every sub-step
  float gearValue;    // the handling's per-gear value of the gear, 0 in neutral
  const CarHandling* handling;
  // Written by the car update before each step.
  float steering;  // -1..1
  float throttle;  // 0..1
  float brake;     // 0..1
  uint32_t handBrake;
  float steeringAngle;
  uint32_t bodyCache;   // ground cache of the body origin
  uint8_t transmission;  // nonzero: automatic
  N3D_EMITTER* scrapeEmitter;  // owned by the car
  float longitudinalForce;     // forward . the body's force at the end of the last sub-step
  int32_t wheelsOnGround;
  // Kept by the car update while all four wheels are down.
  Vec3 lastGroundedCentre;
  Quat lastGroundedOrientation;
};

// Below this frame time a frame has two sub-steps, else four.
constexpr float kCarSubStepSwitch = 0.022222223f;
constexpr float kCarMinEngineSpeed = 100.0f;

// The per-gear value of a gear: 0 in neutral, the reverse value for -1.
float CarGearValue(const CarHandling& handling, int32_t gear);

// One frame of handling for the car over its rigid body; dt is the frame
// period. The car update has written steering, pedals, gear, steering angle
// and transmission; the step leaves gear, engine speed, wheels on ground,
// skid values and the drawn wheel orientations.
void CarPhysicsStep(Car* car, RigidBody* body, float dt);
// One sub-step of duration h.
void CarPhysicsSubStep(Car* car, RigidBody* body, float h);
