// The operator's actions on the stored settings and tables: factory
// defaults, the record-table reset and the price shown for a stored count.
#include "frontend/operator/operator_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "../temp_folder.h"
#include "frontend/arcade/registry_store.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"
#include "platform/debug_output.h"
#include "platform/registry.h"

namespace {

// Each test gets a new fixture, and so a registry store in a folder of its own. The quiet switch
// outlives the fixture, which is why TearDown turns it back.
class OperatorActions : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    // A failed ASSERT here makes gtest skip the test body, so no test writes settings without an
    // open store.
    ASSERT_TRUE(platform::RegistryOpenStore(home_.path()));
  }
  void TearDown() override { platform::DebugOutputSetQuiet(false); }
  TempFolder home_;
};

// Seeds the registry and the running variables apart from each other, resets once, then checks
// both sides.
TEST_F(OperatorActions, FactoryDefaultsResetTheSettingsAndKeepCountersNamesAndTables) {
  struct Setting {
    const char* name;
    int32_t before, factory;
  };
  // In each row the value before differs from the factory one, so a setting the reset missed can't
  // pass by chance.
  const Setting settings[] = {
      {"WorldContest", 1, 0},      {"NationalContest", 1, 0}, {"RegionalContest", 1, 0},
      {"FreePlay", 1, 0},          {"MultiPlayer", 1, 0},     {"DisplayGauges", 1, 0},
      {"Difficulty", 9, 5},        {"CarAI", 2, 5},           {"Units", 1, 0},
      {"RecordDemo", 1, 0},        {"CoinsByCredit", 4, 1},   {"Protocol", 1, 0},
      {"DemoSound", 1, 0},         {"EngineVolume", 3, 15},   {"ExplosionsVolume", 4, 20},
      {"ShootingsVolume", 5, 18},  {"JoyMaxX", 50000, 61440}, {"JoyMinX", 100, 0},
      {"JoyMaxY", 50000, 61440},   {"JoyMinY", 100, 0},       {"JoyMidX", 30000, 32768},
      {"JoyMidY", 30000, 32768},   {"JoyDeadZone", 1, 5},     {"JoySensitivity", 1, 10},
  };
  const Setting kept[] = {{"Language", 3, 3}, {"Credits", 7, 7}, {"Coins", 1, 1},
                          {"DefaultNumber", 2, 2}, {"NbPayedPlays", 40, 40}};
  for (const Setting& s : settings) RegSetInt(s.name, s.before);
  for (const Setting& s : kept) RegSetInt(s.name, s.before);
  RegSetString("LocalName", "Joe's Arcade");
  RegSetFloat("BL_4_0", 61.5f);
  // Running values are set away from the factory ones as well; gLanguage is the one here that must
  // survive the reset.
  gFreePlay = gMultiPlayer = gDisplayGauges = 1;
  gDifficulty = 9;
  gCoinsByCredit = 4;
  gLanguage = 3;
  gDemoSound = 1;
  gJoyMaxX = 1;
  gGameDb.SetMusicInGame(false);
  gGameDb.SetMasterVolume(2);

  // Read after the seeding, which writes too, so the difference counts only the writes of the
  // reset.
  const uint32_t sequence = RegWriteSequence();
  RestoreFactoryDefaults();
  // In one write: a stop never leaves half the settings, or a calibration
  // of factory ends around the old centre.
  EXPECT_EQ(RegWriteSequence() - sequence, 1u);

  // The fallback -99 is no expected value, so an entry missing from the store fails instead of
  // passing as 0.
  for (const Setting& s : settings) EXPECT_EQ(RegGetInt(s.name, -99), s.factory) << s.name;
  for (const Setting& s : kept) EXPECT_EQ(RegGetInt(s.name, -99), s.before) << s.name;
  EXPECT_STREQ(RegGetString("LocalName", ""), "Joe's Arcade");
  EXPECT_EQ(RegGetFloat("BL_4_0", 0.0f), 61.5f);
  // The running game sees the same at once.
  EXPECT_EQ(gFreePlay + gMultiPlayer + gDisplayGauges + gDemoSound, 0);
  EXPECT_EQ(gDifficulty, 5);
  EXPECT_EQ(gCoinsByCredit, 1);
  EXPECT_EQ(gLanguage, 3);
  EXPECT_EQ(gJoyMaxX, 61440u);
  EXPECT_EQ(gGameDb.GetMasterVolume(), 15u);
  EXPECT_EQ(gGameDb.GetMusicVolume(), 18u);
  EXPECT_TRUE(gGameDb.IsMusicInGame());
  // The stored steps 5 and 10 come out as 0.1 and 0.2, a fiftieth for each step.
  EXPECT_FLOAT_EQ(gGameDb.GetJoyDeadZone(), 0.1f);
  EXPECT_FLOAT_EQ(gGameDb.settings.joySensitivity, 0.2f);
}

// Seeds one entry of each kind at scattered indices, from 0_0 to 11_4, so a reset that covered
// only the first track or place would fail.
TEST_F(OperatorActions, HighScoreResetEmptiesEveryTrackAndThePointsTable) {
  RegSetFloat("BL_0_0", 50.0f);
  RegSetFloat("BT_11_4", 70.0f);
  RegSetString("BLN_6_2", "Ann");
  RegSetString("BTC_3_1", "Titanium");
  RegSetString("BPN_9", "Bob");
  RegSetInt("BPP_0", 1234);
  const uint32_t sequence = RegWriteSequence();
  ResetHighScores();
  EXPECT_EQ(RegWriteSequence() - sequence, 1u) << "every table in one write";
  // 36000 s is the first time FormatRaceTime shows as dashes, so an emptied record reads as no
  // time. The fallback 0 differs from it, which proves the value was really stored.
  EXPECT_EQ(RegGetFloat("BL_0_0", 0.0f), 36000.0f);
  EXPECT_EQ(RegGetFloat("BT_11_4", 0.0f), 36000.0f);
  EXPECT_STREQ(RegGetString("BLN_6_2", ""), "Unknown");
  EXPECT_STREQ(RegGetString("BTC_3_1", ""), "Platinum");
  EXPECT_STREQ(RegGetString("BPN_9", ""), "Unknown");
  EXPECT_EQ(RegGetInt("BPP_0", -1), 0);
}

// The count is held to 1 through 5: 0 and the lowest int32_t give 1, 6 and 99 give 5. That lowest
// value is written as a subtraction because 2147483648 doesn't fit an int.
TEST(CoinsByCredit, AStoredCountOutsideTheLabelsShowsTheNearestEnd) {
  struct Case {
    int32_t stored, shown;
  };
  // 0 and -1 would otherwise become the selector's step codes -1 and -2.
  const Case cases[] = {{1, 1}, {5, 5}, {0, 1}, {-1, 1}, {-2147483647 - 1, 1}, {6, 5}, {99, 5}};
  for (const Case& c : cases) EXPECT_EQ(CoinsByCreditShown(c.stored), c.shown) << c.stored;
}

}  // namespace
