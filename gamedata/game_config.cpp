#include "gamedata/game_config.h"

#include <mutex>

#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"

namespace {

GameSwitchesPass gSwitchesPass = nullptr;
ConfigRegistry gConfigRegistry = {nullptr};

int32_t ConfigGetInt(const char* name, int32_t defaultValue) {
  return gConfigRegistry.getInt ? gConfigRegistry.getInt(name, defaultValue) : defaultValue;
}

}  // namespace

void SetGameSwitchesPass(GameSwitchesPass pass) { gSwitchesPass = pass; }
void SetConfigRegistry(const ConfigRegistry& registry) { gConfigRegistry = registry; }

// The least start-up needs until the whole configuration is read: the coin
// and credit counters and the operator's sound levels from the registry, a
// quit asked for before this load forgotten, then the command line's second
// pass.
void LoadGameConfig() {
  {
    std::lock_guard<std::mutex> hold(CreditLock());
    gRaceSelection.credits = ConfigGetInt("Credits", 0);
    gRaceSelection.coinsPerCredit = ConfigGetInt("CoinsByCredit", 1);
    gRaceSelection.coins = ConfigGetInt("Coins", 0);
  }
  gRaceSelection.freePlay = ConfigGetInt("FreePlay", 0) == 1;
  gRaceSelection.engineVolume = ConfigGetInt("EngineVolume", 15);
  gRaceSelection.explosionsVolume = ConfigGetInt("ExplosionsVolume", 20);
  gRaceSelection.shootingsVolume = ConfigGetInt("ShootingsVolume", 18);
  gQuitGame = 0;
  gQuitPending = 0;
  if (gSwitchesPass) gSwitchesPass();
}
