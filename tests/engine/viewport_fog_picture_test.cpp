// A viewport's exponential fog, drawn by the software device: a wall at the
// camera's far plane keeps 8 % of its colour, a wall at the near plane
// nearly all of it.
#include <gtest/gtest.h>
#include <filesystem>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/render_state.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"

namespace {

class ViewportFogPictureTest : public DeviceTest {};

// A transformed vertex at depth z, placed at (sx, sy) of the view (-1..1).
N3D_CACHEVERTEX At(float sx, float sy, float z) {
  N3D_CACHEVERTEX v = {};
  v.x = sx * z;
  v.y = sy * z;
  v.z = z;
  v.r = v.g = v.b = 1.0f;
  return v;
}

TEST_F(ViewportFogPictureTest, FarWallKeepsEightPercentOfItsColour) {
  std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                             libraries_ + "/Spindle Software.so");
  ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));

  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_CAMERA templ;
  templ.nearClip = 0.5f;
  templ.farClip = 20.0f;  // far / near = 40: the far plane is at depth 40
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  ASSERT_TRUE(N3D_SetViewportCamera(viewport, camera));
  const float blue[3] = {0.0f, 0.0f, 1.0f};
  N3D_SetViewportExpFog(viewport, blue);
  N3D_SetRenderStateBits(kRenderStateFog, true);

  N3D_MATERIAL templMaterial = {};
  templMaterial.diffuse[0] = 1.0f;
  templMaterial.shadingMode = 3;
  N3D_MATERIAL* red = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&red, &templMaterial, true));

  ASSERT_TRUE(N3D_BeginFrame());
  N3D_ClearViewport(viewport);
  gDeviceApi.SetCurrentMaterial(red);
  gDeviceApi.SetCurrentTexture(nullptr);
  // Left: a wall just past the near plane; right: one at the far plane.
  const N3D_CACHEVERTEX walls[8] = {At(0.95f, -0.9f, 1.0f),  At(0.05f, -0.9f, 1.0f),
                                    At(0.05f, 0.9f, 1.0f),   At(0.95f, 0.9f, 1.0f),
                                    At(-0.05f, -0.9f, 39.9f), At(-0.95f, -0.9f, 39.9f),
                                    At(-0.95f, 0.9f, 39.9f),  At(-0.05f, 0.9f, 39.9f)};
  const N3D_TRIANGLE triangles[4] = {
      {{0, 1, 2}, {0, 0, 0}}, {{0, 2, 3}, {0, 0, 0}}, {{4, 5, 6}, {0, 0, 0}}, {{4, 6, 7}, {0, 0, 0}}};
  gDeviceApi.RenderTrisetTL(triangles, 4, walls, 8, 0);
  const std::string frame = root_ + "/fog.png";
  N3D_EndFrame(0);
  gDeviceApi.DumpFrame(frame.c_str());

  FramePng image;
  ASSERT_TRUE(ReadFramePng(frame, &image));
  // x = 640 (1 - x'/z') / 2: the near wall lies left of the centre.
  const uint8_t* nearWall = image.At(160, 240);
  const uint8_t* farWall = image.At(480, 240);
  // Depth 1 of 40: exp(-2.5257 / 40) = 94 % red.
  EXPECT_NEAR(nearWall[0], 240, 9);
  EXPECT_NEAR(nearWall[2], 15, 9);
  // Depth 39.9: 8 % red, 92 % fog.
  EXPECT_NEAR(farWall[0], 20, 9);
  EXPECT_NEAR(farWall[2], 235, 9);
  N3D_ReleaseAll();
}

}  // namespace
