/*
 * Creates cameras from templates and checks how settings become matrices. Creation replaces
 * unusable values and marks the camera changed; the setters only store values and raise flags.
 * N3D_UpdateAllEntities then rebuilds the matrices and clears the change flags, so the tests call
 * it before they look at a matrix.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include "engine/engine_objects.h"
#include "tests/engine/engine_fixture.h"

namespace {

using CameraTest = EngineTest;

TEST_F(CameraTest, TemplatesAreNormalised) {
  // Zero or negative values fall back to 90 degrees, near 1 and far 65000. For the last case
  // tan(60 / 2) is 0.577 and the ratio is 1000 / 2 = 500.
  const struct {
    float fov, nearClip, farClip;
    float wantFov, wantTan, wantNear, wantFar, wantRatio;
  } cases[] = {
      {0, 0, 0, 90, 1, 1, 65000, 65000},
      {-5, -1, -1, 90, 1, 1, 65000, 65000},
      {60, 2, 1000, 60, 0.57735026f, 2, 1000, 500},
  };
  for (const auto& c : cases) {
    N3D_CAMERA templ;
    templ.fov = c.fov;
    templ.nearClip = c.nearClip;
    templ.farClip = c.farClip;
    templ.up[2] = 1.0f;
    N3D_CAMERA* camera = nullptr;
    ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
    EXPECT_EQ(camera->fov, c.wantFov);
    EXPECT_NEAR(camera->tanHalfFov, c.wantTan, 1e-6f);
    EXPECT_EQ(camera->nearClip, c.wantNear);
    EXPECT_EQ(camera->farClip, c.wantFar);
    EXPECT_EQ(camera->farOverNear, c.wantRatio);
    EXPECT_EQ(camera->up[2], 1.0f);
    EXPECT_EQ(camera->aspect, 1.0f);
    EXPECT_EQ(camera->flags & (kCameraViewChanged | kCameraProjectionChanged | kEntityChanged),
              kCameraViewChanged | kCameraProjectionChanged | kEntityChanged);
    EXPECT_EQ(camera->view[15], 1.0f);
  }
  EXPECT_FALSE(N3D_CreateCamera(nullptr, nullptr));
}

TEST_F(CameraTest, TheViewMatrixPutsDepthAlongTheForwardAxis) {
  N3D_CAMERA templ;
  templ.up[2] = 1.0f;
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  const float at[3] = {10, 0, 0};
  camera->SetPosition(at);
  const float target[3] = {10, 20, 0};  // looking along +Y
  camera->LookAt(target);
  N3D_UpdateAllEntities();
  EXPECT_TRUE(camera->flags & kCameraViewRebuilt);
  EXPECT_FALSE(camera->flags & kCameraViewChanged);
  // A point 5 ahead and 2 up: view (across, up, depth) = (0, 2, 5).
  const float w[4] = {10, 5, 2, 1};
  float v[3];
  for (int c = 0; c < 3; ++c) {
    // The point is a row vector multiplied from the left, so the camera's translation sits in the
    // last row of the view matrix, elements 12 to 14.
    v[c] = 0;
    for (int r = 0; r < 4; ++r) v[c] += w[r] * camera->view[r * 4 + c];
  }
  EXPECT_NEAR(v[0], 0.0f, 1e-5f);
  EXPECT_NEAR(v[1], 2.0f, 1e-5f);
  EXPECT_NEAR(v[2], 5.0f, 1e-5f);
  // The projection of the default camera: 90 degrees, near 1.
  EXPECT_FLOAT_EQ(camera->projection[0], 1.0f);
  EXPECT_FLOAT_EQ(camera->projection[11], 1.0f);
  EXPECT_EQ(camera->projection[15], 0.0f);
  EXPECT_FALSE(camera->flags & kCameraProjectionChanged);
}

TEST_F(CameraTest, SettingAValueItAlreadyHasChangesNothing) {
  N3D_CAMERA templ;
  templ.farClip = 500;
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  N3D_UpdateAllEntities();
  camera->SetFarClip(500);
  // 90 was never set by the test: it is the value creation put in place of the template's own.
  camera->SetFov(90);
  EXPECT_FALSE(camera->flags & (kCameraProjectionChanged | kEntityChanged));
  // A plain write to the field, so it is the SetNearClip call after it that marks the projection
  // as changed.
  camera->aspect = 2.0f;
  camera->SetNearClip(4);
  EXPECT_EQ(camera->farOverNear, 125.0f);
  EXPECT_TRUE(camera->flags & kCameraProjectionChanged);
  N3D_UpdateAllEntities();
  // The entries are scaled by 1 / near: 1 / 4 across, aspect / near = 2 / 4 up, and 1 / 4 for
  // depth.
  EXPECT_FLOAT_EQ(camera->projection[0], 0.25f);
  EXPECT_FLOAT_EQ(camera->projection[5], 0.5f);
  EXPECT_FLOAT_EQ(camera->projection[11], 0.25f);
  // The previous local matrix is kept through an update.
  const float p[3] = {1, 2, 3};
  camera->SetPosition(p);
  // The update before this one left x = 0 in the local matrix; this one moves that to previous and
  // then writes x = 1.
  N3D_UpdateAllEntities();
  EXPECT_EQ(camera->previous[12], 0.0f);
  EXPECT_EQ(camera->local[12], 1.0f);
}

}  // namespace
