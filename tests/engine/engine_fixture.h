// Engine tests start and end with no engine objects and no device bound,
// and keep the debugger output quiet.
#pragma once

#include <gtest/gtest.h>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "platform/debug_output.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    N3D_ForgetDevice();
    N3D_SetReleaseSteps(nullptr);
    N3D_ReleaseAll();
  }
  void TearDown() override {
    N3D_ReleaseAll();
    N3D_SetReleaseSteps(nullptr);
    platform::DebugOutputSetQuiet(false);
  }
};

#include "tests/engine/device_fixture.h"

// Engine objects made through the recording device "rec.so", started in the
// game's display mode; its calls are read with Calls and CountCalls.
class EngineDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    N3D_ReleaseAll();
    AddLibrary("rec.so");
    ASSERT_TRUE(N3D_SetDeviceLibraryName("rec.so"));
    N3D_DISPLAYMODE mode = GameMode();
    ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  }
};
