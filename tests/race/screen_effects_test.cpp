// The race view's screen flash and camera roll, applied once per drawn frame
// with the viewport's view-projection matrix.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/camera.h"
#include "engine/engine_objects.h"
#include "engine/sprites.h"
#include "engine/viewport.h"
#include "race/scene/display_device.h"
#include "race/screen_effects.h"

namespace {

// Runs the effects with no display opened: SetUp sets the blend capability by hand and points a
// bare viewport at a camera from the engine. Flash, roll and capability are globals that outlive a
// test, so TearDown puts each back.
class ScreenEffectsTest : public testing::Test {
 protected:
  void SetUp() override {
    gDeviceCapBlendAny = 1;
    N3D_CAMERA templ;
    templ.fov = 90.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 100.0f;
    templ.up[2] = 1.0f;
    ASSERT_TRUE(N3D_CreateCamera(&camera_, &templ));
    viewport_.camera = camera_;
    camera_->aspect = 2.0f;
    // Eye and target differ only in x, so the view runs along +x and distances ahead of the camera
    // add to x alone.
    const float eye[3] = {1, 2, 3}, target[3] = {11, 2, 3};
    camera_->SetPosition(eye);
    camera_->LookAt(target);
    N3D_UpdateAllEntities();
  }
  void TearDown() override {
    const float black[4] = {0, 0, 0, 1};
    SetScreenFlash(black);
    // The identity quaternion, w first: a roll that turns nothing.
    const float none[4] = {1, 0, 0, 0};
    RequestCameraRoll(none);
    // Cleared before N3D_ReleaseAll, so the viewport holds no pointer to a released camera.
    viewport_.camera = nullptr;
    N3D_ClearSpriteTable();
    ResetScreenFlash();
    N3D_ReleaseAll();
    gDeviceCapBlendAny = 0;
  }
  N3D_CAMERA* camera_ = nullptr;
  N3D_VIEWPORT viewport_;
};

TEST_F(ScreenEffectsTest, TheFrameTakesTheCamerasViewTimesItsProjection) {
  ApplyCameraEffects(&viewport_);
  Mat4 expected;
  Mat4Mul(expected, camera_->view, camera_->projection);
  // Compared bit for bit, so the same operands must be multiplied in the same order.
  EXPECT_EQ(std::memcmp(&expected, &viewport_.viewProjection, sizeof expected), 0);
  float p[3];
  GetCameraPosition(p);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[2], 3.0f);
}

TEST_F(ScreenEffectsTest, FlashesCombineByChannelAndStayUntilBlack) {
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1}, black[4] = {0, 0, 0, 1};
  SetScreenFlash(red);
  // Both requests come before the frame is applied; red and blue must merge to (1, 0, 1), not
  // replace each other.
  SetScreenFlash(blue);
  ASSERT_NE(gScreenFlashSprite, nullptr);
  ApplyCameraEffects(&viewport_);
  N3D_SPRITE* s = gScreenFlashSprite;
  EXPECT_EQ(s->colour[0], 1.0f);
  EXPECT_EQ(s->colour[1], 0.0f);
  EXPECT_EQ(s->colour[2], 1.0f);
  // Two near distances ahead of the camera, covering the whole view.
  EXPECT_FLOAT_EQ(s->position[0], 3.0f);
  // With near 1 the sprite sits at x = 1 + 2 = 3. At distance 2 a 90 degree view reaches 2 x tan
  // 45 = 2 sideways, and 2 / aspect 2 = 1 upwards: both sizes are half extents.
  EXPECT_FLOAT_EQ(s->width, 2.0f);
  EXPECT_FLOAT_EQ(s->height, 1.0f);
  EXPECT_TRUE(s->flags & kSpriteVisible);
  ApplyCameraEffects(&viewport_);  // no new request: the flash stays as it is
  EXPECT_TRUE(s->flags & kSpriteVisible);
  EXPECT_EQ(s->colour[2], 1.0f);
  SetScreenFlash(black);
  EXPECT_FALSE(s->flags & kSpriteVisible) << "black hides it at once";
}

TEST_F(ScreenEffectsTest, ARollLastsOneFrame) {
  const Mat4 before = camera_->local;
  const float roll[4] = {0.7071068f, 0.7071068f, 0, 0};  // a quarter turn about x
  RequestCameraRoll(roll);
  ApplyCameraEffects(&viewport_);
  EXPECT_NE(std::memcmp(&before, &camera_->local, sizeof before), 0);
  // The roll was written into the camera's own matrix, so it is undone by hand and the view
  // rebuilt before the unrolled product is taken.
  camera_->local = before;
  camera_->BuildViewMatrix();
  Mat4 plain;
  Mat4Mul(plain, camera_->view, camera_->projection);
  ApplyCameraEffects(&viewport_);
  EXPECT_EQ(std::memcmp(&plain, &viewport_.viewProjection, sizeof plain), 0) << "the roll was for one frame";
}

}  // namespace
