// The game's display device over a copy of the recording device library in
// a game folder of its own, with a texture folder the data builder's images
// are written into.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/scene_layer.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "tests/engine/device_fixture.h"
#include "tools/image_writer.h"

// Gives each test a registry store and texture folder under root_, an emptied game database, fixed
// display settings and an installed scene layer. Open registers the library with the given
// configuration, selects it and starts the display, so a test can call it again for another
// device. TearDown closes the display before it withdraws the scene services and lets the base
// class finish.
class GameDisplayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    std::filesystem::create_directories(root_ + "/data/textures");
    gGameDb.Reset();
    gRaceSelection.textureSwitch = 1;
    gRaceSelection.displaySetting[0] = 2;
    gRaceSelection.displaySetting[1] = 60;
    InstallSceneLayer();
  }
  void TearDown() override {
    CloseDisplay();
    SetSceneLayerServices(SceneLayerServices{});
    gGameDb.Reset();
    DeviceTest::TearDown();
  }
  bool Open(const std::string& config) {
    AddLibrary("Recording.so", config);
    N3D_SetDeviceLibraryName("Recording.so");
    return OpenDisplay();
  }
  void Texture(const std::string& name, uint32_t width = 8) {
    tools::Image image(width, 8, {200, 10, 10, 255});
    ASSERT_TRUE(tools::WriteImageFile(root_ + "/data/textures/" + name, name.ends_with(".tga")
                                                                           ? tools::TgaWrite(image, 24, false)
                                                                           : tools::BmpWrite24(image)));
    // Path look-ups are cached, so without this flush an image added after an earlier look-up
    // could stay unseen.
    platform::PathsFlushCache();
  }
};
