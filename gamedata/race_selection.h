// The race selection: the single record that says which race comes next and
// how the machine is set up as an arcade cabinet, beside the arcade counters
// and the flags that end scenes.
//
// This is the part of the record the scene loop, the coin thread and the
// audio front need; the configuration loader fills the rest of it.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kGridEntrants = 20;

// The starting order: entrant indices by starting position, then the seed
// of random stream A it was scattered with.
struct GridOrder {
  int32_t order[kGridEntrants] = {};
  int32_t seed = 0;
};

// Game modes.
constexpr int32_t kGameModeSingle = 1;  // single player or demo
constexpr int32_t kGameModeNetwork = 2;

struct RaceSelection {
  // Arcade counters. The coin thread and the window thread both change
  // credits and coins: every update of them and of their registry values is
  // made holding the credit lock (gamedata/credit_lock.h).
  int32_t credits = 0;
  int32_t coinsPerCredit = 1;
  int32_t coins = 0;
  uint8_t freePlay = 0;
  // Written by the coin thread, read and cleared by the keyboard poll; a lost
  // or doubled flag only affects the coin sound and lamp.
  std::atomic<uint8_t> coinInserted{0};

  // The operator's sound levels 0..20 (registry EngineVolume,
  // ExplosionsVolume, ShootingsVolume).
  int32_t engineVolume = 15;
  int32_t explosionsVolume = 20;
  int32_t shootingsVolume = 18;

  // Scene-control bytes.
  uint8_t raceFinished = 0;    // the current scene has ended
  uint8_t quitGame = 0;        // leave the game: ends the scene loop
  uint8_t quitPending = 0;     // no next page; the window closes after GameMain
  uint8_t sceneCarryOver = 0;  // the scene ended to show a chosen page
  uint8_t pauseMenuOpen = 0;   // the in-race pause screen is open
  uint8_t paused = 0;          // logic paused: only the paused-view update runs

  uint8_t networkGame = 0;

  // The chosen race: circuit 0 TheCity, 1 ThePole, 2 TheKeys, 3 TheMoon;
  // length 0 Platinum, 1 Iridium, 2 Titanium (the command line may set them).
  int32_t circuit = 0;
  int32_t length = 0;

  // Option bytes the command line's second pass sets or restores.
  uint8_t localProfileRace = 0;       // /U: the next single-player race gives slot 0 the local profile
  uint8_t inputRecordingAllowed = 1;  // the player controls may record their input
  uint8_t frontEndPacing = 0;         // the front end's frame pacing is in force
  uint8_t displayCapsOverride[2] = {0, 0};
  uint8_t fogOff = 0;
  uint8_t recordDemo = 0;  // registry RecordDemo: record every race outside network play as the attract race

  // The race the next scene runs, as the database's race snapshot carries it.
  int32_t aiCarCount = 0;     // computer cars in the race
  int32_t raceWords[4] = {};  // the four race words that linked machines agree on
  GridOrder grid;             // the starting order and the seed it was scattered with
  int32_t gameMode = 0;       // 1 single player or demo, 2 network

  // circuit + 4 x length; -1 for a length outside 0..2.
  int32_t GetTrackNumber() const { return length >= 0 && length <= 2 ? circuit + 4 * length : -1; }

  bool IsNetworkGame() const { return networkGame != 0; }
  void SetNetworkGame(bool on) { networkGame = on ? 1 : 0; }
};

extern RaceSelection gRaceSelection;

// The record's fields under the names the game uses for them.
inline int32_t& gCredits = gRaceSelection.credits;
inline int32_t& gCoins = gRaceSelection.coins;
inline int32_t& gCoinsByCredit = gRaceSelection.coinsPerCredit;
inline std::atomic<uint8_t>& gCoinInserted = gRaceSelection.coinInserted;
inline int32_t& gEngineVolume = gRaceSelection.engineVolume;
inline int32_t& gExplosionsVolume = gRaceSelection.explosionsVolume;
inline int32_t& gShootingsVolume = gRaceSelection.shootingsVolume;
inline uint8_t& gRaceFinished = gRaceSelection.raceFinished;
inline uint8_t& gQuitGame = gRaceSelection.quitGame;
inline uint8_t& gQuitPending = gRaceSelection.quitPending;
inline uint8_t& gSceneCarryOver = gRaceSelection.sceneCarryOver;
inline uint8_t& gPauseMenuOpen = gRaceSelection.pauseMenuOpen;
inline uint8_t& gPaused = gRaceSelection.paused;
