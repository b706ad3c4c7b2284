// The UI process, the page record switch and the fades between pages.
#include "frontend/ui/ui_process.h"

#include "frontend/arcade/names.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_input_tasks.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_widgets.h"
#include "input/input_devices.h"
#include "input/text_entry.h"
#include "platform/debug_output.h"
#include "math/random.h"
#include "race/player_controls.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"

UiPage gStartPage = gLicenseScreenPage;
Process* gUiProcess = nullptr;
UiPage* gCurrentPage = nullptr;
UiPage* gPendingPage = nullptr;
int32_t gFadedFrames = 0;
int32_t gFadedFramesNeeded = 1;
uint8_t gUiSoundsOn = 1;
uint32_t gUiSound = 0;
uint8_t gUiFreeing = 0;
uint8_t gUiHidden = 0;
Process* gTextEntryTask = nullptr;
Process* gKeyCaptureTask = nullptr;

namespace {

constexpr uint32_t kUiWait = PROCESS_TIMER | PROCESS_WANTS_STOP;
constexpr float kUiUpdatesPerSecond = 30.0f;
constexpr float kFadeInSeconds = 2.0f;
constexpr float kFadeOutSeconds = 0.5f;
constexpr float kFadeInStep = 1.0f / (kFadeInSeconds * kUiUpdatesPerSecond);
constexpr float kFadeOutStep = 1.0f / (kFadeOutSeconds * kUiUpdatesPerSecond);
constexpr int kOverlayPass = 2;

uint8_t gPageShown = 0;
float gPageFade = 0.0f;
float gFadeStep = kFadeInStep;
uint32_t gPageFrames = 0;
uint8_t gPageHiddenDone = 0;

// A page coming in has drawn no static frame yet: the count of the page
// before it would end a loading page's scene before it is seen.
void StartFadeIn() {
  if (gPageShown) return;
  gStaticPage = 0;
  gStaticFrames = 0;
  gPageShown = 1;
  gPageFrames = 0;
  UiPlaySound(kUiSoundFadeIn);
  UiRearmPanelTransition();
  gFadeStep = kFadeInStep;
}

void StartFadeOut() {
  gPageShown = 0;
  gPageHiddenDone = 0;
  gFadedFrames = 0;
  UiPlaySound(kUiSoundFadeOut);
  UiRearmPanelTransition();
  gFadeStep = kFadeOutStep;
}

void DestroyInputTasks() {
  UiStopKeyCaptureTask();
  UiStopTextEntryTask();
}

// The current page is out of sight: its exit, its widgets and its input
// tasks go (the tasks already went with the world while freeing).
void LeaveCurrentPage() {
  if (gCurrentPage && gCurrentPage->exit) gCurrentPage->exit();
  UiDestroyPageWidgets();
  if (!gUiFreeing) DestroyInputTasks();
  gCurrentPage = nullptr;
}

// Brings the page in after the previous one has been left; a page whose
// init made itself shown keeps that fade.
void EnterPage(UiPage* page) {
  UiSetPageNow(page);
  StartFadeIn();
  gPendingPage = nullptr;
}

void FadeProgress() {
  if (gPageShown) {
    if (gPageFade < 1.0f) {
      gPageFade += gFadeStep;
      if (gPageFade >= 1.0f) {
        gPageFade = 1.0f;
        gStaticFrames = 0;
        if (gCurrentPage && gCurrentPage->shown) gCurrentPage->shown();
      }
    }
    return;
  }
  if (gPageFade > 0.0f) {
    if (gSoftwareDevice) {
      gPageFade = 0.0f;
    } else {
      gPageFade -= gFadeStep;
      if (gPageFade < 0.0f) gPageFade = 0.0f;
      if (gPageFade > 0.0f) return;
    }
  }
  // The faded picture must have been drawn before the page is taken down.
  if (IsRenderPassEnabled(kOverlayPass) && gFadedFrames <= gFadedFramesNeeded) return;
  if (gPageHiddenDone) return;
  gPageFade = 0.0f;
  if (gCurrentPage && gCurrentPage->hidden) gCurrentPage->hidden();
  gPageHiddenDone = 1;
  if (gPendingPage) {
    LeaveCurrentPage();
    EnterPage(gPendingPage);
  }
}

}  // namespace

