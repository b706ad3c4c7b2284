/*
 * Prepares the local player's name and steering device, then passes control to a network attempt
 * or to the single-cabinet race. The wait for a host's answer is a process of its own, and one
 * shared record carries its callbacks, lobby page and start time from StartRaceAwaitJoin to the
 * step that runs each frame. That step ends the wait on an answer, a time-out, a page change or a
 * world stop.
 */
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

// A non-null process is what marks a wait as running, so whatever ends the wait must clear it. The
// other fields keep their old values until the next wait overwrites them.
struct JoinWait {
  JoinAnswer (*poll)() = nullptr;
  bool (*closeSession)(bool tryAnother) = nullptr;
  UiPage* lobby = nullptr;
  uint32_t startTick = 0;
  // The page current when the wait began, and the wait's process while it
  // runs.
  UiPage* page = nullptr;
  Process* process = nullptr;
};
JoinWait gJoinWait;

// The cabinet's wheel is joystick 0; the keyboard poll reads only the
// cabinet's buttons, so a profile left on the keyboard could not steer.
void DriveWithTheWheel() {
  if (gGameDb.GetLocalControlCode() != static_cast<uint32_t>(kControlKeyboard)) return;
  InputDevice joystick{};
  // Without a joystick 0 that is present, the profile stays on the keyboard.
  if (!InputGetDevice(0, &joystick) || !(joystick.flags & kInputPresent)) return;
  gGameDb.SetLocalControlCode(kControlJoystick0);
  platform::DebugOutput("StartRace: the local player drives with joystick 0\n");
}

// The record is cleared only if it still names this process, so ending one wait cannot wipe the
// entry of another.
uint32_t EndJoinWait(Process* p) {
  if (gJoinWait.process == p) gJoinWait.process = nullptr;
  ProcessKill(p);
  return 0;
}

uint32_t JoinWaitStep(Process* p) {
  // The world stops: the wait goes with it.
  if (p->wakeBits & PROCESS_STOPPING) {
    if (gJoinWait.process == p) gJoinWait.process = nullptr;
    return 0;
  }
  // Tested before the poll, so an acceptance cannot pull the player into the lobby once another
  // page is current or pending.
  if (gCurrentPage != gJoinWait.page || gPendingPage) {
    platform::DebugOutput("StartRace: the page was left: the join wait ends\n");
    if (gJoinWait.closeSession) gJoinWait.closeSession(false);
    return EndJoinWait(p);
  }
  // A missing poll counts as a refusal, which leads to the closing step and the single-cabinet
  // race instead of an endless wait.
  const JoinAnswer answer = gJoinWait.poll ? gJoinWait.poll() : JoinAnswer::kRefused;
  if (answer == JoinAnswer::kLeft) {
    platform::DebugOutput("StartRace: the network game was left: the join wait ends\n");
    return EndJoinWait(p);
  }
  // Tested ahead of the time-out: an acceptance seen by the first poll after 10,000 ms still opens
  // the lobby.
  if (answer == JoinAnswer::kAccepted) {
    UiGotoPage(gJoinWait.lobby);
    return EndJoinWait(p);
  }
  if (answer == JoinAnswer::kRefused ||
      platform::ClockTickMs() - gJoinWait.startTick >= kJoinWaitMs) {
    platform::DebugOutput(answer == JoinAnswer::kRefused ? "StartRace: the host refused the join\n"
                                                          : "StartRace: no answer from the host\n");
    // Ended before the race starts, so that nothing the race start does
    // finds a wait still running; the closing step may ask another game.
    EndJoinWait(p);
    // Copied out first because the closing step may begin a new wait, which overwrites the record.
    // When it returns true, no race is started here.
    bool (*const closeSession)(bool) = gJoinWait.closeSession;
    if (closeSession && closeSession(true)) return 0;
    platform::DebugOutput("StartRace: no linked game took this cabinet: single-cabinet race\n");
    StartSinglePlayerRace();
    return 0;
  }
  return ProcessWait(p, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
}

}  // namespace

void FormatProfileName(char* out, size_t outSize, const char* playerName, int32_t defaultNumber) {
  // With defaultNumber 1, the name "ANNA" gives "2ANNA", and a null, empty or "Unknown" name gives
  // "2DRIVER 2".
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

bool StartRaceAwaitJoin(JoinAnswer (*poll)(), bool (*closeSession)(bool tryAnother), UiPage* lobby) {
  if (gJoinWait.process) {
    platform::DebugOutput("StartRace: a new join wait ends the one before\n");
    EndJoinWait(gJoinWait.process);
  }
  // The record is complete before the process exists, since the step reads everything from it. The
  // current page is noted as the one the wait belongs to.
  gJoinWait = JoinWait{poll, closeSession, lobby, platform::ClockTickMs(), gCurrentPage, nullptr};
  gJoinWait.process = ProcessCreate(kJoinWaitProcessType, JoinWaitStep);
  if (gJoinWait.process) {
    // Its first poll is on the next frame; from now on a world stop ends it.
    ProcessWait(gJoinWait.process, PROCESS_TIMER | PROCESS_WANTS_STOP, 0, 1);
    return true;
  }
  platform::DebugOutput("StartRace: no process for the join wait: single-cabinet race\n");
  // Passing false asks for no other game, as the race starts right below.
  if (closeSession) closeSession(false);
  StartSinglePlayerRace();
  return false;
}

bool StartRaceJoinWaiting() { return gJoinWait.process != nullptr; }
