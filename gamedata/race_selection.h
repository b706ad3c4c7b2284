// The race selection: the single record that says which race comes next and
// how the machine is set up as an arcade cabinet: the chosen circuit and
// length, the computer cars and the grid order, the operator's settings from
// the registry, the time tables and the lamp pulse table, beside the arcade
// counters and the flags that end scenes. LoadGameConfig (game_config.h)
// fills it at start-up; the front end and the network layer change it as a
// race is chosen.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kGridEntrants = 20;

// The starting order: entrant indices by starting position, then the seed
// of random stream A it was scattered with.
struct GridOrder {
  int32_t order[kGridEntrants] = {};
  int32_t seed = 0;

  // Builds the order of the next race: the entrants by team and driver, the
  // used part of the grid (the active player slots and the computer cars)
  // scattered by the style of each entrant's car, then every human player
  // moved to the back of the used part, in the order met. Draws from random
  // stream B; keeps stream A's state as the seed.
  void Build();
  // The entrant at a starting position 0..19; -1 for any other position.
  int32_t Get(int position) const;
};

// Game modes.
constexpr int32_t kGameModeSingle = 1;  // single player or demo
constexpr int32_t kGameModeNetwork = 2;
// The highest level the computer cars race at (the operator's level plus
// the track's offset and the credit's bonus, held to it).
constexpr int32_t kComputerCarLevelMax = 18;

// Time tables: per class letter P, I, T, S ("TimesP.txt" ...) 12 pairs of
// {start time, bonus time} in seconds, one table after the other.
constexpr int kTimeTableClasses = 4;
constexpr int kTimeTablePairs = 12;
// The lamp flash patterns 1..3: on count and off count in lamp steps.
constexpr int kLampPatterns = 3;
// The operator's identity texts hold at most 63 characters.
constexpr int kIdentityTextSize = 64;

// The highest score taken from the players' table: a race adds a few dozen
// points at most, so the score stays far inside an int however long a game
// goes on.
constexpr int32_t kMaxPlayerScore = 20000000;
// The score as the pages and the HUD show it (x 100), in 64 bits: no score
// the counter can hold overflows it.
inline long long ShownPoints(int32_t score) { return 100LL * score; }

struct RaceSelection {
  // The race camera's remembered view (a camera mode).
  int32_t cameraView = 0;

  // The front end's player code (-1 none), the game's score counter (the HUD
  // shows it x 100) and the chosen car class 0..3.
  int32_t playerCode = -1;
  int32_t playerScore = 0;
  int32_t chosenClass = 0;
  uint8_t menuSounds = 0;   // the UI plays its activation and value sounds
  uint8_t gameStarted = 0;
  uint8_t units = 0;        // registry Units: 1 miles, else kilometres
  uint8_t noBonus = 0;      // registry NoBonus: 4 races per credit instead of 8

  int32_t lampPulse[kLampPatterns][2] = {{4, 4}, {2, 2}, {2, 4}};

  // The chosen track's two best-lap records: holders and times.
  char recordName[2][8] = {};
  float recordTime[2] = {};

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

  // The operator's settings (registry values of the same names).
  uint8_t multiPlayer = 0;    // the network menu is offered
  uint8_t displayGauges = 0;  // the HUD shows the gauges
  int32_t difficulty = 5;     // 0..10
  int32_t carAI = 5;          // the operator's level 0..10; in a race the computer cars' level 0..kComputerCarLevelMax
  int32_t protocol = 0;       // network protocol: 0 TCP/IP, 1 IPX
  uint8_t demoSound = 0;      // the attract race plays with sound
  int32_t language = 0;       // 0 English, 1 French, 2 Italian, 3 Portuguese, 4 Spanish
  int32_t worldContest = 0;
  int32_t nationalContest = 0;
  int32_t regionalContest = 0;
  uint8_t noGearSelection = 0;  // skip the transmission page
  int32_t yeldTime = 5;         // seconds of the first attract splash
  int32_t splashTime[3] = {};   // seconds of splashes 4..6; 0 skips one
  // The cabinet's identity texts. The internet password is a secret: it is
  // never written to the debugger output or shown.
  char localName[kIdentityTextSize] = {};
  char cityName[kIdentityTextSize] = {};
  char countryName[kIdentityTextSize] = {};
  char internetPhone[kIdentityTextSize] = {};
  char internetUser[kIdentityTextSize] = {};
  char internetPassword[kIdentityTextSize] = {};

  // The operator's sound levels 0..20 (registry EngineVolume,
  // ExplosionsVolume, ShootingsVolume).
  int32_t engineVolume = 15;
  int32_t explosionsVolume = 20;
  int32_t shootingsVolume = 18;

  // win.ini [intl]: the language index (1 French, 2 German, else 0), the
  // country code and the measure (0 metric, 1 US).
  int32_t intlLanguage = 0;
  int32_t intlCountry = 0;
  int32_t intlMeasure = 0;

  // Start and bonus times by class and track.
  int32_t timeTables[kTimeTableClasses][kTimeTablePairs][2] = {};

