// "Options - Game Screen": free play, the multiplayer menu, the gauges,
// difficulty and opponents, units, the contest switches, the contest
// identity texts, the LED display test and the two resets.
#include "frontend/arcade/led_display.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/operator/operator_actions.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/operator/operator_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_slider.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"

// Runs the operator's game options page. OptionsGameInit builds the widgets into gGame and sets
// them from the contest variables and the registry; OptionsGameUpdate then polls them. Both ways
// out call SaveGameOptions before changing page: it copies the widgets into the memory settings
// and writes those to the registry in one call. The LED test is a counter which the update
// advances, so the page stays usable while it runs.
UiPage gOptionsGameScreenPage = {OptionsGameInit, OptionsGameExit, OptionsGameUpdate, nullptr,
                                 nullptr, "Options - Game Screen"};

int32_t gLedTestCounter = 0;

namespace {

constexpr int kTextOk = 3;
constexpr int kTextGame = 151;
constexpr int kTextFreePlay = 534;
constexpr int kTextMultiPlayer = 540;
constexpr int kTextGauges = 547;
constexpr int kTextResetScores = 543;
constexpr int kTextResetCodes = 601;
constexpr int kTextDifficulty = 542;
constexpr int kTextOpponents = 595;
constexpr int kTextUnits = 586;
constexpr int kTextKm = 587;
constexpr int kTextMiles = 588;
constexpr int kTextLedTest = 589;
constexpr int kTextTesting = 590;
// Difficulty and opponents run from 0 to 10, so the fallback of 5 used at init is the middle of
// the bar.
constexpr int32_t kSliderMax = 10;
// The LED test: the value 888 with three full levels and the fourth
// stepping through 11..19 every 5 updates, for 200 updates.
constexpr int32_t kLedTestUpdates = 200;
constexpr int32_t kLedTestValue = 888;
constexpr int32_t kLedTestLevel = 200;

// Index 0 or 1 is the value stored as "Units". OptionsGameInit replaces both strings with game
// texts before the selector is built.
const char* gUnitLabels[2] = {"KM", "Miles"};
// Init replaces entry 1; entry 0 is the one the row goes back to when the test ends.
const char* gLedTestLabels[2] = {"", "Testing ..."};
const char* const kContestLabels[2] = {"Off", "On"};

// A pointer stays null if its widget could not be made, hence the null checks before direct calls.
struct GamePage {
  Selector* freePlay = nullptr;
  Selector* multiPlayer = nullptr;
  Selector* gauges = nullptr;
  Selector* resetScores = nullptr;
  Selector* resetCodes = nullptr;
  SliderWidget* difficulty = nullptr;
  SliderWidget* opponents = nullptr;
  Selector* units = nullptr;
  Selector* ledTest = nullptr;
  Selector* contests[3] = {};
  TextButton* internet = nullptr;
  TextButton* ok = nullptr;
};
GamePage gGame;
// True from the end of widget building until the page's exit handler. gGame is not cleared on
// exit, so this flag is what keeps SaveGameOptions away from the widgets of a page that has gone.
bool gGamePageBuilt = false;

SliderWidget* NewOptionSlider(float y, const char* label) {
  const float bar[4] = {415, y, 615, y + 30};
  SliderWidget* slider = NewSlider(40, y, label, gStyleMain15White, bar, true, kSlideFromRight);
  if (slider) slider->SetRange(0, kSliderMax);
  return slider;
}

void SetSliderFromRegistry(SliderWidget* slider, const char* name, int32_t fallback) {
  SetSliderShown(slider, RegGetInt(name, fallback), name);
}

// Reduces the selector to 0 or 1 for the byte settings; an index or fallback other than 1 comes
// out as 0.
int32_t Flag(const Selector* selector, int32_t fallback) {
  return IndexOf(selector, fallback) == 1 ? 1 : 0;
}

}  // namespace

void OptionsGameInit() {
  LogOperatorPage(gOptionsGameScreenPage.name);
  gLedTestCounter = 0;
  FillOffOnLabels();
  FillOneShotLabels();
  gUnitLabels[0] = GetText(kTextKm);
  gUnitLabels[1] = GetText(kTextMiles);
  gLedTestLabels[1] = GetText(kTextTesting);
  BuildTitleBackground(GetText(kTextGame), true);

  // Drops the pointers of the previous visit before new widgets are made.
  gGame = GamePage{};
  gGame.freePlay = NewOptionSelector(40, 380, GetText(kTextFreePlay), gOffOnLabels, 2);
  gGame.multiPlayer = NewOptionSelector(40, 360, GetText(kTextMultiPlayer), gOffOnLabels, 2);
  gGame.gauges = NewOptionSelector(40, 340, GetText(kTextGauges), gOffOnLabels, 2);
  gGame.resetScores = NewOneShotSelector(40, 310, GetText(kTextResetScores));
  gGame.resetCodes = NewOneShotSelector(40, 290, GetText(kTextResetCodes));
  gGame.difficulty = NewOptionSlider(250, GetText(kTextDifficulty));
  gGame.opponents = NewOptionSlider(210, GetText(kTextOpponents));
  gGame.units = NewOptionSelector(40, 180, GetText(kTextUnits), gUnitLabels, 2);
  gGame.ledTest = NewOptionSelector(40, 150, GetText(kTextLedTest), gLedTestLabels, 2);
  gGame.contests[0] = NewOptionSelector(40, 120, "World Contest", kContestLabels, 2);
  gGame.contests[1] = NewOptionSelector(40, 100, "NAtional Contest", kContestLabels, 2);
  gGame.contests[2] = NewOptionSelector(40, 80, "Regional Contest", kContestLabels, 2);
  gGame.internet = NewPageButton({40, 60, 440, 85}, "Internet Settings...", gStyleMain15White);
  gGame.ok = NewGreenButton({40, 30, 440, 55}, GetText(kTextOk));
  WarpTo(gGame.ok);
  gGamePageBuilt = true;

  // The contests come from memory, not from the registry like the settings below. A value other
  // than 1 leaves the new selector at its starting index.
  const int32_t* contests[3] = {&gWorldContest, &gNationalContest, &gRegionalContest};
  for (int i = 0; i < 3; ++i)
    if (gGame.contests[i] && *contests[i] == 1) gGame.contests[i]->SetIndex(1);
  // A registry value other than 1 shows as off, so a stray number cannot become an index outside
  // the two labels.
  if (gGame.freePlay) gGame.freePlay->SetIndex(RegGetInt("FreePlay", 0) == 1 ? 1 : 0);
  if (gGame.multiPlayer) gGame.multiPlayer->SetIndex(RegGetInt("MultiPlayer", 0) == 1 ? 1 : 0);
  SetSliderFromRegistry(gGame.difficulty, "Difficulty", 5);
  SetSliderFromRegistry(gGame.opponents, "CarAI", 5);
  if (gGame.gauges) gGame.gauges->SetIndex(RegGetInt("DisplayGauges", 0) == 1 ? 1 : 0);
  if (gGame.units) gGame.units->SetIndex(RegGetInt("Units", 0) == 1 ? 1 : 0);
}

