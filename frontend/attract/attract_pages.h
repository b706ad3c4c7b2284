// The pages of the attract loop: while nobody plays the cabinet cycles the
// legal notice ("License Screen", 10 s), the splash pictures ("Demosplash
// Screen" 1, 2, 3 and 4..6 when their times are set), a recorded demo race
// and the record tables, then the legal notice again. Every page watches
// the cabinet buttons: START with a credit (or free play) leads to the Code
// page, the service key to the technical menu, VIEW to the record tables and
// Escape back to the legal notice. The intro-video page ("FMV Screen")
// belongs to the same set; no page switches to it.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "gamedata/race_selection.h"
#include "race/credits_roll.h"
#include "race/race_scene.h"

extern UiPage gLicenseScreenPage;     // "License Screen"
extern UiPage gDemosplashScreenPage;  // "Demosplash Screen"
extern UiPage gFmvScreenPage;         // "FMV Screen"

// The page the current attract page has chosen to go to next; null while
// none is chosen. Every attract page init clears it, its update fills it,
// its hidden handler goes there.
extern UiPage* gAttractNextPage;
// Attract cycles: one per legal-notice init (0 at start-up).
inline int32_t& gAttractCycle = gAttractDemoCounter;
// The splash the next Demosplash page shows, 1..6; 0 or below starts at 1.
extern int32_t gSplashIndex;
// Seconds the splash now shown stays.
extern int32_t gPageSeconds;
// The operator's splash times in seconds ("YeldTime", "SplashTime",
// "SplashTime2", "SplashTime3"); a splash 4..6 whose time is 0 is skipped.
inline int32_t& gYeldTime = gRaceSelection.yeldTime;
inline int32_t& gSplashTime = gRaceSelection.splashTime[0];
inline int32_t& gSplashTime2 = gRaceSelection.splashTime[1];
inline int32_t& gSplashTime3 = gRaceSelection.splashTime[2];
// The position in the cycle of demo tracks.
extern int32_t gDemoCircuitStep;  // 0..3
extern int32_t gDemoLengthStep;   // 0..1
// Set while the attract demo race runs (the race's demo-race byte).
inline uint8_t& gAttractDemo = gDemoRace;
// What was pressed while the intro video played.
extern uint8_t gFmvStartPressed;
extern uint8_t gFmvServicePressed;
extern uint8_t gFmvViewPressed;

// The demo race has 17 computer cars.
constexpr int32_t kDemoComputerCars = 17;

void LicenseInit();
void LicenseUpdate();
void LicenseHidden();
void DemosplashInit();
void DemosplashUpdate();
void DemosplashHidden();
void FmvPageInit();
void FmvPageUpdate();
// Goes to gAttractNextPage, or to the legal notice when none was chosen.
void AttractPageHidden();

// The attract loop's sound: with "DemoSound" on, the UI sounds play on
// cycles where gAttractCycle mod 3 is 1 (the library keeps its state);
// otherwise the UI sounds and the sound library are off.
void ApplyAttractSoundRule();
// Sets up the race of the selected circuit and length in the game database
// (track circuit + 4 x length, -1 for a length outside 0..2, mode 2).
void SetupSelectedRace();

// The splash index as the Demosplash page shows it: below 1 or above 6 is
// 1; 4, 5 and 6 whose time is 0 are skipped (past 6 back to 1).
int32_t NormaliseSplashIndex(int32_t index);
// The backdrop of splash 1..6 ("UserInterface\yeld", ..., for 4..6
// "UserInterface\Splash" + language code + "01".."03"); the language 1..4
// picks FRA, ITA, POR, SPN, else ENG.
const char* SplashBackdropName(int32_t index, int32_t language);
// Seconds splash 1..6 is shown.
int32_t SplashSeconds(int32_t index);
// The next demo track: sets the race selection's circuit and length and
// advances the cycle (tracks 4, 5, 6, 3, 8, 9, 10, 7, then again).
void ChooseNextDemoTrack();
