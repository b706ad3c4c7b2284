// A clean input layer over scripted devices and keys, with a temporary
// registry, for the input suites.
#pragma once

#include <gtest/gtest.h>

#include "input/input_devices.h"
#include "input/input_services.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "platform/debug_output.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/registry.h"
#include "tests/temp_folder.h"

// Gives each test the same starting state, because the scripted devices, keys, services,
// calibration and key flags are shared by the whole program. A derived fixture calls this SetUp
// first and only then adds its own wheel or services, since the clearing here would wipe them.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(folder_.path()));
    platform::InputScriptClear();
    platform::JoystickSetSource(platform::JoystickSource::kScripted);
    platform::JoystickScriptClear();
    platform::KeyResetAll();
    SetInputServices(InputServices{});
    gJoystickCalibration = JoystickCalibration{};
    gOperatorMenuKeys = 0;
    gViewKeyBlocked = 0;
    InputEnableForceFeedback(false);
  }
  void TearDown() override {
    InputShutdown();
    platform::JoystickScriptClear();
    platform::DebugOutputSetQuiet(false);
  }

  static InputDevice Device(int device) {
    InputDevice record{};
    EXPECT_EQ(InputGetDevice(device, &record), 1);
    return record;
  }
  // Polls exactly once, so pressed and released in the record describe this poll alone.
  static InputDevice PollDevice(int device) {
    InputPoll();
    return Device(device);
  }

  TempFolder folder_;
};
