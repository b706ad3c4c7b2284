// The services the game installs for the layers below it reach the cabinet
// and the settings: the wheel's dead zone comes from the game database, and
// the player car's LED call sends the HUD's values to the display.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_main.h"
#include "app/input_hookup.h"
#include "frontend/arcade/led_display.h"
#include "gamedata/gamedb.h"
#include "input/input_services.h"
#include "platform/serial.h"
#include "race/car.h"
#include "race/hud.h"
#include "tests/pty_pair.h"

namespace {

TEST(GameServices, TheJoystickPollTakesTheDatabaseDeadZone) {
  InstallInputServices();
  ASSERT_NE(GetInputServices().joyDeadZone, nullptr);
  const float before = gGameDb.GetJoyDeadZone();
  for (float zone : {0.1f, 0.25f, 0.0f}) {
    gGameDb.SetJoyDeadZone(zone);
    EXPECT_EQ(GetInputServices().joyDeadZone(), zone);
  }
  gGameDb.SetJoyDeadZone(before);
  SetInputServices({});
}

TEST(GameServices, ThePlayerCarSendsTheHudValuesAsTheLedRaceFrame) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialSetDevice("COM1", pty.Slave());
  LedOpen();
  pty.ReadAvailable();
  InstallGameServices();
  ASSERT_NE(GetCarServices().ledShowValue, nullptr);
  const HudLedValues before = gHudLed;
  gHudLed = HudLedValues{87.0f, 120, 0.75f, 0.25f, 13};
  gLedCounter = 0;
  GetCarServices().ledShowValue();
  EXPECT_EQ(pty.ReadAvailable(),
            (std::vector<uint8_t>{0xfd, 0x0a, 0x12, 0x11, 120, 150, 50, 13, 11, 0xfe}));
  gHudLed = before;
  LedClose();
  platform::SerialSetDevice("COM1", "");
}

}  // namespace
