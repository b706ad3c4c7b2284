#include "gamedata/game_config.h"

#include "gamedata/race_selection.h"

namespace {
GameSwitchesPass gSwitchesPass = nullptr;
}

void SetGameSwitchesPass(GameSwitchesPass pass) { gSwitchesPass = pass; }

// The least start-up needs until the whole configuration is read: a quit
// asked for before this load is forgotten, then the command line's second
// pass.
void LoadGameConfig() {
  gQuitGame = 0;
  gQuitPending = 0;
  if (gSwitchesPass) gSwitchesPass();
}
