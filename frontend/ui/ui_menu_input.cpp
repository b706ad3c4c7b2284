// The menu commands and the pointer of every UI update.
#include "frontend/ui/ui_menu_input.h"

#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "race/player_controls.h"

UiMenuFrame gMenuFrame = {};
uint8_t gMenuInputOn = 1;
uint8_t gMenuInputHold = 0;
uint8_t gPointerDown = 0;
uint8_t gPointerWasDown = 0;
int32_t gPressX = 0;
int32_t gPressY = 0;
int32_t gDrawnPointerX = 0;
int32_t gDrawnPointerY = 0;
uint8_t gActivatePending = 0;
int32_t gActivateDelay = 0;
void (*gUiMessageBoxPoll)() = nullptr;

namespace {

constexpr float kUiHeight = 480.0f;
// The activated widget blinks unhighlighted for this many updates first.
constexpr int32_t kActivateDelay = 4;

bool MessageBoxOpen() { return gUiLayer != kUiLayerPage; }

// Hover, press and the focus moves see every layer while no box is open,
// else only the box's.
bool OnOpenLayer(int32_t index) {
  return !MessageBoxOpen() || gWidgetLayer[index] == kUiLayerMessageBox;
}

bool FocusStop(int32_t index) {
  const Widget* w = gWidgets[index];
  return w && w->focusable && OnOpenLayer(index);
}

// Steps through the table from the focused entry to the next widget that
// may take the focus; coming back to the start refocuses the focused widget
// (when it may take the focus: the cursor widget at entry 0, "no focus",
// never does).
void MoveFocus(int32_t step) {
  const int32_t start = gFocusIndex;
  int32_t i = (start + step + kUiWidgetCount) % kUiWidgetCount;
  while (i != start && !FocusStop(i)) i = (i + step + kUiWidgetCount) % kUiWidgetCount;
  if (FocusStop(i)) gWidgets[i]->SetFocused(true);
}

void PlayMenuSound(int32_t soundId) {
  if (gMenuSounds) UiPlaySound(soundId);
}

void ApplyMenuCommands(uint32_t commands) {
  if (gMenuInputHold) {
    gMenuInputHold = 0;
    gMenuInputOn = 1;
    return;
  }
  gPointerDown = 0;
  if (!gMenuInputOn || !UiIsPageShown()) return;
  gPointerDown = (commands & kMenuPointer) ? 1 : 0;
  if (commands & kMenuRefocus) {
    if (Widget* focused = UiGetFocusWidget()) focused->SetFocused(true);
  }
  if (commands & kMenuNext) MoveFocus(1);
  if (commands & kMenuPrev) MoveFocus(-1);
  if (commands & (kMenuDecrease | kMenuIncrease)) {
    if (Widget* focused = UiGetFocusWidget()) {
      PlayMenuSound(kUiSoundValueChange);
      focused->ChangeValue((commands & kMenuDecrease) ? -2 : -1);
    }
  }
  if (commands & kMenuActivate) {
    PlayMenuSound(kUiSoundActivate);
    if (Widget* focused = UiGetFocusWidget()) {
      gActivatePending = 1;
      focused->SetHighlighted(false);
      gActivateDelay = kActivateDelay;
    }
  }
  if (gActivatePending && --gActivateDelay <= 0) {
    gActivatePending = 0;
    if (Widget* focused = UiGetFocusWidget()) focused->Activate();
  }
}

Widget* FindHoverWidget(float x, float y) {
  for (int32_t i = kUiWidgetCount - 1; i >= 0; --i) {
    Widget* w = gWidgets[i];
    if (!w || !w->focusable || !OnOpenLayer(i)) continue;
    UiRect rect{};
    w->GetRect(&rect);
    if (UiRectContains(rect, x, y)) return w;
  }
  return nullptr;
}

// A press goes to the topmost widget of the open layer that takes it; a
// press on none leaves the grab with the widget of the earlier press.
void Press(float x, float y) {
  gPressX = static_cast<int32_t>(x);
  gPressY = static_cast<int32_t>(y);
  if (!UiIsPageShown()) return;
  for (int32_t i = kUiWidgetCount - 1; i >= 0; --i) {
    Widget* w = gWidgets[i];
    if (!w || gWidgetLayer[i] != gUiLayer) continue;
    if (w->PressAt(x, y)) {
      gGrabIndex = i;
      return;
    }
  }
}

Widget* GrabWidget() {
  if (!UiIsPageShown() || gGrabIndex < 0 || gGrabIndex >= kUiWidgetCount) return nullptr;
  return gWidgets[gGrabIndex];
}

void FollowPointer() {
  const float x = gMenuFrame.pointerX;
  const float y = gMenuFrame.pointerY;
  gHoverWidget = FindHoverWidget(x, y);
  if (gPointerDown != gPointerWasDown) {
    if (gPointerDown) {
      Press(x, y);
    } else if (Widget* grab = GrabWidget()) {
      grab->OnPointerUp(x, y);
    }
    gPointerWasDown = gPointerDown;
  }
  if (gPointerDown) {
    if (Widget* grab = GrabWidget()) grab->OnPointerDrag(x, y);
  }
}

}  // namespace

void UiUpdateWidgets() {
  if (!MessageBoxOpen()) {
    if (gCurrentPage && gCurrentPage->update) gCurrentPage->update();
  } else if (gUiMessageBoxPoll) {
    gUiMessageBoxPoll();
  }
  ControlFrame frame;
  const bool valid = GetPlayerControlFrame(kMenuControlRecord, &frame);
  UiRunWidgetInput(valid ? &frame : nullptr);
}

void UiRunWidgetInput(const ControlFrame* frame) {
  if (frame) {
    gMenuFrame.commands = frame->commands;
    gMenuFrame.pointerX = frame->axisA;
    gMenuFrame.pointerY = kUiHeight - frame->axisB;
    if (gCurrentPage) ApplyMenuCommands(frame->commands);
  }
  FollowPointer();
}

void UiGetPointerDelta(int32_t* dx, int32_t* dy) {
  *dx = gDrawnPointerX - gPressX;
  *dy = gDrawnPointerY - gPressY;
}

void UiDisableMenuInput() { gMenuInputOn = 0; }
void UiHoldMenuInput() { gMenuInputHold = 1; }
void UiCancelActivation() { gActivatePending = 0; }

void UiResetMenuInput() {
  gMenuFrame = UiMenuFrame{};
  gMenuInputOn = 1;
  gMenuInputHold = 1;
  gPointerDown = 0;
  gPointerWasDown = 0;
  gPressX = gPressY = 0;
  gDrawnPointerX = gDrawnPointerY = 0;
  gActivatePending = 0;
  gActivateDelay = 0;
}
