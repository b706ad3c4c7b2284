// Front-end drawing on the software device: a game folder of its own with
// the game's fonts and the UI's cursor pictures from the built demo data,
// the Spindle Software library opened as the game opens its display, and a
// frame read back as pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/scene/display_device.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "tools/image_writer.h"

// The overlay viewport and camera as the race scene makes them, made the
// UI's: 640 x 480, fully lit, the camera looking down the UI plane.
inline void MakeOverlayView(N3D_VIEWPORT** viewport, N3D_CAMERA** camera) {
  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  desc.ambient[0] = desc.ambient[1] = desc.ambient[2] = 1.0f;
  ASSERT_TRUE(N3D_CreateViewport(viewport, &desc));
  N3D_CAMERA templ;
  templ.up[1] = 1.0f;
  templ.fov = 90.0f;
  templ.nearClip = 1.0f;
  templ.farClip = 600.0f;
  ASSERT_TRUE(N3D_CreateCamera(camera, &templ));
  N3D_SetViewportCamera(*viewport, *camera);
  UiSetViewport(*viewport);
  UiSetCamera(*camera);
}

class UiDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    gGameDb.Reset();
    gRaceSelection.textureSwitch = 1;
    const std::string built = std::string(TYROVAST_GAME_DIR) + "/Data";
    std::filesystem::create_directories(root_ + "/Data/textures/UserInterface");
    std::filesystem::copy(built + "/Fonts", root_ + "/Data/Fonts", std::filesystem::copy_options::recursive);
    std::filesystem::copy(built + "/textures/UserInterface/Cursors", root_ + "/Data/textures/UserInterface/Cursors",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    N3D_SetDeviceLibraryName("Spindle Software");
    platform::PathsFlushCache();
  }
  void TearDown() override {
    UiDestroyPageWidgets();  // widgets a case made without a page
    UiFreeResources();
    view_ = TestView{};
    N3D_ReleaseAll();
    CloseDisplay();
    gSoftwareDevice = 0;
    gDeviceHasAlphaTextures = 0;
    gGameDb.Reset();
    DeviceTest::TearDown();
  }
  // A texture file under Data/textures.
  void WriteTexture(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = root_ + "/Data/textures/" + relative;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(tools::WriteImageFile(path.string(), bytes));
    platform::PathsFlushCache();
  }
  // Starts a frame cleared to black for drawing on the UI plane.
  void BeginFrame() {
    if (!view_.viewport) {
      const float black[4] = {0, 0, 0, 1};
      const float eye[3] = {0, 0, 0}, target[3] = {1, 0, 0};
      view_ = MakeTestView(black, nullptr, eye, target);
    }
    ASSERT_NE(view_.viewport, nullptr);
    ASSERT_TRUE(N3D_BeginFrame());
    N3D_ClearViewport(view_.viewport);
  }
  // Ends the frame and reads it back.
  FramePng EndFrame() {
    N3D_EndFrame(0);
    const std::string path = root_ + "/frame.png";
    gDeviceApi.DumpFrame(path.c_str());
    FramePng frame;
    EXPECT_TRUE(ReadFramePng(path, &frame));
    return frame;
  }

  TestView view_;
};
