// One frame of a player car's handling at 30 frames per second (four
// sub-steps, each with five ground queries): a car driving and weaving on a
// track-sized ground grid of gentle slopes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "gamedata/gamedb.h"
#include "physics/ground_grid.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/car_physics.h"
#include "race/race_clock.h"
#include "tools/ground_writer.h"

namespace {

// A mid-class car: 1200 mass, 2.7 wheelbase, 1.6 track.
void MakeCarRecord(CarRecord& record) {
  InitBoxShape(record.shape, 2.2f, 0.95f, 1.3f, 1200.0f);
  BuildBoxHull(record.shape, -2.2f, 2.2f, -0.95f, 0.95f, 0.0f, 1.3f);
  record.shape.maxSpeed = 200.0f;
  record.shape.linearDamping = 0.0f;
  record.strength = 100;
  CarHandling& h = record.handling;
  h.wheelCount = 4;
  for (int i = 0; i < 4; ++i) {
    WheelMount& w = h.wheels[i];
    // Wheels 0 and 1 are at the front and 2 and 3 at the rear; even ones have positive y. The
    // mount is one radius up, which puts the contact point at height 0.
    const float x = i < 2 ? 1.35f : -1.35f, y = (i % 2 == 0) ? 0.8f : -0.8f, r = 0.36f;
    w.mount[0] = x, w.mount[1] = y, w.mount[2] = r;
    w.contact[0] = x, w.contact[1] = y + (i % 2 == 0 ? 0.25f : -0.25f), w.contact[2] = 0.0f;
    w.value24 = 0.1f;
    w.suspensionStiffness = 32.0f;
    w.suspensionDamping = 3.5f;
    w.suspensionTravel = 0.35f;
    w.frictionA = 1.6f;
    w.frictionB = 1.2f;
    w.radius = r;
    w.width = 0.25f;
  }
  h.inverseEngineMass = 1.0f / 150.0f;
  h.engineFriction = 0.05f;
  for (int i = 0; i < kCarTorqueValues; ++i) {
    const float t = static_cast<float>(i) / 31.0f;
    // A curve with its peak inside the range: 16500 at t = 0, about 26300 near t = 0.55 and 19500
    // at t = 1 (i = 31).
    h.torqueCurve[i] = 30000.0f * (0.55f + 1.2f * t - 1.1f * t * t);
  }
  const float ratios[3] = {-2.9f, 1.8f, 1.2f};
  // A ratio of 1.8 gives 1 / 6.48, about 0.154; the negative first ratio gives a negative value.
  for (int i = 0; i < 3; ++i) h.gearValues[i] = 1.0f / (3.6f * ratios[i]);
  h.gearCount = 2;
  h.angle = 0.56f;
  h.windResistance = 0.35f;
  h.frontBrakeFactor = 0.6f;
  h.rearBrakeFactor = 0.4f;
  // The field is an integer word that holds a float's bits, so a plain assignment of 25 would
  // store a different pattern.
  h.carDataWordB = std::bit_cast<uint32_t>(25.0f);
  h.maxEngineSpeed = 785.0f;
  h.weightTransferHeight = 0.5f;
  // Far above any force the car can produce, so the limit does not come into play.
  h.maxFrontDownForce = h.maxRearDownForce = 1e30f;
  h.damagePowerReduction = 0.25f;
  h.slideCoef = 0.5f;
  h.spinResistThreshold = h.rollResistThreshold = h.slideSteerThreshold = 1.0f;
}

void BM_CarPhysicsStep(benchmark::State& state) {
  platform::DebugOutputSetQuiet(true);
  tools::GroundWriter writer(1000, 1000);
  // 48 by 48 tiles rising 1 in 100 along x. Each tile ends at the value where the next begins, so
  // there are no steps between them.
  for (int x = -480; x < 480; x += 20)
    for (int y = -480; y < 480; y += 20)
      writer.AddSlope(float(x), float(y), float(x + 20), float(y + 20), 0.01f * float(x), 0.01f * float(x + 20));
  // The process number keeps two benchmarks running at once from sharing a file.
  const std::string path = "/tmp/bench_car_physics_" + std::to_string(::getpid());
  writer.WriteFile(path + ".gnd");
  LoadGround(path.c_str());
  std::remove((path + ".gnd").c_str());

  CarRecord& record = gGameDb.cars[0];
  MakeCarRecord(record);
  Car& car = gCars[0];
  car = Car{};
  CarPhysics physics{};
  physics.handling = &record.handling;
  physics.engineSpeed = kCarMinEngineSpeed;
  physics.gear = 1;
  physics.throttle = 1.0f;
  car.physics = &physics;
  car.record = &record;
  car.energy = 300.0f;
  // No race clock runs here, so the frame time is set by hand.
  gFrameTime = 1.0f / 30.0f;

  uint32_t frame = 0;
  for (auto _ : state) {
    // Weave round the middle of the ground; start again near its edge.
    physics.steering = 0.5f * std::sin(0.02f * static_cast<float>(frame++));
    // The steering swings between -0.5 and 0.5, so the wheels turn at most 0.5 * 0.56 = 0.28.
    physics.steeringAngle = physics.steering * record.handling.angle;
    // The frame number was already raised above, so 1 means the first pass, which has to place the
    // car. The limit of 400 leaves 80 to the edge of the ground at 480.
    if (std::fabs(car.body.centre.x) > 400.0f || std::fabs(car.body.centre.y) > 400.0f || frame == 1) {
      InitRigidBody(&car.body, &record.shape);
      RigidBodySetPosition(&car.body, {0.0f, 0.0f, 0.3f});
    }
    CarPhysicsStep(&car, &car.body, gFrameTime);
    // Makes the compiler treat the position as used, so that it cannot drop the work.
    benchmark::DoNotOptimize(car.body.centre);
  }
  // The library may call this function several times to settle its iteration count, so the ground
  // and the shape are given back at the end of each call.
  FreeGround();
  ResetRigidBodyShape(record.shape);
}
BENCHMARK(BM_CarPhysicsStep);

}  // namespace
