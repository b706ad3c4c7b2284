// The UI process, the page record switch and the fades between pages.
#include "frontend/ui/ui_process.h"

#include "frontend/arcade/names.h"
#include "frontend/attract/attract_pages.h"
#include "input/input_devices.h"
#include "math/random.h"
#include "race/player_controls.h"

UiPage gStartPage = gLicenseScreenPage;
Process* gUiProcess = nullptr;
UiPage* gCurrentPage = nullptr;
UiPage* gPendingPage = nullptr;

namespace {

constexpr uint32_t kUiWait = PROCESS_TIMER | PROCESS_WANTS_STOP;
constexpr float kFadeInStep = 1.0f / (2.0f * 30.0f);
constexpr float kFadeOutStep = 1.0f / (0.5f * 30.0f);

uint8_t gPageShown = 0;
float gPageFade = 0.0f;
float gFadeStep = kFadeInStep;
uint32_t gPageFrames = 0;
uint8_t gPageHiddenDone = 0;

void StartFadeIn() {
  if (gPageShown) return;
  gPageShown = 1;
  gPageFrames = 0;
  gFadeStep = kFadeInStep;
}

void StartFadeOut() {
  gPageShown = 0;
  gPageHiddenDone = 0;
  gFadeStep = kFadeOutStep;
}

void LeaveCurrentPage() {
  if (gCurrentPage && gCurrentPage->exit) gCurrentPage->exit();
  gCurrentPage = nullptr;
}

// Switches to the pending page once the current one is out of sight.
void SwitchToPending() {
  UiPage* page = gPendingPage;
  LeaveCurrentPage();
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
        if (gCurrentPage && gCurrentPage->shown) gCurrentPage->shown();
      }
    }
    return;
  }
  if (gPageFade > 0.0f) {
    gPageFade -= gFadeStep;
    if (gPageFade < 0.0f) gPageFade = 0.0f;
    if (gPageFade > 0.0f) return;
  }
  if (gPageHiddenDone) return;
  gPageFade = 0.0f;
  if (gCurrentPage && gCurrentPage->hidden) gCurrentPage->hidden();
  gPageHiddenDone = 1;
  if (gPendingPage) SwitchToPending();
}

}  // namespace

void SetStartPage(const UiPage& page) {
  gStartPage = page;
  SetTitleVariant(RandBAlt() & 3);
}

void UiSetPageNow(UiPage* page) {
  if (page && page->init) page->init();
  gCurrentPage = page;
}

void UiFadeInPage() { StartFadeIn(); }

bool UiFadeOutPage() {
  if (!gPageShown) return false;
  StartFadeOut();
  return true;
}

void UiGotoPage(UiPage* page) {
  gPendingPage = page;
  if (gPageShown) {
    StartFadeOut();
    return;
  }
  if (gPageFade != 0.0f) return;  // the running fade-out switches to it
  LeaveCurrentPage();
  UiSetPageNow(page);
  StartFadeIn();
  gPendingPage = nullptr;
}

void UiUpdate() {
  ++gPageFrames;
  if (gPageFade > 0.0f && gCurrentPage && gCurrentPage->update) gCurrentPage->update();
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
  UiSetPageNow(&gStartPage);
  UiFadeInPage();
  ProcessSetFunction(p, UiProcessStep);
  return ProcessWait(p, kUiWait, 0, 1);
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
  gPageShown = 0;
  gPageFade = 0.0f;
  gFadeStep = kFadeInStep;
  gPageFrames = 0;
  gPageHiddenDone = 0;
}

uint32_t UiGetPageFrames() { return gPageFrames; }
float UiGetFade() { return gPageFade; }
bool UiIsPageShown() { return gPageShown != 0; }