  // Scene-control bytes.
  uint8_t raceFinished = 0;    // the current scene has ended
  uint8_t quitGame = 0;        // leave the game: ends the scene loop
  uint8_t quitPending = 0;     // no next page; the window closes after GameMain
  uint8_t sceneCarryOver = 0;  // the scene ended to show a chosen page
  uint8_t pauseMenuOpen = 0;   // the in-race pause screen is open
  uint8_t paused = 0;          // logic paused: only the paused-view update runs
  uint8_t appInactive = 0;     // the game window is inactive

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

  // The display device's settings: the two mode values, the texture switch
  // and render value 8.
  int32_t displaySetting[2] = {};
  uint8_t textureSwitch = 0;
  uint32_t renderValue8 = 0;

  // The race the next scene runs, as the database's race snapshot carries it.
  int32_t aiCarCount = 0;     // computer cars asked for; RaceComputerCarCount gives those that race
  int32_t raceWords[4] = {};  // the four race words that linked machines agree on
  GridOrder grid;             // the starting order and the seed it was scattered with
  int32_t gameMode = 0;       // 1 single player or demo, 2 network

  // Internal and localised names of the chosen circuit and length ("" for
  // one out of range).
  const char* GetCircuitName() const;
  const char* GetCircuitLabel() const;
  const char* GetLengthName() const;
  const char* GetLengthLabel() const;

  // circuit + 4 x length; -1 for a length outside 0..2.
  int32_t GetTrackNumber() const { return length >= 0 && length <= 2 ? circuit + 4 * length : -1; }

  bool IsNetworkGame() const { return networkGame != 0; }
  // Stores the flag; a network game also starts with the window counted
  // active, the pause screen closed and the local profile in slot 0.
  void SetNetworkGame(bool on);
};

extern RaceSelection gRaceSelection;

// The cars of the next race. The grid has 20 places: the active player
// slots always race, and the computer cars take the places left, at most
// as many as asked for. Everything that counts the cars on the grid counts
// them here.
int32_t RaceComputerCarCount();
// The active player slots plus RaceComputerCarCount: 0..20.
int CountRaceCars();

// The record's fields under the names the game uses for them.
inline int32_t& gCredits = gRaceSelection.credits;
inline int32_t& gCoins = gRaceSelection.coins;
inline int32_t& gCoinsByCredit = gRaceSelection.coinsPerCredit;
inline std::atomic<uint8_t>& gCoinInserted = gRaceSelection.coinInserted;
inline uint8_t& gFreePlay = gRaceSelection.freePlay;
inline uint8_t& gMultiPlayer = gRaceSelection.multiPlayer;
inline uint8_t& gDisplayGauges = gRaceSelection.displayGauges;
inline int32_t& gDifficulty = gRaceSelection.difficulty;
inline int32_t& gCarAI = gRaceSelection.carAI;
inline int32_t& gProtocol = gRaceSelection.protocol;
inline uint8_t& gDemoSound = gRaceSelection.demoSound;
inline uint8_t& gUnits = gRaceSelection.units;
inline uint8_t& gRecordDemo = gRaceSelection.recordDemo;
inline int32_t& gLanguage = gRaceSelection.language;
inline int32_t& gWorldContest = gRaceSelection.worldContest;
inline int32_t& gNationalContest = gRaceSelection.nationalContest;
inline int32_t& gRegionalContest = gRaceSelection.regionalContest;
inline char (&gLocalName)[kIdentityTextSize] = gRaceSelection.localName;
inline char (&gCityName)[kIdentityTextSize] = gRaceSelection.cityName;
inline char (&gCountryName)[kIdentityTextSize] = gRaceSelection.countryName;
inline char (&gInternetPhone)[kIdentityTextSize] = gRaceSelection.internetPhone;
inline char (&gInternetUser)[kIdentityTextSize] = gRaceSelection.internetUser;
inline char (&gInternetPassword)[kIdentityTextSize] = gRaceSelection.internetPassword;
inline int32_t& gEngineVolume = gRaceSelection.engineVolume;
inline int32_t& gExplosionsVolume = gRaceSelection.explosionsVolume;
inline int32_t& gShootingsVolume = gRaceSelection.shootingsVolume;
inline int32_t& gPlayerCode = gRaceSelection.playerCode;
inline int32_t& gPlayerScore = gRaceSelection.playerScore;
inline int32_t& gChosenClass = gRaceSelection.chosenClass;
inline uint8_t& gMenuSounds = gRaceSelection.menuSounds;
inline uint8_t& gGameStarted = gRaceSelection.gameStarted;
inline uint32_t& gRenderValue8 = gRaceSelection.renderValue8;
inline uint8_t& gRaceFinished = gRaceSelection.raceFinished;
inline uint8_t& gQuitGame = gRaceSelection.quitGame;
inline uint8_t& gQuitPending = gRaceSelection.quitPending;
inline uint8_t& gSceneCarryOver = gRaceSelection.sceneCarryOver;
inline uint8_t& gPauseMenuOpen = gRaceSelection.pauseMenuOpen;
inline uint8_t& gPaused = gRaceSelection.paused;
inline uint8_t& gAppInactive = gRaceSelection.appInactive;
inline uint8_t& gNetActive = gRaceSelection.networkGame;
