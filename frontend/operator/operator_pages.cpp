// The technical menu's main page "Options Screen": the six sub-page
// buttons, the language, the factory defaults, the price of a credit, the
// clearing of the credits and the way back to the attract loop.
#include "frontend/operator/operator_pages.h"

#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/operator/operator_actions.h"
#include "frontend/operator/operator_widgets.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/texts.h"
#include "race/player_controls.h"
#include "platform/debug_output.h"
#include "platform/window.h"
#include "sound/chorus.h"

UiPage gOptionsScreenPage = {OptionsMainInit, OptionsPageExit, OptionsMainUpdate, nullptr, nullptr,
                             "Options Screen"};

namespace {

constexpr int kTextTitle = 131;
constexpr int kTextLanguage = 602;
constexpr int kTextFirstLanguage = 603;
constexpr int kTextFactoryDefaults = 572;
constexpr int kTextCreditFor = 550;
constexpr int kTextFirstCoins = 551;
constexpr int kTextClearCredits = 563;
constexpr int kTextExit = 539;
constexpr int32_t kLanguages = kOperatorLanguages;
constexpr int32_t kCoinCounts = 5;

struct PageButton {
  int text;
  UiPage* page;
};
const PageButton kPageButtons[] = {
    {132, &gOptionsGameScreenPage},    {134, &gOptionsSoundScreenPage},
    {135, &gOptionControlsPage},       {592, &gOptionsStatScreenPage},
    {562, &gOptionsTestScreenPage},    {599, &gOptionsNetworkScreenPage},
};
constexpr int kPageButtonCount = int(sizeof kPageButtons / sizeof kPageButtons[0]);

const char* gLanguageLabels[kLanguages];
const char* gCoinLabels[kCoinCounts];

struct MainPage {
  TextButton* pages[kPageButtonCount] = {};
  Selector* language = nullptr;
  Selector* factoryDefaults = nullptr;
  Selector* coins = nullptr;
  Selector* clearCredits = nullptr;
  TextButton* exit = nullptr;
};
MainPage gMain;

// Step S: the main page's two settings are stored on every page change.
void StoreSettings() {
  StoreMainPageSettings(IndexOf(gMain.coins, 0), IndexOf(gMain.language, gLanguage));
}

}  // namespace

void OptionsPageExit() {}

void OptionsMainInit() {
  LogOperatorPage(gOptionsScreenPage.name);
  gOperatorMenuKeys = 1;
  gFmvServicePressed = 0;
  gMenuSounds = 1;
  gWheelNavigation = 0;
  UiSetCursor(kUiCursorNormal);
  UiHideCursor();
  platform::WindowShowPointer(false);
  UiEnableSounds(true);
  CHORUS_SetEnabled(1);
  BuildTitleBackground(GetText(kTextTitle), true);

  for (int i = 0; i < kLanguages; ++i) gLanguageLabels[i] = GetText(kTextFirstLanguage + i);
  for (int i = 0; i < kCoinCounts; ++i) gCoinLabels[i] = GetText(kTextFirstCoins + i);
  FillOneShotLabels();

  gMain = MainPage{};
  float y = 380.0f;
  for (int i = 0; i < kPageButtonCount; ++i, y -= 30.0f)
    gMain.pages[i] = NewPageButton({40, y, 440, y + 25}, GetText(kPageButtons[i].text),
                                   gStyleMain20White);
  gMain.language = NewOptionSelector(40, 200, GetText(kTextLanguage), gLanguageLabels, kLanguages);
  if (gMain.language) gMain.language->SetIndex(gLanguage);
  gMain.factoryDefaults = NewOneShotSelector(40, 180, GetText(kTextFactoryDefaults));
  gMain.coins = NewOptionSelector(40, 140, GetText(kTextCreditFor), gCoinLabels, kCoinCounts);
  gMain.clearCredits = NewOneShotSelector(40, 115, GetText(kTextClearCredits));
  // A stored price outside the five labels shows as the nearest one and is
  // stored so when the page is left.
  if (gMain.coins) gMain.coins->SetIndex(CoinsByCreditShown(RegGetInt("CoinsByCredit", 1)) - 1);

  gMain.exit = NewGreenButton({40, 30, 440, 55}, GetText(kTextExit));
  if (gMain.exit) {
    gMain.exit->WarpMouse();
    gMain.exit->SetFocusable(true);
    gMain.exit->SetHighlighted(true);
    gMain.exit->SetSelectable(true);
    gMain.exit->SetFocused(true);
  }
  NewHelpLine();
}

void OptionsMainUpdate() {
  if (OneShotFired(gMain.clearCredits)) {
    WarpTo(gMain.coins);
    ClearCredits();
  }
  if (OneShotFired(gMain.factoryDefaults)) {
    WarpTo(gMain.coins);
    RestoreFactoryDefaults();
    if (gMain.coins) gMain.coins->SetIndex(0);
  }
  for (int i = 0; i < kPageButtonCount; ++i) {
    if (Activated(gMain.pages[i])) {
      StoreSettings();
      UiGotoPage(kPageButtons[i].page);
      return;
    }
  }
  // "Exit technical menu", or Esc: the keyboard of a cabinet without its
  // wheel moves the focus with START and VIEW but activates nothing, and
  // leaves the menu with the key that leaves the other pages it opens.
  if (Activated(gMain.exit) || IsKeyDown(kKeyCommandEscape)) {
    StoreSettings();
    if (!CloseGameDb()) platform::DebugOutput("operator menu: the game database was not saved\n");
    if (!ExportRegistryFile())
      platform::DebugOutput("operator menu: the registry export file was not rewritten\n");
    platform::DebugOutput("operator menu: left for the attract loop\n");
    UiGotoPage(&gLicenseScreenPage);
  }
}
