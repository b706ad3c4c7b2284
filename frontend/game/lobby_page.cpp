/*
 * Takes a cabinet from a network search to a linked race or, failing that, to a single-cabinet
 * one. StartNetworkAttempt hosts a game and opens the lobby when the search finds none; otherwise
 * JoinNextGame asks the games found one after another, with PollJoinAnswer and CloseJoinAttempt
 * handed over as callbacks that carry the wait across frames. On the page, LobbyInit builds a row
 * of widgets per network slot and LobbyUpdate has LobbyRefreshRows redraw them when the network
 * layer's player counter has moved. A start request or the host's countdown leads to a linked race
 * if at least two active players are ready; otherwise StartSinglePlayerRace takes over.
 */
#include "frontend/game/lobby_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "engine/overlay.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/game/loading_pages.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/game/start_race.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_page.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/texts.h"
#include "net/net_game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"
#include "race/scene/object_slots.h"

UiPage gNetworkLobbyScreenPage = {LobbyInit, nullptr, LobbyUpdate, nullptr, nullptr,
                                  "Network Lobby Screen"};

uint8_t gLobbyShown = 0;
uint8_t gLobbyReenterLatch = 0;
int32_t gLobbyChosenCar = 0;
uint8_t gNetStartPending = 0;

namespace {

constexpr int kTextTitle = 271;
constexpr int kTextEmptySlot = 285;
constexpr int kTextHostHelp = 597;
constexpr int kTextClientHelp = 598;
constexpr uint32_t kKeyStart = 0x10000;
constexpr uint32_t kKeyView = 0x400;
constexpr uint32_t kKeyEscape = 0x1000;
constexpr uint32_t kPedals = 0x3;
constexpr int32_t kHostSeconds = 15;
// Longer than the host's 15 seconds, so that a client does not give up before the countdown of a
// host that opened its lobby earlier or at the same time.
constexpr int32_t kClientSeconds = 20;
constexpr int32_t kStartDebounce = 30;
constexpr int32_t kNetworkCarLevel = 5;
constexpr int32_t kNetworkComputerCars = 16;
constexpr int32_t kSingleComputerCars = 17;
constexpr int kScenePass = 1;
constexpr float kBandColour[4] = {0.392157f, 0.392157f, 1.0f, 1.0f};

// The order is the frame number: a ready flag selects 1, the tick, and its absence 0, the cross.
const char* const kReadyMarks[2] = {"UserInterface\\lobby_cross", "UserInterface\\lobby_tick"};
const char* const kTransmissions[2] = {"UserInterface\\trans_Manual", "UserInterface\\trans_Auto"};
// CarIconFrame returns indices into this list, so the order here and its arithmetic must change
// together.
const char* const kCarIcons[5] = {"UserInterface\\car_Blitzwagen", "UserInterface\\car_Astor",
                                  "UserInterface\\car_Anassi", "UserInterface\\car_Hyperon",
                                  "UserInterface\\car_Templar"};

// The widgets of one slot's row, made by LobbyInit; the pointers are null until the page has been
// built once.
struct LobbyRow {
  TextRow* band = nullptr;
  MultiImage* ready = nullptr;
  TextButton* name = nullptr;
  MultiImage* transmission = nullptr;
  MultiImage* car = nullptr;
};

LobbyRow gRows[kNetSlots];
// Updates without a start request that must still pass before the host's start input counts.
int32_t gStartDebounce = 0;
// The player counter's value at the last redraw; LobbyRefreshRows skips its work until the counter
// rises above it.
uint32_t gSeenPlayersChanged = 0;
uint8_t gForceRefresh = 0;
// The other players this visit of the page has logged as ready.
bool gReadyLogged[kNetSlots] = {};

// Cars 0 to 11 share four icons by remainder, so car 6 gives 6 % 4 = 2, while car 12 has the fifth
// icon to itself. Anything above 12 gives -1, the value the rows also use for an empty slot; a
// negative number turned unsigned lands there too.
int32_t CarIconFrame(uint32_t car) {
  if (car == 12) return 4;
  return car < 12 ? static_cast<int32_t>(car % 4) : -1;
}

}  // namespace

bool LobbyTakeShown() {
  bool shown = gLobbyShown != 0;
  gLobbyShown = 0;
  return shown;
}

