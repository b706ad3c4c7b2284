#include "frontend/game/start_race.h"

#include <cstdio>
#include <cstring>

#include "frontend/arcade/registry_store.h"
#include "frontend/attract/credit_start.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_process.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/process.h"
#include "net/net_game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"


namespace {

constexpr uint32_t kJoinWaitMs = 10000;
constexpr int32_t kJoinWaitProcessType = -1;

struct JoinWait {
  JoinAnswer (*poll)() = nullptr;
  void (*closeSession)() = nullptr;
  UiPage* lobby = nullptr;
  uint32_t startTick = 0;
};
JoinWait gJoinWait;

// The cabinet's wheel is joystick 0; the keyboard poll reads only the
// cabinet's buttons, so a profile left on the keyboard could not steer.
void DriveWithTheWheel() {
  if (gGameDb.GetLocalControlCode() != static_cast<uint32_t>(kControlKeyboard)) return;
  InputDevice joystick{};
  if (!InputGetDevice(0, &joystick) || !(joystick.flags & kInputPresent)) return;
  gGameDb.SetLocalControlCode(kControlJoystick0);
  platform::DebugOutput("StartRace: the local player drives with joystick 0\n");
}

uint32_t JoinWaitStep(Process* p) {
  const JoinAnswer answer = gJoinWait.poll ? gJoinWait.poll() : JoinAnswer::kRefused;
  if (answer == JoinAnswer::kAccepted) {
    UiGotoPage(gJoinWait.lobby);
    ProcessKill(p);
    return 0;
  }
  if (answer == JoinAnswer::kRefused ||
      platform::ClockTickMs() - gJoinWait.startTick >= kJoinWaitMs) {
    platform::DebugOutput(answer == JoinAnswer::kRefused
                              ? "StartRace: the host refused the join: single-cabinet race\n"
                              : "StartRace: no answer from the host: single-cabinet race\n");
    if (gJoinWait.closeSession) gJoinWait.closeSession();
    StartSinglePlayerRace();
    ProcessKill(p);
    return 0;
  }
  return ProcessWait(p, PROCESS_TIMER, 0, 1);
}

}  // namespace

void FormatProfileName(char* out, size_t outSize, const char* playerName, int32_t defaultNumber) {
  const int32_t cabinet = defaultNumber + 1;
  if (playerName && playerName[0] && std::strcmp(playerName, "Unknown") != 0)
    std::snprintf(out, outSize, "%d%s", cabinet, playerName);
  else
    std::snprintf(out, outSize, "%dDRIVER %d", cabinet, cabinet);
}

void StartRace() {
  gLobbyShown = 0;
  char name[64];
  FormatProfileName(name, sizeof name, gPlayerName,
                    OperatorSettingInRange("DefaultNumber", RegGetInt("DefaultNumber", 1)));
  gGameDb.SetLocalPlayerName(name);
  DriveWithTheWheel();
  if (gMultiPlayer && StartNetworkAttempt()) return;
  platform::DebugPrintf("StartRace: single-cabinet race on track %d with car %u\n",
                        gRaceSelection.GetTrackNumber(), gGameDb.GetLocalCarIndex());
  StartSinglePlayerRace();
}

bool StartRaceAwaitJoin(JoinAnswer (*poll)(), void (*closeSession)(), UiPage* lobby) {
  gJoinWait = JoinWait{poll, closeSession, lobby, platform::ClockTickMs()};
  if (ProcessCreate(kJoinWaitProcessType, JoinWaitStep)) return true;
  platform::DebugOutput("StartRace: no process for the join wait: single-cabinet race\n");
  if (closeSession) closeSession();
  StartSinglePlayerRace();
  return false;
}