void SetStartPage(const UiPage& page) {
  gStartPage = page;
  SetTitleVariant(RandBAlt() & 3);
}

void UiSetPageNow(UiPage* page) {
  UiResetFocus();
  UiCancelActivation();
  gUiHidden = 0;
  // Both tasks first run at the next scheduler pass, after the init below
  // has built the page's widgets.
  UiStartTextEntryTask();
  UiStartKeyCaptureTask();
  if (page && page->init) page->init();
  gCurrentPage = page;
  // One line per page, so a run without a screen still tells where it is.
  if (page && page->name) platform::DebugPrintf("Page: %s\n", page->name);
}

void UiFadeInPage() { StartFadeIn(); }

bool UiFadeOutPage() {
  if (!gPageShown) return false;
  StartFadeOut();
  return true;
}

void UiSetFadeSpeed(float seconds) {
  gFadeStep = seconds == 0.0f ? 1.0f : 1.0f / (seconds * kUiUpdatesPerSecond);
}

void UiEnableSounds(bool on) { gUiSoundsOn = on ? 1 : 0; }

void UiPlaySound(int32_t soundId) {
  if (gUiSoundsOn) PlayEffectAlways(&gUiSound, soundId, 0, 1, 3, 0, nullptr);
}

void UiGotoPage(UiPage* page) {
  gPendingPage = page;
  if (gPageShown) {
    StartFadeOut();
    return;
  }
  if (gPageFade != 0.0f) return;  // the running fade-out switches to it
  if (gCurrentPage) LeaveCurrentPage();
  EnterPage(page);
}

void UiUpdate() {
  ++gPageFrames;
  if (gPageFade > 0.0f) UiUpdateWidgets();
  FadeProgress();
}

// The menu control (record 21) gets the menu map as a keyboard control,
// which also enables the keyboard (the cabinet's buttons), then moves to
// joystick 0 (the cabinet's wheel) when one is present.
void UiAssignMenuControl() {
  ControlMap map;
  BuildDefaultControlMap(kMapKindMenu, &map);
  AssignPlayerControl(kControlKeyboard, kMenuControlRecord, map);
  InputDevice joystick{};
  if (InputGetDevice(0, &joystick) && (joystick.flags & kInputPresent))
    AssignPlayerControl(kControlJoystick0, kMenuControlRecord, map);
}

uint32_t UiProcessStart(Process* p) {
  gUiProcess = p;
  UiAssignMenuControl();
  SetRenderPassEnabled(kOverlayPass, true);
  UiSetPageNow(&gStartPage);
  UiFadeInPage();
  ProcessSetFunction(p, UiProcessStep);
  const uint32_t bits = ProcessWait(p, kUiWait, 0, 1);
  TextEntrySetKeyFilter(UiKeyFilter);
  return bits;
}

uint32_t UiProcessStep(Process* p) {
  if (p->wakeBits & PROCESS_STOPPING) {
    gUiProcess = nullptr;
    return 0;
  }
  UiUpdate();
  return ProcessWait(p, kUiWait, 0, 1);
}

void UiRunOnce() {
  if (!gUiProcess) return;
  if (gUiProcess->wakeBits & PROCESS_STOPPING) {
    gUiProcess = nullptr;
    return;
  }
  UiUpdate();
  ProcessWait(gUiProcess, kUiWait, 0, 1);
}

void UiResetPageState() {
  gUiProcess = nullptr;
  gCurrentPage = nullptr;
  gPendingPage = nullptr;
  gTextEntryTask = nullptr;
  gKeyCaptureTask = nullptr;
  gPageShown = 0;
  gPageFade = 0.0f;
  gFadeStep = kFadeInStep;
  gPageFrames = 0;
  gPageHiddenDone = 0;
  gFadedFrames = 0;
  gFadedFramesNeeded = gSoftwareDevice ? -1 : 1;
  gUiFreeing = 0;
  gUiHidden = 0;
}

uint32_t UiGetPageFrames() { return gPageFrames; }
float UiGetFade() { return gPageFade; }
bool UiIsPageShown() { return gPageShown != 0; }
