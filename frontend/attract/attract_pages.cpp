// The legal notice, the splash pages, the hand-off into the demo race and
// the intro-video page.
#include "frontend/attract/attract_pages.h"

#include <cstdio>

#include "frontend/arcade/lamps.h"
#include "frontend/arcade/led_display.h"
#include "frontend/arcade/names.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/daily_reboot.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/gamedb.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "net/net_game.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/window.h"
#include "race/player_controls.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"
#include "engine/viewport.h"
#include "video/fmv.h"

// The splash and legal-notice pages have their own hidden handlers because they do more than go to
// the chosen page; the video page uses the shared one directly.
UiPage gLicenseScreenPage = {LicenseInit, nullptr, LicenseUpdate, nullptr, LicenseHidden,
                             "License Screen"};
UiPage gDemosplashScreenPage = {DemosplashInit, nullptr, DemosplashUpdate, nullptr,
                                DemosplashHidden, "Demosplash Screen"};
UiPage gFmvScreenPage = {FmvPageInit, nullptr, FmvPageUpdate, nullptr, AttractPageHidden,
                         "FMV Screen"};

UiPage* gAttractNextPage = nullptr;
int32_t gSplashIndex = 0;
// The initial value is replaced by DemosplashInit before the splash page's update reads it.
int32_t gPageSeconds = 5;
int32_t gDemoCircuitStep = 0;
int32_t gDemoLengthStep = 0;
uint8_t gFmvStartPressed = 0;
uint8_t gFmvServicePressed = 0;
uint8_t gFmvViewPressed = 0;

namespace {

constexpr uint32_t kLicenseSeconds = 10;
constexpr int kTextLegalNotice = 43;
constexpr uint32_t kLampBit6 = 0x40;
constexpr int32_t kMinYeldTime = 3;
constexpr int32_t kSplashCount = 6;
constexpr int32_t kSplashPromptMovedFrom = 3;
constexpr float kSplashPromptX = 20.0f;
constexpr float kSplashPromptY = 16.0f;
constexpr int32_t kSilentCycles = 3;  // one cycle in three plays with sound
constexpr int32_t kSoundCycle = 1;
constexpr int32_t kSetupRaceMode = 2;

// The page frames have reached the seconds at the scene's frame rate.
bool PageTimeReached(uint32_t seconds) {
  // Time is counted in page frames, not by a clock: at a rate of 30, 10 seconds are reached at
  // frame 300. The seconds are widened to 64 bits before the product is formed.
  return UiGetPageFrames() >= uint64_t{seconds} * gSceneFrameRate;
}

// True on cycles 1, 4, 7 and so on. LicenseInit raises the counter from 0 before asking, so the
// first cycle after start-up is one with sound.
bool SoundCycle() { return gAttractCycle % kSilentCycles == kSoundCycle; }

// The splash's time in seconds, 0 for one that is skipped (4..6 only).
int32_t OptionalSplashTime(int32_t index) {
  // The default is 1 merely to be non-zero, so an index outside 4..6 does not count as unset.
  switch (index) {
    case 4: return gSplashTime;
    case 5: return gSplashTime2;
    case 6: return gSplashTime3;
    default: return 1;
  }
}

// From the index on, the first splash that is shown: 4, 5 and 6 whose time
// is 0 are passed over (past 6 means none).
int32_t SkipUnsetSplashes(int32_t index) {
  while (index >= 4 && index <= kSplashCount && OptionalSplashTime(index) == 0) ++index;
  // With times 0, 0 and 7, index 4 becomes 6; with all three 0 it becomes 7, which callers must
  // treat as past the end.
  return index;
}

// The demo race: the next demo track, the attract copy of the database, a
// single-machine race of 17 computer cars, through the loading page. A
// damaged copy skips that demo race: the record tables come next, as after
// the race.
void StartDemoRace() {
  // Set before the race so that the next splash page starts the series again at 1, also when the
  // race is skipped.
  gSplashIndex = 1;
  // Has to come before SetupSelectedRace, which reads the circuit and length chosen here.
  ChooseNextDemoTrack();
  ResetLamps();
  RewindCredits();
  gDestroyerRace = 0;
  SetupSelectedRace();
  // On refusal the track cycle has already moved on, so the next attempt uses the following track.
  // Leaving here also keeps the demo flag, game mode and car count untouched.
  if (gGameDb.LoadAttractCopy() == GameDb::AttractCopy::kRefused) {
    platform::DebugPrintf("Demo race on track %d skipped\n", gRaceSelection.GetTrackNumber());
    UiGotoPage(&gBestLapTimeScreenPage);
    return;
  }
  NetResetSlots();
  gRaceSelection.gameMode = kGameModeSingle;
  gAttractDemo = 1;
  gRaceSelection.aiCarCount = kDemoComputerCars;
  gGameDb.ResetEntrants();
  gRaceSelection.grid.Build();
  SceneGotoLoadingPage();
}

}  // namespace

