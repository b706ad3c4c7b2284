// The operator's technical menu, opened with the service key from the
// attract pages and the demo race: the main page and its seven sub-pages,
// each of which leads back to the main page (the calibration page back to
// the controls page). The menu is left only from the main page, which
// saves the game database, rewrites the registry-export file and returns to
// the attract loop.
//
// While the menu is open START and VIEW move the focus up and down, the
// wheel does not navigate and the UI plays its sounds; the License page
// ends that mode.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

class Selector;
class SliderWidget;

extern UiPage gOptionsScreenPage;          // "Options Screen"
extern UiPage gOptionsGameScreenPage;      // "Options - Game Screen"
extern UiPage gOptionsSoundScreenPage;     // "Options - Sound Screen"
extern UiPage gOptionControlsPage;         // "Option Controls"
extern UiPage gOptionCalibratePage;        // "Option Calibrate"
extern UiPage gOptionsStatScreenPage;      // "Options - Stat Screen"
extern UiPage gOptionsTestScreenPage;      // "Options - Test Screen"
extern UiPage gOptionsNetworkScreenPage;   // "Options - Network Screen"

// Main page.
void OptionsMainInit();
void OptionsMainUpdate();

// Controls and calibration.
void OptionControlsInit();
void OptionControlsUpdate();
void OptionCalibrateInit();
void OptionCalibrateUpdate();
void OptionCalibrateExit();

// Game options. SaveGameOptions copies the Game page's widgets into the
// memory settings and writes them with the contest identity texts to the
// registry; it does nothing while the Game page is not current.
void OptionsGameInit();
void OptionsGameUpdate();
void OptionsGameExit();
void SaveGameOptions();
// Updates since the LED test began, plus 1; 0 while no test runs.
extern int32_t gLedTestCounter;

// Statistics, monitor test and network pages.
void OptionsStatInit();
void OptionsStatUpdate();
void OptionsTestInit();
void OptionsTestUpdate();
void OptionsNetworkInit();
void OptionsNetworkUpdate();
void OptionsNetworkExit();
// The titles of the twelve tracks by track number (circuit + 4 x length).
constexpr int32_t kTrackTitleCount = 12;
extern const char* const gTrackTitles[kTrackTitleCount];

// Sound options.
void OptionsSoundInit();
void OptionsSoundUpdate();
void OptionsSoundLoad();

// The page records' shared exit handler: nothing to do.
void OptionsPageExit();
