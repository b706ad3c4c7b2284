#include "frontend/operator/operator_actions.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/arcade/credit_ledger.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/arcade/score_table.h"
#include "platform/debug_output.h"
#include "gamedata/credit_lock.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"

namespace {

constexpr int32_t kRecordTracks = 12;
constexpr int32_t kRecordPlaces = 5;
constexpr int32_t kPointsPlaces = 10;

// Factory values of the operator settings.
constexpr int32_t kFactoryDifficulty = 5;
constexpr int32_t kFactoryCarAI = 5;
constexpr uint32_t kFactoryMasterVolume = 15;
constexpr uint32_t kFactoryEffectsVolume = 15;
constexpr uint32_t kFactoryMusicVolume = 18;
constexpr uint32_t kFactoryMenuVolume = 15;
constexpr int32_t kFactoryEngineVolume = 15;
constexpr int32_t kFactoryExplosionsVolume = 20;
constexpr int32_t kFactoryShootingsVolume = 18;
constexpr uint32_t kFactoryJoyMax = 61440;
constexpr uint32_t kFactoryJoyMid = 32768;
constexpr uint32_t kFactoryJoyMin = 0;
// The registry holds the dead zone and the sensitivity times 50.
constexpr int32_t kFactoryJoyDeadZone = 5;
constexpr int32_t kFactoryJoySensitivity = 10;
constexpr float kJoyScale = 50.0f;

// A record table value's name: the format with the track and the place.
std::string TableName(const char* format, int32_t a, int32_t b = 0) {
  char name[32];
  std::snprintf(name, sizeof name, format, a, b);
  return name;
}

}  // namespace

int32_t CoinsByCreditShown(int32_t stored) {
  return std::clamp(stored, kMinCoinsByCredit, kMaxCoinsByCredit);
}

void ClearCredits() {
  ChangeCredits([](CreditCounters& c) {
    c.credits = 0;
    return std::string("the operator clears the credits");
  });
}

void SetCoinsByCredit(int32_t coins) {
  // Under the credit lock, where the coin thread reads the price: the coins
  // already counted towards the next credit that the new price makes
  // credits of become credits at once, none dropped.
  ChangeCredits([coins](CreditCounters& c) {
    gCoinsByCredit = coins;
    if (c.coins < coins) return std::string();
    const int32_t made = c.coins / coins;
    c.credits += made;
    c.coins %= coins;
    return "the price is now " + std::to_string(coins) + " coin(s) a credit: the coins counted make " +
           std::to_string(made) + " credit(s)";
  });
}

void StoreMainPageSettings(int32_t coinsIndex, int32_t languageIndex) {
  SetCoinsByCredit(CoinsByCreditShown(coinsIndex + 1));
  RegSetInt("CoinsByCredit", gCoinsByCredit);
  gLanguage = languageIndex;
  RegSetInt("Language", gLanguage);
}

// The factory settings reach the registry in one write: a stop never leaves
// a calibration of two kinds (a factory range around the old centre) or
// half the operator's settings reset.
void RestoreFactoryDefaults() {
  gWorldContest = gNationalContest = gRegionalContest = 0;
  gFreePlay = gMultiPlayer = gDisplayGauges = 0;
  gDifficulty = kFactoryDifficulty;
  gCarAI = kFactoryCarAI;
  gUnits = gRecordDemo = 0;
  SetCoinsByCredit(kMinCoinsByCredit);
  gProtocol = 0;
  gDemoSound = 0;
  gEngineVolume = kFactoryEngineVolume;
  gExplosionsVolume = kFactoryExplosionsVolume;
  gShootingsVolume = kFactoryShootingsVolume;
  gJoyMaxX = gJoyMaxY = kFactoryJoyMax;
  gJoyMidX = gJoyMidY = kFactoryJoyMid;
  gJoyMinX = gJoyMinY = kFactoryJoyMin;
  std::vector<RegSetting> factory;
  for (const char* name : {"WorldContest", "NationalContest", "RegionalContest", "FreePlay",
                           "MultiPlayer", "DisplayGauges", "Units", "RecordDemo", "Protocol", "DemoSound"})
    factory.emplace_back(name, 0);
  factory.insert(factory.end(), {{"Difficulty", kFactoryDifficulty},
                                 {"CarAI", kFactoryCarAI},
                                 {"CoinsByCredit", kMinCoinsByCredit},
                                 {"EngineVolume", gEngineVolume},
                                 {"ExplosionsVolume", gExplosionsVolume},
                                 {"ShootingsVolume", gShootingsVolume},
                                 {"JoyMaxX", int32_t(gJoyMaxX)},
                                 {"JoyMinX", int32_t(gJoyMinX)},
                                 {"JoyMaxY", int32_t(gJoyMaxY)},
                                 {"JoyMinY", int32_t(gJoyMinY)},
                                 {"JoyMidX", int32_t(gJoyMidX)},
                                 {"JoyMidY", int32_t(gJoyMidY)},
                                 {"JoyDeadZone", kFactoryJoyDeadZone},
                                 {"JoySensitivity", kFactoryJoySensitivity}});
  RegSetValues(std::move(factory));

  gGameDb.SetMasterVolume(kFactoryMasterVolume);
  gGameDb.SetEffectsVolume(kFactoryEffectsVolume);
  gGameDb.SetMusicVolume(kFactoryMusicVolume);
  gGameDb.SetMenuVolume(kFactoryMenuVolume);
  gGameDb.SetMusicInGame(true);
  gGameDb.SetJoyDeadZone(float(kFactoryJoyDeadZone) / kJoyScale);
  gGameDb.SetJoySensitivity(float(kFactoryJoySensitivity) / kJoyScale);
}

// Every table is emptied in one write: a stop never leaves some tracks'
// records and not others, or a time under the reset's "Unknown".
void ResetHighScores() {
  std::vector<RegSetting> reset;
  for (int32_t t = 0; t < kRecordTracks; ++t) {
    for (int32_t p = 0; p < kRecordPlaces; ++p) {
      reset.emplace_back(TableName("BLN_%d_%d", t, p), "Unknown");
      reset.emplace_back(TableName("BTN_%d_%d", t, p), "Unknown");
      reset.emplace_back(TableName("BL_%d_%d", t, p), kNoRecordTime);
      reset.emplace_back(TableName("BT_%d_%d", t, p), kNoRecordTime);
      reset.emplace_back(TableName("BLC_%d_%d", t, p), "Platinum");
      reset.emplace_back(TableName("BTC_%d_%d", t, p), "Platinum");
    }
  }
  for (int32_t i = 0; i < kPointsPlaces; ++i) {
    reset.emplace_back(TableName("BPN_%d", i), "Unknown");
    reset.emplace_back(TableName("BPP_%d", i), 0);
  }
  RegSetValues(std::move(reset));
}

// Queued behind the game-over writes asked for before it, which it so
// deletes too; the menu goes on meanwhile.
void ResetCodesDatabase() {
  platform::DebugOutput("operator menu: the codes database is to be emptied\n");
  StartPlayerTableReset();
}
