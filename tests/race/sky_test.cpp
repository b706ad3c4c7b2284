// The track's sky: the sky list read from the track's sky folder, the
// models made sky nodes, the cloud layer made see-through, and the demo
// data's dome drawn around the camera on the software device.
#include "race/sky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/scene/display_device.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "tools/sky_generator.h"

namespace {

constexpr const char* kFolder = "data/models/tracks/TheMoon/Iridium/sky/";

class SkyTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    gGameDb.Reset();
    gGameDb.ResetDisplaySettings();  // the sky option on
    gGameDb.GetRaceSetup()->currentTrack = 7;
    std::strcpy(gGameDb.tracks[7].displayName, "TheMoon");
    gRaceSelection.circuit = 3;
    gRaceSelection.length = 1;
    gRaceSelection.textureSwitch = 1;
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    N3D_SetDeviceLibraryName("Spindle Software");
    std::string problem;
    ASSERT_TRUE(tools::WriteSky(root_ + "/" + kFolder, 3, 300.0f, false, &problem)) << problem;
    platform::PathsFlushCache();
  }
  void TearDown() override {
    ResetSky();
    N3D_ReleaseAll();
    CloseDisplay();
    gGameDb.Reset();
    DeviceTest::TearDown();
  }
  void WriteList(const std::string& text) {
    ASSERT_TRUE(tools::WriteImageFile(root_ + "/" + kFolder + "sky.lst", text));
    platform::PathsFlushCache();
  }
};

TEST_F(SkyTest, TheListNamesTheModelsOfTheTracksSkyFolder) {
  ASSERT_TRUE(OpenDisplay());
  EXPECT_STREQ(SkyFolder(), "data\\models\\tracks\\TheMoon\\Iridium\\sky\\");
  // Comments and empty lines are skipped, a missing model is left out, a
  // name may carry its ending.
  tools::Mesh clouds = tools::SkyDome(200.0f);
  clouds.groups[0].texture = "clouds.tga";
  ASSERT_TRUE(tools::WriteImageFile(root_ + "/" + kFolder + "layer.qz3", tools::MeshWrite(clouds)));
  ASSERT_TRUE(tools::WriteImageFile(root_ + "/" + kFolder + "clouds.tga.bmp", tools::BmpWrite24(tools::Image(2, 2))));
  WriteList("# skies\r\n\r\ndome\r\nmissing\nlayer.qz3\n");
  LoadSky();
  ASSERT_EQ(gSkyCount, 2);
  for (int i = 0; i < gSkyCount; ++i) {
    N3D_MESHNODE* node = gSkyNodes[i];
    EXPECT_STREQ(node->name, "sky");
    EXPECT_EQ(node->flags & 0x150000u, 0x150000u) << "lit once, walked, never far-clipped";
    EXPECT_TRUE(node->flags & kEntitySubmit);
    EXPECT_EQ(node->overrideOn, 0x4000u) << "the software device";
    EXPECT_EQ(node->overrideOff, 0x1003u);
  }
  N3D_COMPONENT* dome = gSkyNodes[0]->component;
  N3D_COMPONENT* layer = gSkyNodes[1]->component;
  EXPECT_FALSE(dome->flags & kComponentTranslucent);
  ASSERT_NE(layer->textures[0], nullptr);
  EXPECT_TRUE(layer->flags & kComponentTranslucent) << "the cloud layer is see-through";
  EXPECT_EQ(layer->materials[0]->flags & 0x11u, 0x11u);
  EXPECT_EQ(dome->triangleSet->vertices[0].nx, 1.0f);

  // Without the sky option, or without a list, there is no sky.
  gGameDb.settings.detail.drawSky = 0;
  LoadSky();
  EXPECT_EQ(gSkyCount, 0);
  gGameDb.settings.detail.drawSky = 1;
  std::filesystem::remove(root_ + "/" + kFolder + "sky.lst");
  platform::PathsFlushCache();
  LoadSky();
  EXPECT_EQ(gSkyCount, 0);
}

TEST_F(SkyTest, TheDomeSurroundsTheCamera) {
  ASSERT_TRUE(OpenDisplay());
  LoadSky();
  ASSERT_EQ(gSkyCount, 1);
  const float green[4] = {0, 1, 0, 1};
  const float eye[3] = {0, 0, 10}, target[3] = {100, 0, 60};
  // The far distance is nearer than the dome: the sky is never far-clipped.
  TestView view = MakeTestView(green, nullptr, eye, target, 100.0f);
  N3D_VIEWPORT* viewport = view.viewport;
  N3D_CAMERA* camera = view.camera;
  ASSERT_NE(viewport, nullptr);
  ASSERT_TRUE(N3D_BeginFrame());
  N3D_UpdateAllEntities();
  Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
  N3D_ClearViewport(viewport);
  DrawSky();
  N3D_EndFrame(0);
  const std::string path = root_ + "/sky.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  // The moon's dark sky with its stars: no pixel of the view keeps the
  // green clear colour.
  for (int y = 0; y < frame.height; y += 20)
    for (int x = 0; x < frame.width; x += 20) {
      const uint8_t* p = frame.At(x, y);
      EXPECT_FALSE(p[1] > p[0] + 100 && p[1] > p[2] + 100) << x << "," << y;
    }
}

}  // namespace