// The sounding branch switches on the UI sounds only. The sound library is switched off in the
// silent case, and nothing here switches it on again.
void ApplyAttractSoundRule() {
  if (gDemoSound && SoundCycle()) {
    UiEnableSounds(true);
    return;
  }
  UiEnableSounds(false);
  CHORUS_SetEnabled(0);
}

void SetupSelectedRace() {
  const int32_t track = CircuitLengthToTrack(gRaceSelection.circuit, gRaceSelection.length);
  gGameDb.SetupRace("", static_cast<uint32_t>(track), kSetupRaceMode);
}

// Starts an attract cycle by clearing what a finished game or the technical menu may have left
// set, so later pages begin from a known state.
void LicenseInit() {
  DailyRebootNoteShown(platform::ClockTickMs());
  gCreditInPlay = 0;
  gCreditUnraced = 0;
  gOperatorMenuKeys = 0;
  gLampEffectsOff = 0;
  gGameStarted = 0;
  gMenuSounds = 0;
  gAiBonus = 0;
  gRecordTable = 0;
  gWheelSwap = 0;
  gWheelNavigation = 0;
  // Must precede ApplyAttractSoundRule, which decides from this counter whether the new cycle is
  // heard.
  ++gAttractCycle;
  LedPurge();
  ApplyAttractSoundRule();
  UiSetCursor(1);
  UiHideCursor();
  platform::WindowShowPointer(false);
  UiBuildBackdrop("UserInterface\\license");
  UiTextStyle small;
  small.font = gFontSmall;
  small.height = 12.0f;
  NewTextButton({5, 32, 635, 32}, GetText(kTextLegalNotice), kAlignLeft, small);
  ResetLamps();
  LampsOff(kLampBit6);
  BuildCreditOverlay(true);
  gLampsActive = 1;
  gAttractNextPage = nullptr;
}

// Once a page is chosen nothing more is read, so the choice cannot change during the fade-out;
// LicenseHidden acts on it afterwards.
void LicenseUpdate() {
  if (gAttractNextPage) return;
  // Later tests overwrite earlier ones: the time-out yields to the service key, that to VIEW, and
  // that to START. StartGameFromDemo is called only while START is down, and if it refuses, the
  // earlier choice stands.
  if (PageTimeReached(kLicenseSeconds)) gAttractNextPage = &gDemosplashScreenPage;
  if (IsKeyDown(kKeyCommandService)) gAttractNextPage = &gOptionsScreenPage;
  if (IsKeyDown(kKeyCommandView)) gAttractNextPage = &gBestLapTimeScreenPage;
  if (IsKeyDown(kKeyCommandStart) && StartGameFromDemo()) gAttractNextPage = &gCodeScreenPage;
  if (gAttractNextPage)
    UiFadeOutPage();
  else
    UpdateCreditOverlay(true);
}

