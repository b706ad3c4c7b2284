// The services the game installs for the layers below it reach the cabinet
// and the settings: the wheel's dead zone comes from the game database, and
// the player car's LED call sends the HUD's values to the display.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_main.h"
#include "app/input_hookup.h"
#include "frontend/arcade/led_display.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_services.h"
#include "net/net_game.h"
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
  platform::SerialSetDevice("COM1", "none");
}

// In a linked race the end of this cabinet's race shows the HUD again and
// marks the race over for the HUD, which then draws nothing, until the next
// race starts.
TEST(GameServices, ALinkedRaceOverShowsTheHudAndMarksTheRaceOverUntilTheNextRace) {
  InstallGameServices();
  const uint8_t network = gRaceSelection.networkGame;
  gRaceSelection.networkGame = 1;
  HudSetVisible(false);
  gPlayerRaceEnded = 0;
  ASSERT_NE(GetHudServices().networkRaceOver, nullptr);
  EXPECT_FALSE(GetHudServices().networkRaceOver());
  EndRaceForPlayer();
  EXPECT_TRUE(HudIsVisible());
  EXPECT_TRUE(GetHudServices().networkRaceOver());
  gNetGame.OnRaceStart();
  EXPECT_FALSE(GetHudServices().networkRaceOver());
  gRaceSelection.networkGame = network;
  gPlayerRaceEnded = 0;
}

}  // namespace
