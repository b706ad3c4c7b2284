// A texture loaded from a file reaches the software device and draws with
// the file's colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/render_stats.h"
#include "engine/texture.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tools/image_writer.h"

namespace {

class SoftwareUploadTest : public DeviceTest {};

TEST_F(SoftwareUploadTest, ATextureFileDrawsWithItsColoursThroughTheSoftwareDevice) {
  // The device library is copied into the fixture's library directory before it is selected, and
  // it is then selected by file name without the .so ending.
  std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                             libraries_ + "/Spindle Software.so");
  std::filesystem::create_directories(root_ + "/data");
  tools::Image picture(8, 8, {200, 40, 10, 255});
  ASSERT_TRUE(tools::WriteImageFile(root_ + "/data/rust.bmp", tools::BmpWrite24(picture)));
  ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));

  N3D_TEXTURE* texture = nullptr;
  // The engine is given a relative path with a backslash, while the picture was written under
  // root_ with a forward slash, so this load also depends on the path being translated.
  ASSERT_TRUE(N3D_LoadTexture(&texture, "data\\rust.bmp", 0, 0));
  N3D_MATERIAL templ = {};
  for (float& c : templ.diffuse) c = 1.0f;
  templ.shadingMode = 9;
  N3D_MATERIAL* material = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, true));
  ASSERT_TRUE(N3D_PreloadTextures());
  EXPECT_GE(N3D_GetRenderStats()->textureInits, 1u);

  ASSERT_TRUE(N3D_BeginFrame());
  gDeviceApi.SetCurrentMaterial(material);
  gDeviceApi.SetCurrentTexture(texture);
  gDeviceApi.RenderRect(0, 0, 640, 480, 0, 0, 256, 256);
  const std::string frame = root_ + "/frame.png";
  N3D_EndFrame(0);
  gDeviceApi.DumpFrame(frame.c_str());  // the frame shown

  FramePng image;
  ASSERT_TRUE(ReadFramePng(frame, &image));
  // The picture is a single colour, so one pixel from the middle is enough and no exact texel has
  // to be hit.
  const uint8_t* centre = image.At(image.width / 2, image.height / 2);
  // 16-bit colour: within a step of five bits.
  EXPECT_NEAR(centre[0], 200, 8);
  EXPECT_NEAR(centre[1], 40, 8);
  // Cut to five bits, 10 becomes 1 * 8 = 8, and the next step up is 16; both lie within the
  // tolerance of 8.
  EXPECT_NEAR(centre[2], 10, 8);
  N3D_ReleaseAll();
}

}  // namespace