// When the reboot check returns true no next page is requested. Otherwise the shared handler makes
// the switch.
void LicenseHidden() {
  // The daily reboot is never taken when START was pressed here.
  if (gAttractNextPage != &gCodeScreenPage && DailyRebootCheck(platform::ClockTickMs())) return;
  AttractPageHidden();
}

// The range is tested twice because skipping can itself run past the end: index 4 with all three
// optional times 0 becomes 7, then 1.
int32_t NormaliseSplashIndex(int32_t index) {
  if (index < 1 || index > kSplashCount) return 1;
  index = SkipUnsetSplashes(index);
  return index > kSplashCount ? 1 : index;
}

// Index 5 with language 2 gives "UserInterface\SplashITA02". For 4..6 the result points into a
// static buffer that the next such call overwrites, so use it before asking again.
const char* SplashBackdropName(int32_t index, int32_t language) {
  static char name[64];
  switch (index) {
    case 1: return "UserInterface\\yeld";
    case 2: return "UserInterface\\quarim";
    case 3: return "UserInterface\\bonus";
    default: break;
  }
  static const char* const kLanguageCodes[] = {"ENG", "FRA", "ITA", "POR", "SPN"};
  const char* code = language >= 1 && language <= 4 ? kLanguageCodes[language] : kLanguageCodes[0];
  std::snprintf(name, sizeof name, "UserInterface\\Splash%s%02d", code, index - 3);
  return name;
}

int32_t SplashSeconds(int32_t index) {
  switch (index) {
    case 1: return gYeldTime;
    case 2: return 5;
    case 3: return 10;
    default: return OptionalSplashTime(index);
  }
}

// The index is normalised first because the duration, backdrop, prompt position and voice all
// depend on it.
void DemosplashInit() {
  gSplashIndex = NormaliseSplashIndex(gSplashIndex);
  // This writes through to the race selection's own setting, and must come before SplashSeconds
  // reads it for splash 1.
  if (gYeldTime < kMinYeldTime) gYeldTime = kMinYeldTime;
  gPageSeconds = SplashSeconds(gSplashIndex);
  UiBuildBackdrop(SplashBackdropName(gSplashIndex, gLanguage));
  BuildCreditOverlay(true);
  // Done after the overlay is built, and only if there is a prompt label to move.
  if (gSplashIndex >= kSplashPromptMovedFrom && gPromptLabel) {
    gPromptLabel->SetPosition(kSplashPromptX, kSplashPromptY);
    gPromptLabel->SetAlignment(kAlignLeft);
  }
  if (gSplashIndex == 1 && gDemoSound && SoundCycle()) PlayVoice("Yeldarcadesplash.wav");
  gAttractNextPage = nullptr;
}

void DemosplashUpdate() {
  if (gAttractNextPage) return;
  // Choosing this same page is the signal for "time is up": DemosplashHidden takes it to mean the
  // next splash or the demo race.
  if (PageTimeReached(static_cast<uint32_t>(gPageSeconds))) gAttractNextPage = &gDemosplashScreenPage;
  if (IsKeyDown(kKeyCommandService)) gAttractNextPage = &gOptionsScreenPage;
  if (IsKeyDown(kKeyCommandView)) gAttractNextPage = &gBestLapTimeScreenPage;
  if (IsKeyDown(kKeyCommandEscape)) gAttractNextPage = &gLicenseScreenPage;
  // START overrides whatever was chosen above and leaves at once. Index 0 is normalised to 1, so
  // the next splash page starts the series from its beginning.
  if (IsKeyDown(kKeyCommandStart) && StartGameFromDemo()) {
    gAttractNextPage = &gCodeScreenPage;
    gSplashIndex = 0;
    UiFadeOutPage();
    return;
  }
  if (gAttractNextPage) {
    // Leaving by a key restarts the series later; after a time-out the index must survive, since
    // DemosplashHidden advances from it.
    if (gAttractNextPage != &gDemosplashScreenPage) gSplashIndex = 0;
    UiFadeOutPage();
  } else {
    UpdateCreditOverlay(true);
  }
}