// Leaving the page ends a running LED test; its widgets go with it.
void OptionsGameExit() {
  gLedTestCounter = 0;
  gGamePageBuilt = false;
}

void SaveGameOptions() {
  if (!gGamePageBuilt) return;
  int32_t* contests[3] = {&gWorldContest, &gNationalContest, &gRegionalContest};
  // The present value is the fallback. The raw index is kept in memory and reduced to 0 or 1 in
  // the registry write below.
  for (int i = 0; i < 3; ++i) *contests[i] = IndexOf(gGame.contests[i], *contests[i]);
  gFreePlay = uint8_t(Flag(gGame.freePlay, gFreePlay));
  gMultiPlayer = uint8_t(Flag(gGame.multiPlayer, gMultiPlayer));
  gDisplayGauges = uint8_t(Flag(gGame.gauges, gDisplayGauges));
  // Without its slider a setting keeps its old value, and that value is what gets written back.
  if (gGame.difficulty) gDifficulty = gGame.difficulty->GetValue();
  if (gGame.opponents) gCarAI = gGame.opponents->GetValue();
  gUnits = uint8_t(Flag(gGame.units, gUnits));

  // The page's settings in one write: the internet user never stands with
  // another user's password after a stop.
  RegSetValues({{"WorldContest", gWorldContest == 1 ? 1 : 0},
                {"NationalContest", gNationalContest == 1 ? 1 : 0},
                {"RegionalContest", gRegionalContest == 1 ? 1 : 0},
                {"FreePlay", gFreePlay},
                {"MultiPlayer", gMultiPlayer},
                {"DisplayGauges", gDisplayGauges},
                {"Difficulty", gDifficulty},
                {"CarAI", gCarAI},
                {"Units", gUnits},
                {"RecordDemo", gRecordDemo},
                {"LocalName", gLocalName},
                {"CityName", gCityName},
                {"CountryName", gCountryName},
                {"InternetPhone", gInternetPhone},
                {"InternetUser", gInternetUser},
                {"InternetPassword", gInternetPassword}});
}

void OptionsGameUpdate() {
  if (gLedTestCounter > 0) {
    // The counter is 1 when the test is started, so the first update here makes it 2. It ends at
    // 201, after 200 updates that each sent a value to the display.
    ++gLedTestCounter;
    gLedEvent = 0;
    // Integer division holds a level for five updates: counter 5 gives 1 % 9 + 11 = 12, counter 40
    // gives 19, and counter 45 wraps back to 11.
    LedShowValue(kLedTestValue, kLedTestLevel, kLedTestLevel, kLedTestLevel,
                 (gLedTestCounter / 5) % 9 + 11);
    if (gLedTestCounter > kLedTestUpdates) {
      gLedTestCounter = 0;
      if (gGame.ledTest) {
        // Undoes what the start of the test did to the row, so that it can be chosen again.
        gGame.ledTest->SetFocusable(true);
        gGame.ledTest->SetIndex(0);
      }
    }
  }
  if (OneShotFired(gGame.resetScores)) {
    WarpTo(gGame.difficulty);
    ResetHighScores();
  }
  if (OneShotFired(gGame.resetCodes)) {
    WarpTo(gGame.difficulty);
    ResetCodesDatabase();
  }
  if (Activated(gGame.internet)) {
    // Saving has to come before the page change: once OptionsGameExit has cleared gGamePageBuilt,
    // SaveGameOptions returns without storing anything.
    SaveGameOptions();
    gInternetField = 0;
    // Hands this page to the name screen as its next page, so the operator can come back here.
    gInternetNameNextPage = &gOptionsGameScreenPage;
    UiGotoPage(&gInternetNameScreenPage);
    return;
  }
  if (Activated(gGame.ok)) {
    SaveGameOptions();
    UiGotoPage(&gOptionsScreenPage);
    return;
  }
  // The counter check keeps a second activation from restarting a test in progress; the row also
  // gives up its focus until the test ends.
  if (Activated(gGame.ledTest) && gLedTestCounter == 0) {
    gLedTestCounter = 1;
    gGame.ledTest->SetFocusable(false);
    LedShowIdle(true);
  }
}
