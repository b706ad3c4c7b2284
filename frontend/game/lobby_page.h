// The network attempt of the race start and the "Network Lobby Screen":
// the cabinet looks for a session on the operator's transport, hosts one
// when there is none or joins the first, and the players wait in the lobby
// until the host starts the race or a countdown runs out. Every path that
// fails ends in a single-player race on the same track and car.
#pragma once

#include <cstdint>

struct UiPage;

extern UiPage gNetworkLobbyScreenPage;  // "Network Lobby Screen"

// Set by the lobby's init; the network layer reads and clears it.
extern uint8_t gLobbyShown;
// Set when a lonely host searches the network again from the lobby; the
// car and transmission pages clear it before they start a race.
extern uint8_t gLobbyReenterLatch;
// The car 0..12 the car and transmission pages chose.
extern int32_t gLobbyChosenCar;
// The host started the next race while this client was on a post-race
// page; those pages start it when they see this.
extern uint8_t gNetStartPending;

// True (and cleared) when the lobby is showing.
bool LobbyTakeShown();

// The network attempt of the race start, after the profile name was
// written: true when it ended on the lobby page, false when the caller
// must start a single-player race (StartSinglePlayerRace).
bool StartNetworkAttempt();
// The single-player race on the chosen track and car: the operator's
// computer-car level and difficulty, the network left, 17 computer cars,
// entrants, grid, then the Loading Screen.
void StartSinglePlayerRace();
// StartSinglePlayerRace without its page change: the race set up as a
// single-player race, for the scene the caller ends to show the Loading
// Screen.
void SetUpSinglePlayerRace();

// A profile name as players see it: without the one cabinet digit that
// leads it (a name without one shows whole).
const char* LobbyDisplayName(const char* profileName);
// The operator's protocol (0 TCP/IP, 1 IPX) as a transport 1..2; any other
// value is taken as TCP/IP.
int32_t LobbyTransportForProtocol(int32_t protocol);

// The host, between races: every active slot whose player no longer takes
// part is freed, and the slot table goes out again when any was.
void ResetLeftPlayerSlots();

void LobbyInit();
void LobbyUpdate();
void LobbyRefreshRows();
