// Shared pieces of the physics suites: a fresh collider pool and ground for
// each test, box and sphere bodies, and a folder for written files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "physics/collider.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body.h"
#include "platform/debug_output.h"
#include "tests/temp_folder.h"
#include "tools/ground_writer.h"

// A body with its own shape, owned together.
struct SimBody {
  RigidBodyShape shape{};
  RigidBody body{};

  ~SimBody() { ResetRigidBodyShape(shape); }

  static std::unique_ptr<SimBody> Box(float hx, float hy, float hz, float mass, const Vec3& at) {
    auto b = std::make_unique<SimBody>();
    InitBoxShape(b->shape, hx, hy, hz, mass);
    InitRigidBody(&b->body, &b->shape);
    RigidBodySetPosition(&b->body, at);
    return b;
  }
  static std::unique_ptr<SimBody> Sphere(float r, float mass, const Vec3& at) {
    auto b = std::make_unique<SimBody>();
    InitSphereShape(b->shape, r, mass);
    InitRigidBody(&b->body, &b->shape);
    RigidBodySetPosition(&b->body, at);
    return b;
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    InitCollisions();
    FreeGround();
    gGroundCurvedPatches = 1;
  }
  void TearDown() override {
    InitCollisions();
    FreeGround();
    platform::DebugOutputSetQuiet(false);
  }

  // Writes the ground and loads it; the track path without ".gnd".
  bool LoadWritten(const tools::GroundWriter& writer, const std::string& name = "track") {
    std::string path = folder_.path() + "/" + name;
    if (!writer.WriteFile(path + ".gnd")) return false;
    return LoadGround(path.c_str());
  }
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  TempFolder folder_;
};

inline void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}
