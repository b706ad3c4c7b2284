#include "tools/car_generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tools::GeneratedMesh;
using tools::Vec3f;

// The share of triangles whose face normal points away from the centre of
// the mesh's vertices: 1 for a closed convex-ish surface wound outwards.
float OutwardShare(const GeneratedMesh& mesh) {
  Vec3f centre{};
  for (const auto& v : mesh.vertices) {
    centre.x += v.position.x / mesh.vertices.size();
    centre.y += v.position.y / mesh.vertices.size();
    centre.z += v.position.z / mesh.vertices.size();
  }
  int outward = 0;
  for (const auto& t : mesh.triangles) {
    Vec3f a = mesh.vertices[t[0]].position, b = mesh.vertices[t[1]].position, c = mesh.vertices[t[2]].position;
    Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3f n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    Vec3f m{(a.x + b.x + c.x) / 3 - centre.x, (a.y + b.y + c.y) / 3 - centre.y, (a.z + b.z + c.z) / 3 - centre.z};
    outward += n.x * m.x + n.y * m.y + n.z * m.z > 0;
  }
  return static_cast<float>(outward) / mesh.triangles.size();
}

TEST(CarGenerator, EveryCarHasItsLevelsWoundOutwardsAndItsFiles) {
  for (int number = 0; number < tools::kCarCount; ++number) {
    SCOPED_TRACE(number);
    tools::CarDesign car = tools::GenerateCar(number);
    EXPECT_EQ(car.style, number == 12 ? "Secret" : std::string(number % 4 == 0   ? "Killer"
                                                               : number % 4 == 1 ? "Steady"
                                                               : number % 4 == 2 ? "Fast"
                                                                                 : "Rounder"));
    size_t previous = SIZE_MAX;
    for (const auto& level : car.body) {
      ASSERT_EQ(level.size(), 1u);
      EXPECT_LT(level[0].triangles.size(), previous) << "each level is coarser";
      previous = level[0].triangles.size();
      // The body's profile dips at the nose and tail, so a few faces there
      // face the centre of the vertices while still facing outwards.
      EXPECT_GT(OutwardShare(level[0]), 0.9f);
      for (const auto& t : level[0].triangles)
        for (uint16_t i : t) ASSERT_LT(i, level[0].vertices.size());
    }
    for (const auto& level : car.wheel) EXPECT_GT(OutwardShare(level[0]), 0.97f);
    EXPECT_EQ(OutwardShare(car.collision), 1.0f);
    EXPECT_EQ(car.lodDistances.size(), 8u);
    EXPECT_EQ(car.carData.size(), 61u);
    // The body stands on its wheels: it clears the ground and fits the box.
    for (const auto& v : car.body[0][0].vertices) {
      EXPECT_GT(v.position.z, 0.2f);
      EXPECT_LE(std::fabs(v.position.x), car.length * 0.5f + 1e-3f);
      EXPECT_LE(std::fabs(v.position.y), car.width * 0.5f + 1e-3f);
      EXPECT_LE(v.position.z, car.height + 1e-3f);
    }
  }
}

}  // namespace

namespace {

float Handling(const tools::CarDesign& car, const std::string& name) {
  for (const auto& [key, value] : car.handling)
    if (key == name) return value;
  ADD_FAILURE() << car.number << " has no " << name;
  return 0.0f;
}

// The bonnet view's eye (the driver position): outside the body, which is
// drawn from outside only, above it where it stands; looking ahead, the
// bonnet fills the lower part of the view, inside the race camera's field
// of view (90 degrees across a 4:3 screen) by 5 degrees.
TEST(CarGenerator, TheBonnetViewsEyeStandsOverTheBodyAndSeesTheBonnet) {
  for (int number = 0; number < tools::kCarCount; ++number) {
    SCOPED_TRACE(number);
    const tools::CarDesign car = tools::GenerateCar(number);
    const Vec3f eye{Handling(car, "driverX"), Handling(car, "driverY"), Handling(car, "driverZ")};
    const float lowest = std::atan(std::tan(45.0f * 3.14159265f / 180.0f) * 0.75f) - 5.0f * 3.14159265f / 180.0f;
    int bonnet = 0;
    for (const auto& v : car.body[0][0].vertices) {
      const float ahead = v.position.x - eye.x;
      if (std::fabs(ahead) < 0.5f) {
        ASSERT_GT(eye.z, v.position.z) << "the eye is inside the body";
      }
      if (ahead > 0.5f && std::atan2(eye.z - v.position.z, ahead) < lowest) ++bonnet;
    }
    EXPECT_GT(bonnet, 10) << "no bonnet ahead of the eye";
  }
}

}  // namespace
