#include "frontend/operator/operator_actions.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "frontend/arcade/registry_store.h"
#include "frontend/arcade/score_table.h"
#include "gamedata/credit_lock.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"

namespace {

constexpr int32_t kRecordTracks = 12;
constexpr int32_t kRecordPlaces = 5;
constexpr int32_t kPointsPlaces = 10;
constexpr float kNoRecordTime = 36000.0f;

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

void SetTableText(const char* format, int32_t a, int32_t b, const char* text) {
  char name[32];
  std::snprintf(name, sizeof name, format, a, b);
  RegSetString(name, text);
}

void SetTableTime(const char* format, int32_t a, int32_t b) {
  char name[32];
  std::snprintf(name, sizeof name, format, a, b);
  RegSetFloat(name, kNoRecordTime);
}

}  // namespace

int32_t CoinsByCreditShown(int32_t stored) {
  return std::clamp(stored, kMinCoinsByCredit, kMaxCoinsByCredit);
}

void ClearCredits() {
  std::lock_guard<std::mutex> hold(CreditLock());
  gCredits = 0;
  RegSetInt("Credits", 0);
}

void StoreMainPageSettings(int32_t coinsIndex, int32_t languageIndex) {
  {
    std::lock_guard<std::mutex> hold(CreditLock());  // the coin thread reads the price
    gCoinsByCredit = CoinsByCreditShown(coinsIndex + 1);
  }
  RegSetInt("CoinsByCredit", gCoinsByCredit);
  gLanguage = languageIndex;
  RegSetInt("Language", gLanguage);
}

void RestoreFactoryDefaults() {
  for (const char* name : {"WorldContest", "NationalContest", "RegionalContest", "FreePlay",
                           "MultiPlayer", "DisplayGauges"})
    RegSetInt(name, 0);
  RegSetInt("Difficulty", kFactoryDifficulty);
  RegSetInt("CarAI", kFactoryCarAI);
  RegSetInt("Units", 0);
  RegSetInt("RecordDemo", 0);
  RegSetInt("CoinsByCredit", kMinCoinsByCredit);
  RegSetInt("Protocol", 0);

  gWorldContest = gNationalContest = gRegionalContest = 0;
  gFreePlay = gMultiPlayer = gDisplayGauges = 0;
  gDifficulty = kFactoryDifficulty;
  gCarAI = kFactoryCarAI;
  gUnits = gRecordDemo = 0;
  {
    std::lock_guard<std::mutex> hold(CreditLock());
    gCoinsByCredit = kMinCoinsByCredit;
  }
  gProtocol = 0;

  gGameDb.SetMasterVolume(kFactoryMasterVolume);
  gGameDb.SetEffectsVolume(kFactoryEffectsVolume);
  gGameDb.SetMusicVolume(kFactoryMusicVolume);
  gGameDb.SetMenuVolume(kFactoryMenuVolume);
  gGameDb.SetMusicInGame(true);

  gDemoSound = 0;
  RegSetInt("DemoSound", 0);

  gEngineVolume = kFactoryEngineVolume;
  gExplosionsVolume = kFactoryExplosionsVolume;
  gShootingsVolume = kFactoryShootingsVolume;
  RegSetInt("EngineVolume", gEngineVolume);
  RegSetInt("ExplosionsVolume", gExplosionsVolume);
  RegSetInt("ShootingsVolume", gShootingsVolume);

  gJoyMaxX = gJoyMaxY = kFactoryJoyMax;
  gJoyMidX = gJoyMidY = kFactoryJoyMid;
  gJoyMinX = gJoyMinY = kFactoryJoyMin;
  RegSetInt("JoyMaxX", int32_t(gJoyMaxX));
  RegSetInt("JoyMinX", int32_t(gJoyMinX));
  RegSetInt("JoyMaxY", int32_t(gJoyMaxY));
  RegSetInt("JoyMinY", int32_t(gJoyMinY));
  RegSetInt("JoyMidX", int32_t(gJoyMidX));
  RegSetInt("JoyMidY", int32_t(gJoyMidY));

  gGameDb.SetJoyDeadZone(float(kFactoryJoyDeadZone) / kJoyScale);
  gGameDb.SetJoySensitivity(float(kFactoryJoySensitivity) / kJoyScale);
  RegSetInt("JoyDeadZone", kFactoryJoyDeadZone);
  RegSetInt("JoySensitivity", kFactoryJoySensitivity);
}

void ResetHighScores() {
  for (int32_t t = 0; t < kRecordTracks; ++t) {
    for (int32_t p = 0; p < kRecordPlaces; ++p) {
      SetTableText("BLN_%d_%d", t, p, "Unknown");
      SetTableText("BTN_%d_%d", t, p, "Unknown");
      SetTableTime("BL_%d_%d", t, p);
      SetTableTime("BT_%d_%d", t, p);
      SetTableText("BLC_%d_%d", t, p, "Platinum");
      SetTableText("BTC_%d_%d", t, p, "Platinum");
    }
  }
  for (int32_t i = 0; i < kPointsPlaces; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "BPN_%d", i);
    RegSetString(name, "Unknown");
    std::snprintf(name, sizeof name, "BPP_%d", i);
    RegSetInt(name, 0);
  }
}

void ResetCodesDatabase() {
  // A game-over write still under way would add its row after the delete.
  WaitPlayerScoreWrite();
  OdbcQuery query(kPlayersDataSource, kDeletePlayersSql);
}
