// Particles and sprites drawn through the engine and the software device:
// each lands where the camera puts it, in its own colour.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/render_state.h"
#include "engine/render_stats.h"
#include "engine/sprites.h"
#include "engine/viewport.h"
#include "tests/engine/device_fixture.h"

namespace {

class EffectsPictureTest : public DeviceTest {
 protected:
  struct Rgb {
    int r, g, b;
  };
  // The frame's pixel a world point is drawn at.
  Rgb Seen(float x, float y, float z) {
    const float p[3] = {x, y, z};
    float sx = 0, sy = 0;
    EXPECT_TRUE(N3D_ProjectPoint(viewport_, p, &sx, &sy, nullptr)) << x << " " << y << " " << z;
    const int column = int(sx), row = height_ - 1 - int(sy);
    const uint8_t* px = &rgb_[(size_t(row) * width_ + column) * 3];
    return {px[0], px[1], px[2]};
  }

  bool ReadFrame(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb_.resize(PNG_IMAGE_SIZE(image));
    width_ = int(image.width);
    height_ = int(image.height);
    const bool ok = png_image_finish_read(&image, nullptr, rgb_.data(), 0, nullptr);
    png_image_free(&image);
    return ok;
  }

  // The software device in the game's mode, a 640 x 480 viewport and a
  // camera at the origin looking along +x with +z up.
  void StartScene() {
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
    mode_ = GameMode();  // the device keeps the record
    ASSERT_TRUE(N3D_StartDeviceMode(&mode_));
    N3D_ClearParticleTables();
    N3D_EnableParticles();

    N3D_VIEWPORTDESC desc;
    desc.width = 640;
    desc.height = 480;
    const float black[4] = {0, 0, 0, 1};
    desc.SetClearColour(black);
    ASSERT_TRUE(N3D_CreateViewport(&viewport_, &desc));
    N3D_CAMERA templ;
    templ.fov = 60.0f;
    templ.nearClip = 1.0f;
    templ.farClip = 500.0f;
    const float up[3] = {0, 0, 1};
    std::memcpy(templ.up, up, sizeof up);
    ASSERT_TRUE(N3D_CreateCamera(&camera_, &templ));
    N3D_SetViewportCamera(viewport_, camera_);
    const float eye[3] = {0, 0, 0}, ahead[3] = {20, 0, 0};
    camera_->SetPosition(eye);
    camera_->LookAt(ahead);
  }

  // One frame of the particles and sprites, read back.
  void DrawFrame() {
    N3D_SetRenderStateBits(kRenderStateDepthTest | kRenderStateDepthWrite, true);
    const uint32_t before = N3D_GetRenderStateBits();
    ASSERT_TRUE(N3D_BeginFrame());
    N3D_UpdateAllEntities();
    Mat4Mul(viewport_->viewProjection, camera_->view, camera_->projection);
    N3D_ClearViewport(viewport_);
    N3D_DrawParticles(viewport_);
    N3D_EndFrame(0);
    EXPECT_EQ(N3D_GetRenderStateBits(), before);  // depth writes and fog as they were
    const std::string path = root_ + "/effects.png";
    gDeviceApi.DumpFrame(path.c_str());
    if (const char* keep = std::getenv("EFFECTS_PNG"))
      std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(ReadFrame(path));
  }

  N3D_DISPLAYMODE mode_{};
  N3D_VIEWPORT* viewport_ = nullptr;
  N3D_CAMERA* camera_ = nullptr;
  std::vector<uint8_t> rgb_;
  int width_ = 0, height_ = 0;
};

TEST_F(EffectsPictureTest, ParticlesAndSpritesDrawThroughTheSoftwareDevice) {
  ASSERT_NO_FATAL_FAILURE(StartScene());
  // A red square of smoke on the right, emitted at once and standing still.
  const uint32_t plain = kEmitterBlendPlain;
  N3D_EMITTER* smoke = N3D_CreateEmitter(0, 4, &plain);
  ASSERT_NE(smoke, nullptr);
  const float smokeAt[3] = {20, -4, 0};
  N3D_SetEmitterPosition(smoke, smokeAt);
  N3D_SetEmitterLifetime(smoke, 5.0f);
  N3D_SetEmitterSize(smoke, 1.5f, 0.0f);
  N3D_SetEmitterColour(smoke, 1.0f, 0.1f, 0.1f);
  N3D_SetEmitterInterval(smoke, 10.0f);
  N3D_SetEmitterPhase(smoke, 10.5f);
  N3D_UpdateEmitters(1.0f / 30);
  ASSERT_EQ(smoke->live, 1);

  // A green glow on the left, and a hidden one in the middle.
  N3D_SPRITE* glow = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpritePositionXYZ(glow, 20, 4, 0);
  N3D_SetSpriteSize(glow, 1.5f, 1.5f);
  N3D_SetSpriteColourRGB(glow, 0.1f, 1.0f, 0.1f);
  N3D_SPRITE* hidden = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpritePositionXYZ(hidden, 20, 0, 0);
  N3D_HideSprite(hidden);

  ASSERT_NO_FATAL_FAILURE(DrawFrame());
  const Rgb red = Seen(20, -4, 0);
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 60);
  const Rgb green = Seen(20, 4, 0);
  EXPECT_GT(green.g, 200);
  EXPECT_LT(green.r, 60);
  for (const Rgb& dark : {Seen(20, 0, 0), Seen(20, -4, 2.5f), Seen(20, 4, -2.5f)}) {
    EXPECT_LT(dark.r + dark.g + dark.b, 30);
  }
  // The smoke's square is 3 across: its corners are in, beyond them is not.
  EXPECT_GT(Seen(20, -4 + 1.3f, 1.3f).r, 200);
  EXPECT_LT(Seen(20, -4 + 1.8f, 0).r, 30);
  N3D_ReleaseAll();
}

TEST_F(EffectsPictureTest, ASpriteOnAOneSidedMaterialIsDrawnWholeFacingTheCamera) {
  ASSERT_NO_FATAL_FAILURE(StartScene());
  N3D_MATERIAL templ = {};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.shadingMode = 3;
  templ.flags = 0x200 | 0x1;  // private and plain, not two-sided
  N3D_MATERIAL* oneSided = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&oneSided, &templ, false));
  N3D_SPRITE* glow = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpriteMaterial(glow, oneSided);
  N3D_SetSpritePositionXYZ(glow, 20, 4, 0);
  N3D_SetSpriteSize(glow, 1.5f, 1.5f);
  N3D_SetSpriteColourRGB(glow, 0.1f, 1.0f, 0.1f);
  ASSERT_NO_FATAL_FAILURE(DrawFrame());
  // Near all four corners: both triangles of the quad.
  for (float y : {4 - 1.2f, 4 + 1.2f})
    for (float z : {-1.2f, 1.2f}) EXPECT_GT(Seen(20, y, z).g, 200) << y << " " << z;
  N3D_ReleaseAll();
}

}  // namespace