// Takes off one digit at most: "12AB" shows as "2AB" and "AB" stays "AB". The result points into
// the argument, so it lives only as long as that string, and an empty name comes back empty. The
// cast matters because isdigit is undefined for negative char values.
const char* LobbyDisplayName(const char* profileName) {
  // The cabinet number is DefaultNumber (0..3) + 1: one digit, and the
  // player's own name may begin with digits of its own.
  return std::isdigit(static_cast<unsigned char>(profileName[0])) ? profileName + 1 : profileName;
}

// Protocol 0 gives transport 1 and protocol 1 gives 2; a value such as 7 is logged, set to 0 and
// so gives 1.
int32_t LobbyTransportForProtocol(int32_t protocol) {
  if (protocol != 0 && protocol != 1) {
    platform::DebugPrintf("Lobby: protocol %d is not TCP/IP (0) or IPX (1); TCP/IP is used\n",
                          protocol);
    protocol = 0;
  }
  return protocol + 1;
}

namespace {

// One poll of the host while a join waits for its answer.
JoinAnswer PollJoinAnswer() {
  // Polling comes before the state is read, so an answer that arrives in this poll is acted on in
  // the same frame.
  if (NetPoll(false)) NetFrameEnd();
  if (gNetGame.JoinState() == kJoinAccepted) {
    platform::DebugPrintf("Lobby: joined the linked game as player slot %d\n", NetGetLocalSlot());
    return JoinAnswer::kAccepted;
  }
  if (gNetGame.JoinState() == kJoinRefused) return JoinAnswer::kRefused;
  // Leaving the network game forgets the join.
  if (gNetGame.JoinState() == kJoinNone) return JoinAnswer::kLeft;
  return JoinAnswer::kPending;
}

// Why a host refused the join, by the reason its refusal carried.
const char* RefusalText(uint32_t reason) {
  switch (reason) {
    case kRefuseBuildStamp: return "its build or race data differ from this cabinet's";
    case kRefuseNoSlot: return "its game is full";
    case kRefuseCarData: return "its car data differ from this cabinet's";
    case kRefuseStarted: return "its race has started";
    default: return "for no reason it gave";
  }
}

// The most games of one search a cabinet asks to join, in the order their
// answers came: a machine that answers every search first cannot keep the
// cabinet from the game behind it.
constexpr int32_t kMostGamesTried = 4;
// The next game of the last search to ask.
int32_t gNextGame = 0;

// Asks the next game the search found that takes the request, and waits
// for its host's answer. False when no game is left to ask.
bool JoinNextGame();

// Ends an attempt that was not accepted. A true result means that another game has been asked and
// the wait goes on; false means that the session is closed and the network shut down, so the
// caller has to carry on without it. It and JoinNextGame call each other, which is why the latter
// is declared ahead.
bool CloseJoinAttempt(bool tryAnother) {
  // The reason is logged before anything is closed, while the join state still belongs to this
  // attempt; every state other than a refusal is reported as no answer.
  if (gNetGame.JoinState() == kJoinRefused)
    platform::DebugPrintf("Lobby: the host refused the join: %s (reason %u)\n",
                          RefusalText(gNetGame.RefusalReason()), gNetGame.RefusalReason());
  else
    platform::DebugOutput("Lobby: the host did not answer the join\n");
  if (tryAnother) {
    gNetGame.CloseForNextGame();
    if (JoinNextGame()) return true;
  }
  NetCloseSession();
  NetShutdown();
  return false;
}

bool JoinNextGame() {
  // With six games found only the first four are asked; with two found, both are.
  const int32_t found = std::min(gNetGame.Sessions().Count(), kMostGamesTried);
  while (gNextGame < found) {
    // The index moves on before the attempt, so a game that fails or refuses is not asked again
    // when CloseJoinAttempt comes back here.
    const int32_t index = gNextGame++;
    // The chain stops at the first step that fails: later steps are not run, and the text names
    // the one that did. The order is fixed, since the player is made in the joined session and the
    // request follows both.
    const char* failed = !NetJoinSession(index)      ? "its session did not take this cabinet"
                         : !NetCreateLocalPlayer() ? "no player could be made in its session"
                         : !NetSendJoinRequest()   ? "the join request could not be sent"
                                                   : nullptr;
    if (!failed) {
      platform::DebugPrintf("Lobby: this cabinet asks to join a linked game (%d of %d)\n", index + 1, found);
      // The host's answer is awaited one poll a frame, so the window and
      // the frame loop stay alive meanwhile.
      return StartRaceAwaitJoin(PollJoinAnswer, CloseJoinAttempt, &gNetworkLobbyScreenPage);
    }
    platform::DebugPrintf("Lobby: the linked game found could not be joined: %s\n", failed);
    gNetGame.CloseForNextGame();
  }
  return false;
}

}  // namespace

