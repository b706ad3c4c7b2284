// One collision sweep per frame with the pool full: 150 active colliders
// (car boxes and pick-up spheres) driving round a track-sized ground grid,
// each frame their owners' step and then the sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body.h"
#include "platform/debug_output.h"
#include "tools/ground_writer.h"

namespace {

constexpr int kBoxes = 40;
constexpr int kSpheres = kMaxColliders - kBoxes;

void BM_CollisionSweep150Colliders(benchmark::State& state) {
  platform::DebugOutputSetQuiet(true);
  // A 1000 x 1000 ground of gentle slopes in 20 x 20 tiles.
  tools::GroundWriter writer(1000, 1000);
  for (int x = -480; x < 480; x += 20)
    for (int y = -480; y < 480; y += 20)
      writer.AddSlope(float(x), float(y), float(x + 20), float(y + 20), 0.01f * float(x), 0.01f * float(x + 20));
  std::string path = "/tmp/bench_collision_" + std::to_string(::getpid());
  writer.WriteFile(path + ".gnd");
  LoadGround(path.c_str());
  std::remove((path + ".gnd").c_str());

  InitCollisions();
  std::vector<RigidBodyShape> shapes(kMaxColliders);
  std::vector<RigidBody> bodies(kMaxColliders);
  constexpr uint32_t kCars = kColliderPlayerCar | kColliderComputerCar;
  for (int i = 0; i < kMaxColliders; ++i) {
    // On rings round the centre, close enough for neighbours to meet.
    float angle = 6.2831853f * float(i) / kMaxColliders;
    float radius = 100.0f + 15.0f * float(i % 5);
    Vec3 at = {radius * std::cos(angle), radius * std::sin(angle), 3};
    bool box = i < kBoxes;
    if (box)
      InitBoxShape(shapes[i], 2, 1, 0.5f, 10);
    else
      InitSphereShape(shapes[i], 0.5f, 1);
    InitRigidBody(&bodies[i], &shapes[i]);
    RigidBodySetPosition(&bodies[i], at);
    RigidBodySetVelocity(&bodies[i], {-30 * std::sin(angle), 30 * std::cos(angle), 0});
    uint32_t category = box ? kColliderComputerCar : kColliderPickup;
    uint32_t collide = (box ? kCars | kColliderPickup : kCars) | kWorldGround;
    uint32_t response = box ? kCars | kWorldGround : kWorldGround;
    AddCollider(&bodies[i], category, collide, response, box ? 1 : 0, box ? kCars : 0);
  }
  for (auto _ : state) {
    for (auto& body : bodies) {
      RigidBodyAddForce(&body, {0, 0, -20 * body.shape->mass});
      // Steering: a pull towards the ring's centre keeps them circling.
      RigidBodyAddForce(&body, Vec3Scale(Vec3{body.centre.x, body.centre.y, 0}, -0.09f * body.shape->mass));
      RigidBodyIntegrate(&body, kCollisionStep);
    }
    UpdateCollisions();
  }
  state.SetItemsProcessed(state.iterations() * kMaxColliders);
  InitCollisions();
  FreeGround();
  for (auto& s : shapes) ResetRigidBodyShape(s);
}
BENCHMARK(BM_CollisionSweep150Colliders);

}  // namespace
