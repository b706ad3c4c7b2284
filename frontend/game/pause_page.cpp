#include "frontend/game/pause_page.h"

#include "frontend/attract/attract_pages.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_message_box.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"
#include "video/fmv.h"

UiPage gPauseScreenPage = {PauseInit, PauseExit, PauseUpdate, nullptr, PauseHidden, "Pause Screen"};

namespace {

constexpr int kTextContinue = 41;
constexpr int kTextWarningTitle = 48;
constexpr int kTextRestart = 347;
constexpr int kTextTerminateSession = 398;
constexpr int kTextQuitSession = 399;
constexpr int kTextPause = 401;
constexpr int kTextQuitRace = 408;
constexpr int kTextAreYouSure = 409;
constexpr int kOverlayPass = 2;
constexpr int kMenuKeys = 1;
constexpr int kRaceKeys = 0;

TextButton* gContinueButton = nullptr;
TextButton* gRestartButton = nullptr;
TextButton* gQuitButton = nullptr;
uint8_t gResumeRequested = 0;
uint8_t gRestartRequested = 0;
uint8_t gQuitRequested = 0;
// Whether the overlay pass was on when the page opened: the resume leaves
// it as the race had it.
bool gOverlayWasOn = false;
// Esc continues the race, as the continue button does: a keyboard without
// a wheel gives no menu commands, and Esc opened the page. A press counts
// once the page is open (not the one that opened it, in the frame it
// opened).
constexpr uint32_t kEscapeCommand = 0x1000;
bool gEscapeCounts = false;

// Asks "Are you sure?". The box runs UI frames of its own: in a network game
// the race goes on meanwhile and may leave this page, so the answer counts
// only while the page and its buttons are still there.
bool ConfirmedOnThisPage() {
  const bool yes = UiMessageBox(kMsgBoxYesNo, GetText(kTextWarningTitle), true, GetText(kTextAreYouSure)) ==
                   kMsgBoxResultYes;
  return yes && gCurrentPage == &gPauseScreenPage && gQuitButton != nullptr;
}

bool PageStillUp() { return gCurrentPage == &gPauseScreenPage && gQuitButton != nullptr; }

}  // namespace

void OpenPause(bool pauseMedia) {
  if (!gRaceSelection.IsNetworkGame()) {
    if (pauseMedia) {
      FmvSetPaused(1);
      PauseAudio();
      SceneSetPaused(true);
    }
    gPaused = 1;
  }
  if (!gPauseMenuOpen) UiGotoPage(&gPauseScreenPage);
}

void PauseInit() {
  gPauseMenuOpen = 1;
  const bool network = gRaceSelection.IsNetworkGame();
  const float panel[4] = {0.0f, 0.0f, 0.3f, 1.0f};
  new PanelBox({100, 340, 540, 385}, panel, false, panel, true, kSlideNone, 0.0f, 0.5f);
  new PanelBox({120, 262, 460, 328}, panel, false, panel, true, kSlideNone, 0.0f, 0.5f);
  new PanelBox({120, 127, 460, 168}, panel, false, panel, true, kSlideNone, 0.0f, 0.5f);
  new ImageWidget(107, 280, 128, 128, "UserInterface\\logos\\bc_badge", 1.0f, kSlideNone);
  if (!network) NewTextButton({100, 345, 540, 380}, GetText(kTextPause), kAlignCentre, gStyleMain40Yellow);
  gContinueButton = new TextButton({140, 295, 440, 320}, GetText(kTextContinue), kAlignCentre, gStyleMain20White, 0);
  gRestartButton = new TextButton({140, 270, 440, 295}, GetText(kTextRestart), kAlignCentre, gStyleMain20White, 0);
  const int quitText = !network ? kTextQuitRace : gNetGame.IsHost() ? kTextTerminateSession : kTextQuitSession;
  gQuitButton = new TextButton({140, 135, 440, 160}, GetText(quitText), kAlignCentre, gStyleMain20White, 0);
  if (network) {
    gRestartButton->SetShown(false);
    gRestartButton->SetFocusable(false);
  }
  gContinueButton->WarpMouse();
  if (UiGetCursor() == 0) UiSetCursor(1);
  gResumeRequested = gRestartRequested = gQuitRequested = 0;
  gEscapeCounts = !IsKeyDown(kEscapeCommand);
  SelectKeyTable(kMenuKeys);
  gOverlayWasOn = IsRenderPassEnabled(kOverlayPass) != 0;
  SetRenderPassEnabled(kOverlayPass, true);
}

// The buttons go with the page's widgets.
void PauseExit() { gContinueButton = gRestartButton = gQuitButton = nullptr; }

void PauseUpdate() {
  if (!PageStillUp()) return;
  const bool escape = IsKeyDown(kEscapeCommand);
  if (escape && gEscapeCounts && !gResumeRequested) {
    platform::DebugOutput("Pause: Esc continues the race\n");
    gResumeRequested = 1;
    UiFadeOutPage();
  }
  if (!escape) gEscapeCounts = true;
  if (gContinueButton->WasActivated()) {
    gResumeRequested = 1;
    UiFadeOutPage();
  }
  if (gRestartButton->WasActivated()) {
    if (ConfirmedOnThisPage()) {
      UiFadeOutPage();
      gRestartRequested = 1;
    }
    if (!PageStillUp()) return;
    gRestartButton->WarpMouse();
  }
  if (gQuitButton->WasActivated()) {
    const bool quit = gRaceSelection.IsNetworkGame() || ConfirmedOnThisPage();
    if (!PageStillUp()) return;
    if (quit) {
      gQuitRequested = 1;
      UiFadeOutPage();
      StopMusic();
    }
    gQuitButton->WarpMouse();
  }
}

void PauseHidden() {
  if (gResumeRequested) {
    gPaused = 0;
    SceneSetPaused(false);
    FmvSetPaused(0);
    ResumeAudio();
    SelectKeyTable(kRaceKeys);
    // The overlay goes back to what the race had: the HUD draws in the 3D
    // pass and stays as it was.
    SetRenderPassEnabled(kOverlayPass, gOverlayWasOn);
    gResumeRequested = 0;
    platform::DebugOutput("Pause: the race goes on\n");
  }
  if (gRestartRequested) {
    platform::DebugOutput("Pause: the race starts again\n");
    SceneRestartRace();
  }
  if (gQuitRequested) {
    platform::DebugOutput("Pause: the race is left for the attract loop\n");
    SceneEndRace(&gLicenseScreenPage, 0, true);
  }
  gPauseMenuOpen = 0;
}
