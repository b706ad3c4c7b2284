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