// On the join path true means that the wait for a host's answer has begun, not yet that the lobby
// is up. When games were found but none could be asked, the cabinet does not host one of its own;
// it returns false. The race selection already holds network values by then, which
// SetUpSinglePlayerRace replaces.
bool StartNetworkAttempt() {
  gCarAI = kNetworkCarLevel;
  gDifficulty = kNetworkCarLevel;
  gNetGame.Init();
  int32_t transport = LobbyTransportForProtocol(RegGetInt("Protocol", 0));
  PlayerSlot* local = gGameDb.GetLocalProfile();
  local->active = 1;
  local->ready = 0;
  local->colourIndex = 0;
  local->netId = -1;
  local->netState = 2;
  gGameDb.SetLocalProtocol(static_cast<uint32_t>(transport));
  gRaceSelection.gameMode = kGameModeNetwork;
  gRaceSelection.aiCarCount = kNetworkComputerCars;
  NetSetTransport(transport);
  if (!NetInitTransport()) return false;
  gRaceSelection.SetNetworkGame(true);
  gGameDb.SetLocalProtocol(static_cast<uint32_t>(transport));
  NetEnumSessions();
  platform::DebugPrintf("Lobby: the search found %d linked game%s\n", gNetGame.Sessions().Count(),
                        gNetGame.Sessions().Count() == 1 ? "" : "s");
  if (gNetGame.Sessions().Count() == 0) {
    if (NetHostSession() && NetCreateLocalPlayer()) {
      platform::DebugOutput("Lobby: no linked game found: this cabinet hosts one\n");
      NetClearSlots();
      UiGotoPage(&gNetworkLobbyScreenPage);
      return true;
    }
    platform::DebugOutput("Lobby: no linked game could be hosted: no session or no player could be made\n");
  } else {
    // gNextGame outlives an attempt, so each new search has to start again from its first result.
    gNextGame = 0;
    if (JoinNextGame()) return true;
  }
  NetShutdown();
  return false;
}

void StartSinglePlayerRace() {
  SetUpSinglePlayerRace();
  SceneGotoLoadingPage();
}

// Replaces the level, difficulty, game mode and car count that StartNetworkAttempt set. The
// network is left first, and the grid is built last, once the mode, the car count and the entrants
// are settled.
void SetUpSinglePlayerRace() {
  gCarAI = OperatorSettingInRange("CarAI", RegGetInt("CarAI", 5));
  gDifficulty = OperatorSettingInRange("Difficulty", RegGetInt("Difficulty", 5));
  NetLeave(kLeaveQuit);
  NetResetSlots();
  gRaceSelection.gameMode = kGameModeSingle;
  gRaceSelection.aiCarCount = kSingleComputerCars;
  gGameDb.ResetEntrants();
  gRaceSelection.grid.Build();
}

// Does nothing on a client. The table is sent once after the loop, however many slots were freed,
// and not at all when none was.
void ResetLeftPlayerSlots() {
  if (!gNetGame.IsHost()) return;
  bool reset = false;
  for (int s = 0; s < kNetSlots; ++s)
    if (gGameDb.IsPlayerActive(s) && gGameDb.GetPlayerState(s) != 2) {
      gGameDb.ResetPlayerSlot(s);
      reset = true;
    }
  if (reset) gNetGame.SendSlotTable();
}

