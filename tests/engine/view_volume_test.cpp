/*
 * Checks the six planes built for a camera and the sphere, box and point tests that cull against
 * such planes. Normals are of unit length and point out of the volume, and a plane holds the
 * points where n·p = d, so a point is inside while n·p <= d for each plane. The frustum tests
 * share one volume with side slopes of 1, which keeps the expected numbers easy to work out by
 * hand. The last test takes its planes from a real camera and therefore needs the engine fixture.
 */
#include "engine/view_volume.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/camera.h"
#include "tests/engine/engine_fixture.h"

namespace {

// A camera at the origin looking along +X (side +Y, up +Z), near 1, far
// 100, 90 degrees across (tan 1), aspect 1.
struct Frustum {
  N3D_PLANE planes[kFrustumPlaneCount];
  Frustum() {
    const float position[3] = {0, 0, 0}, forward[3] = {1, 0, 0}, up[3] = {0, 0, 1},
                side[3] = {0, 1, 0};
    N3D_BuildFrustumPlanes(planes, position, forward, up, side, 1.0f, 100.0f, 1.0f, 1.0f);
  }
};

TEST(ViewVolumeTest, PlanesOfACameraLookingAlongX) {
  Frustum f;
  const float h = std::sqrt(0.5f);
  // The order is near, far, the two sides, then top and bottom. The near plane reads -x <= -1,
  // that is x >= 1; the fourth reads h * (y - x) <= 0, that is y <= x.
  const N3D_PLANE expected[] = {{-1, 0, 0, -1}, {1, 0, 0, 100}, {-h, -h, 0, 0},
                                {-h, h, 0, 0},  {-h, 0, h, 0},  {-h, 0, -h, 0}};
  for (int i = 0; i < kFrustumPlaneCount; ++i) {
    EXPECT_NEAR(f.planes[i].nx, expected[i].nx, 1e-6) << i;
    EXPECT_NEAR(f.planes[i].ny, expected[i].ny, 1e-6) << i;
    EXPECT_NEAR(f.planes[i].nz, expected[i].nz, 1e-6) << i;
    EXPECT_NEAR(f.planes[i].d, expected[i].d, 1e-5) << i;
  }
}

TEST(ViewVolumeTest, SphereCulling) {
  Frustum f;
  // Also converts an offset along Y into a distance from a side plane: a centre 0.5 / h past y = x
  // is only 0.5 away from it, less than a radius of 1.
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    float centre[3], radius;
    bool in, allInside;
    // Measured from the near plane to the centre, without taking off the radius: 50 - 1 = 49. A
    // culled sphere reports FLT_MAX.
    float nearDistance;
  } cases[] = {
      {"ahead", {50, 0, 0}, 1, true, true, 49},
      {"across the near plane", {1, 0, 0}, 0.5f, true, false, 0},
      {"beside the view, clear of it", {50, 60, 0}, 1, false, false, FLT_MAX},
      // The centre lies outside the side plane by less than the radius.
      {"touching a side from outside", {50, 50 + 0.5f / h, 0}, 1, true, false, 49},
      {"behind the camera", {-5, 0, 0}, 1, false, false, FLT_MAX},
      {"beyond the far plane", {102, 0, 0}, 1, false, false, FLT_MAX},
      {"across the far plane", {101, 0, 0}, 2, true, false, 100},
      {"above", {10, 0, 30}, 5, false, false, FLT_MAX},
  };
  for (const Case& c : cases) {
    float nearDistance = -1;
    bool allInside = true;
    EXPECT_EQ(N3D_SphereInFrustum(c.centre, c.radius, f.planes, &nearDistance, &allInside), c.in)
        << c.what;
    EXPECT_EQ(allInside, c.allInside) << c.what;
    EXPECT_NEAR(nearDistance, c.nearDistance, 1e-4) << c.what;
  }
  // Both outputs may be left out.
  const float centre[3] = {50, 0, 0};
  EXPECT_TRUE(N3D_SphereInFrustum(centre, 1, f.planes, nullptr, nullptr));
}

TEST(ViewVolumeTest, BoxCulling) {
  Frustum f;
  struct Case {
    const char* what;
    float box[6];  // maximum then minimum corner
    // A box can be in without being all inside: in the last case the corner (11, 9.5) satisfies y
    // <= x, while (9.5, 11) does not.
    bool in, allInside;
  } cases[] = {
      {"ahead", {60, 1, 1, 50, -1, -1}, true, true},
      {"across the near plane", {2, 1, 1, -2, -1, -1}, true, false},
      {"wholly beside", {50, 80, 1, 40, 60, -1}, false, false},
      {"wholly behind", {-1, 1, 1, -3, -1, -1}, false, false},
      {"around the whole view", {200, 200, 200, -200, -200, -200}, true, false},
      {"one corner in", {11, 11, 1, 9.5f, 9.5f, -1}, true, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the function has to write it, for a culled
    // box too.
    bool allInside = !c.allInside;
    EXPECT_EQ(N3D_BoxInFrustum(c.box, f.planes, &allInside), c.in) << c.what;
    EXPECT_EQ(allInside, c.allInside) << c.what;
  }
}

TEST(ViewVolumeTest, PointInsidePlanesCountsTheBoundaryAsInside) {
  // The cube |x|, |y|, |z| <= 1.
  const N3D_PLANE cube[] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                            {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
  const N3D_PLANESET set = {6, cube};
  const float centre[3] = {0, 0, 0}, face[3] = {1, 0, 0}, outside[3] = {0, 0, -1.01f};
  EXPECT_TRUE(N3D_PointInsidePlanes(centre, set));
  // Here n·p and d are both 1, and equality counts as inside.
  EXPECT_TRUE(N3D_PointInsidePlanes(face, set));
  EXPECT_FALSE(N3D_PointInsidePlanes(outside, set));
  // With no planes nothing can reject the point, so even the one outside the cube passes.
  EXPECT_TRUE(N3D_PointInsidePlanes(outside, N3D_PLANESET{0, nullptr}));
}

class CameraPlanesTest : public EngineTest {};

TEST_F(CameraPlanesTest, ACameraTakesItsPlanesFromItsPositionAndAxes) {
  N3D_CAMERA templ;
  templ.fov = 90.0f;
  templ.nearClip = 1.0f;
  templ.farClip = 100.0f;
  templ.up[2] = 1.0f;
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  const float position[3] = {10, 0, 0}, target[3] = {10, 50, 0};
  camera->SetPosition(position);
  camera->LookAt(target);
  N3D_PLANE planes[kFrustumPlaneCount];
  // The planes are read straight after LookAt, with no entity update in between.
  ASSERT_TRUE(camera->GetFrustumPlanes(planes));
  const float ahead[3] = {10, 30, 0}, behind[3] = {10, -30, 0}, aside[3] = {60, 30, 0};
  EXPECT_TRUE(N3D_SphereInFrustum(ahead, 1, planes, nullptr, nullptr));
  EXPECT_FALSE(N3D_SphereInFrustum(behind, 1, planes, nullptr, nullptr));
  EXPECT_FALSE(N3D_SphereInFrustum(aside, 1, planes, nullptr, nullptr));
  // The near plane lies 1 in front of the camera.
  EXPECT_NEAR(planes[0].ny, -1.0f, 1e-6);
  // The view runs along +Y from y = 0, so the near plane is y = 1 and d = -1 * 1. The camera's x
  // of 10 drops out because the normal has no x part.
  EXPECT_NEAR(planes[0].d, -1.0f, 1e-5);
}

}  // namespace