// The index advances only here, once the page is gone, so it names the visible splash throughout.
// After splash 3, with only the second optional time set, 4 is passed over and 5 is shown; with
// none set the index reaches 7 and the demo race starts.
void DemosplashHidden() {
  if (gAttractNextPage != &gDemosplashScreenPage) {
    AttractPageHidden();
    return;
  }
  gSplashIndex = SkipUnsetSplashes(gSplashIndex + 1);
  if (gSplashIndex <= kSplashCount) {
    UiGotoPage(&gDemosplashScreenPage);
    return;
  }
  StartDemoRace();
}

// Circuits 0..2 use lengths 1 and 2 while circuit 3 uses 0 and 1. The first round is therefore 0 +
// 4 * 1 = 4, then 5, 6 and 3 + 4 * 0 = 3; the flipped length step then gives 8, 9, 10 and 7.
void ChooseNextDemoTrack() {
  gRaceSelection.circuit = gDemoCircuitStep;
  gRaceSelection.length = gDemoCircuitStep < 3 ? 1 + gDemoLengthStep : gDemoLengthStep;
  if (++gDemoCircuitStep == 4) {
    gDemoCircuitStep = 0;
    gDemoLengthStep ^= 1;
  }
}

// The fallback keeps the loop going if a page is hidden before its update has chosen a successor.
void AttractPageHidden() {
  if (!gAttractNextPage) gAttractNextPage = &gLicenseScreenPage;
  UiGotoPage(gAttractNextPage);
}

void FmvPageInit() {
  UiSetFadeSpeed(1.0f);
  UiSetCursor(0);
  // The intro is silent when the attract loop plays without sound; the
  // silence is the intro's alone and ends with it (see FmvPageUpdate).
  FmvSetAudioDisabled(gDemoSound ? 0 : 1);
  FmvSetVolume(GetFmvVolume(), 0);
  // Scaled to the UI's viewport; to the display mode's size without one.
  const N3D_VIEWPORT* viewport = UiGetViewport();
  const int32_t width = viewport ? viewport->width : -1;
  const int32_t height = viewport ? viewport->height : -1;
  FmvOpenOnScreen("data\\fmv\\qz_intro.vtc", 0, 0, width, height);
  // What was pressed during an earlier showing must not choose this one's
  // successor.
  gFmvStartPressed = gFmvServicePressed = gFmvViewPressed = 0;
  gAttractNextPage = nullptr;
}

// Keys pressed during playback only set a flag and close the video. The successor is chosen in one
// place below, whether the video was closed or ran to its end.
void FmvPageUpdate() {
  if (FmvIsPlaying()) {
    if (IsKeyDown(kKeyCommandEscape)) FmvClose();
    if (IsKeyDown(kKeyCommandService)) {
      gFmvServicePressed = 1;
      FmvClose();
    }
    if (IsKeyDown(kKeyCommandView)) {
      gFmvViewPressed = 1;
      FmvClose();
    }
    if (IsKeyDown(kKeyCommandStart)) {
      // A refused START ends this frame's update with its flag still clear, so it does not close
      // the video.
      if (!StartGameFromDemo()) return;
      gFmvStartPressed = 1;
      FmvClose();
    }
  }
  if (FmvIsPlaying() || gAttractNextPage) return;
  // The intro's silence ends with it; a race decides its wall video's sound.
  FmvSetAudioDisabled(0);
  UiSetCursor(1);
  // The splash page is the default, and the later lines win: START over VIEW over service, the
  // same precedence as on the legal notice.
  gAttractNextPage = &gDemosplashScreenPage;
  if (gFmvServicePressed) gAttractNextPage = &gOptionsScreenPage;
  if (gFmvViewPressed) gAttractNextPage = &gBestLapTimeScreenPage;
  if (gFmvStartPressed) gAttractNextPage = &gCodeScreenPage;
  UiFadeOutPage();
}