void LobbyInit() {
  gLobbyShown = 1;
  SetRenderPassEnabled(kScenePass, false);
  // The local points, car and gun type are set before the record is stored and a client sends its
  // player information, so that the other cabinets get this visit's choice.
  gGameDb.SetLocalRacePoints(static_cast<uint32_t>(gCreditRacePoints));
  gGameDb.SetLocalCarIndex(static_cast<uint32_t>(gLobbyChosenCar));
  gGameDb.SetLocalGunType(0);
  gGameDb.liveSnapshot.word5 = 1;
  if (gRaceSelection.IsNetworkGame()) {
    NetStoreLocalRecord();
    if (!gNetGame.IsHost()) gNetGame.SendPlayerInfo();
  }
  BuildTitleBackground(GetText(kTextTitle), true);
  ResetLeftPlayerSlots();
  for (int i = 0; i < kNetSlots; ++i) {
    // Each slot sits 48 below the one before it and is 44 high: slot 0 spans 344 to 388 and slot 1
    // spans 296 to 340, which leaves a gap of 4.
    float y0 = 344.0f - 48.0f * i, y1 = 388.0f - 48.0f * i;
    LobbyRow& row = gRows[i];
    row.band = new TextRow({80, y0, 640, y1}, kSlideNone, "", "", gStyleMain20White);
    row.ready = new MultiImage(105, y0, 44, 44, kReadyMarks, 2, 1.0f, kSlideNone);
    row.ready->SelectFrame(gGameDb.IsPlayerReady(i) ? 1 : 0);
    row.name = NewTextButton({150, y0, 295, y1}, "", kAlignLeft, gStyleMain20White);
    row.transmission = new MultiImage(360, y0, 44, 44, kTransmissions, 2, 1.0f, kSlideNone);
    row.transmission->SelectFrame(-1);
    row.car = new MultiImage(440, y0, 88, 44, kCarIcons, 5, 1.0f, kSlideNone);
    row.car->SelectFrame(-1);
  }
  // Stays set until LobbyUpdate has refreshed the rows once more, so the local ready mark set just
  // after this first drawing shows even if the player counter has not moved.
  gForceRefresh = 1;
  std::fill(std::begin(gReadyLogged), std::end(gReadyLogged), false);
  LobbyRefreshRows();
  NetSetPlayerFlag(NetGetLocalSlot(), true);
  BuildCreditOverlay(false);
  if (gNetGame.IsHost()) {
    TextButton* banner = NewTextButton({0, 135, 640, 175}, "WAITING OPPONENTS ", kAlignCentre,
                                       gStyleMain40Yellow);
    banner->SetHighlighted(true);
    banner->SetSelectable(true);
    BuildHelpLine(kTextHostHelp);
    // The hint about View appears only while the latch is clear, the same condition under which
    // LobbyUpdate accepts the key.
    if (!gLobbyReenterLatch) {
      char help[160];
      std::snprintf(help, sizeof help, "%s%s", GetText(kTextHostHelp), "\n\nPress View to re-enter Network...");
      SetHelpLine(help);
    }
    BuildCountdown(80, 100, kHostSeconds, false);
  } else {
    BuildHelpLine(kTextClientHelp);
    BuildCountdown(80, 100, kClientSeconds, false);
  }
  // A pedal or START still held from an earlier page must be released before it can start the
  // race.
  gStartDebounce = kStartDebounce;
}

// Redraws every built row or none. The counter is read once at the top and that value is stored at
// the end, so a change arriving during the redraw still triggers the next one.
void LobbyRefreshRows() {
  uint32_t changed = gNetGame.PlayersChanged();
  if (changed <= gSeenPlayersChanged && !gForceRefresh) return;
  for (int i = 0; i < kNetSlots; ++i) {
    LobbyRow& row = gRows[i];
    if (!row.name) continue;
    if (!gGameDb.IsPlayerActive(i)) {
      row.name->SetText(GetText(kTextEmptySlot));
      row.name->SetHighlighted(false);
      row.name->SetDisabled(true);
      row.car->SelectFrame(-1);
      row.transmission->SelectFrame(-1);
    } else {
      // A name too wide for its column is cut where the column ends rather
      // than broken over the row below.
      row.name->SetText(N3D_CutText2D(LobbyDisplayName(gGameDb.GetPlayerSlot(i)->name), "",
                                      row.name->rect.x1 - row.name->rect.x0, row.name->height, row.name->font)
                            .c_str());
      row.name->SetDisabled(false);
      row.name->SetHighlighted(true);
      float colour[4];
      gGameDb.GetPlayerCarColour(colour, i);
      row.band->SetColours(kBandColour, colour);
      row.transmission->SelectFrame(gGameDb.GetPlayerTransmission(i) ? 1 : 0);
      row.car->SelectFrame(CarIconFrame(gGameDb.GetPlayerCarIndex(i)));
    }
    const bool ready = gGameDb.IsPlayerReady(i);
    row.ready->SelectFrame(ready ? 1 : 0);
    // Logs another player's readiness once per visit; LobbyInit clears the marks.
    if (ready && gGameDb.IsPlayerActive(i) && !NetIsLocalSlot(i) && !gReadyLogged[i]) {
      gReadyLogged[i] = true;
      platform::DebugPrintf("Lobby: player slot %d is ready\n", i);
    }
    // Only this cabinet's own mark can take the focus; those of the others are dimmed to 0.3.
    row.ready->SetFocusable(NetIsLocalSlot(i));
    row.ready->SetOpacity(NetIsLocalSlot(i) ? 1.0f : 0.3f);
  }
  gSeenPlayersChanged = changed;
}

