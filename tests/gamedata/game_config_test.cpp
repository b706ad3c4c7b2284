#include "gamedata/game_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/race_selection.h"

namespace {

int32_t SavedCounters(const char* name, int32_t defaultValue) {
  if (std::strcmp(name, "Credits") == 0) return 3;
  if (std::strcmp(name, "Coins") == 0) return 1;
  if (std::strcmp(name, "CoinsByCredit") == 0) return 2;
  return defaultValue;
}

// A restart must find the coins and credits the cabinet had counted.
TEST(GameConfig, CountersComeBackFromTheRegistry) {
  gQuitGame = 1;
  gQuitPending = 1;
  SetConfigRegistry(ConfigRegistry{SavedCounters});
  LoadGameConfig();
  EXPECT_EQ(gCredits, 3);
  EXPECT_EQ(gCoins, 1);
  EXPECT_EQ(gCoinsByCredit, 2);
  EXPECT_EQ(gEngineVolume, 15);
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gQuitPending, 0);
  SetConfigRegistry(ConfigRegistry{nullptr});
  LoadGameConfig();
  EXPECT_EQ(gCredits, 0);
  EXPECT_EQ(gCoinsByCredit, 1);
}

}  // namespace
