// Effects tests that need the device's capabilities: the recording device
// started with the capability group 1 a case gives, remembered as the
// engine's device caps.
#pragma once

#include <sstream>

#include "engine/particles.h"
#include "tests/engine/engine_fixture.h"

class EngineDeviceCapsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    N3D_SetReleaseSteps(nullptr);
    N3D_ReleaseAll();
    N3D_EnableParticles();
  }
  void TearDown() override {
    Stop();
    N3D_ReleaseAll();
    DeviceTest::TearDown();
  }
  void StartWithCaps(uint32_t group1) {
    std::ostringstream config;
    config << "present1 " << group1 << "\n";
    AddLibrary("rec.so", config.str());
    ASSERT_TRUE(N3D_SetDeviceLibraryName("rec.so"));
    N3D_DISPLAYMODE mode = GameMode();
    ASSERT_TRUE(N3D_OpenDevice(&caps_, &mode));
    ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  }
  void Stop() {
    if (N3D_IsDeviceInitialised()) N3D_CloseDevice();
    N3D_ForgetDevice();
  }
  // The engine keeps the record the first open filled.
  N3D_DEVICECAPS caps_;
};