// The early checks run in order of precedence: a pending join stops everything, then Esc leaves
// the linked game, then a host that has quit sends this cabinet into a race alone. Only after
// these do the countdown and the start input count.
void LobbyUpdate() {
  if (!UiIsPageShown()) return;
  // A lonely host that looks for a game again waits for the answer of the
  // host it asked: meanwhile the lobby starts no race and goes nowhere.
  if (StartRaceJoinWaiting()) return;
  InputDevice joystick{};
  InputGetDevice(0, &joystick);
  if (IsKeyDown(kKeyEscape)) {
    // Back one page, out of the linked game: the player keeps the game he
    // paid for and chooses again.
    platform::DebugOutput("Lobby: Esc: this cabinet leaves the linked game\n");
    NetLeave(kLeaveQuit);
    UiGotoPage(&gTransSelectScreenPage);
    return;
  }
  if (gNetGame.HostQuit()) {
    platform::DebugOutput("Lobby: the host has quit: a single-cabinet race follows\n");
    StartSinglePlayerRace();
    return;
  }
  UpdateCreditOverlay(false);
  UpdateCountdown();
  bool host = gNetGame.IsHost();
  // Either pedal bit is enough, but a client's input never asks for a start.
  bool startRequest = host && (IsKeyDown(kKeyStart) || (joystick.held & kPedals) != 0);
  bool timeOut = CountdownRanOut();
  // The count pauses while the input is held and does not begin again, so the 30 updates need not
  // be consecutive. An input at 1 is still ignored; at 0 it starts the race.
  if (gStartDebounce > 0 && !startRequest) gStartDebounce -= 1;
  if (!((gStartDebounce == 0 && startRequest) || timeOut)) {
    LobbyRefreshRows();
    gForceRefresh = 0;
    if (host && gGameDb.CountActivePlayers() < 2) {
      if (IsKeyDown(kKeyView) && !gLobbyReenterLatch) {
        // Set before the new attempt, since that may open the lobby again and LobbyInit reads it;
        // it also limits the host to one such search until the latch is cleared.
        gLobbyReenterLatch = 1;
        NetLeave(kLeaveQuit);
        if (!StartNetworkAttempt()) StartSinglePlayerRace();
      }
    } else if (host) {
      SetHelpLine(GetText(kTextHostHelp));
    }
    return;
  }
  // Comes before the count and the ready test, so both judge the players as this call leaves them.
  if (host) gNetGame.LeaveOutPlayersNotReady();
  if (host && gGameDb.CountActivePlayers() >= 2 && gGameDb.AreActivePlayersReady()) {
    // The track is set up first, then the entrants are reset and the grid built from the new
    // state, all before StartLinkedRace sends the race to the clients.
    SetupSelectedRace();
    gGameDb.ResetEntrants();
    gRaceSelection.grid.Build();
    if (StartLinkedRace()) {
      platform::DebugPrintf("Lobby: the linked race starts with %d cabinets\n", gGameDb.CountActivePlayers());
      SceneGotoLoadingPage();
      return;
    }
    // A stop during the race start's wait: the game ends, nothing follows.
    if (gRaceSelection.quitGame) return;
  }
  platform::DebugOutput(host ? "Lobby: no linked race could start: a single-cabinet race follows\n"
                             : "Lobby: the host did not start the race: a single-cabinet race follows\n");
  // Reached by a client whose countdown ran out, and by a host with fewer than two active players,
  // with one not ready, or whose linked start failed without a quit.
  StartSinglePlayerRace();
}
