// No network game: the machine is never connected.
#include "net/net_game.h"

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"

NetGame gNetGame;

namespace {
int32_t gLocalSlot = 0;
}  // namespace

bool NetGame::GetPlayerInput(int32_t slot, NetInputFrame* frame) { return true; }
void NetGame::OnRaceFinished() {}
void NetGame::ResetForRace() {}
bool NetGame::CloseMutex() { return true; }

bool NetPoll(bool pumpOnly) { return true; }
void NetFrameEnd() {}
void NetCaptureLocalInput(const NetInputFrame& frame) {}
void NetRaceEnd() {}
int32_t NetLeave(int32_t reason) { return 1; }
void NetResetSlots() {
  gGameDb.ResetAllPlayerSlots();
  gGameDb.ActivateLocalPlayer();
  gGameDb.CopyLocalProfileToPlayer(0);
  gLocalSlot = 0;
  gRaceSelection.SetNetworkGame(false);
}

int32_t NetGetLocalSlot() { return gLocalSlot; }
bool NetIsLocalSlot(int32_t slot) { return slot == gLocalSlot; }
