#include "frontend/ui/ui_message_box.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/player_controls.h"
#include "race/scene/object_slots.h"

char gMsgBoxText[kMsgBoxTextSize] = {};
int32_t gMsgBoxType = kMsgBoxNone;
Widget* gMsgBoxButtons[3] = {};
int32_t gMsgBoxResults[3] = {};
uint8_t gMsgBoxDone = 0;
int32_t gMsgBoxResult = 0;

namespace {

constexpr int kOverlayPass = 2;
constexpr int kMenuKeyTable = 1;
constexpr int kRacingKeyTable = 0;
constexpr uint32_t kEscapeKey = 0x1000;

UiFrameRunner gFrameRunner = nullptr;

struct ButtonRow {
  int32_t result;
  float bottom;  // y of the button's lower edge
};
struct BoxType {
  ButtonRow buttons[3];
  int count;
  int32_t escResult;
};
const BoxType kBoxTypes[kMsgBoxTypeCount] = {
    {{{kMsgBoxResultOk, 165}}, 1, kMsgBoxResultOk},
    {{{kMsgBoxResultOk, 185}, {kMsgBoxResultCancel, 165}}, 2, kMsgBoxResultCancel},
    {{{kMsgBoxResultAbort, 205}, {kMsgBoxResultRetry, 185}, {kMsgBoxResultCancel, 165}}, 3, kMsgBoxResultRetry},
    {{{kMsgBoxResultYes, 205}, {kMsgBoxResultNo, 185}, {kMsgBoxResultCancel, 165}}, 3, kMsgBoxResultCancel},
    {{{kMsgBoxResultYes, 185}, {kMsgBoxResultNo, 165}}, 2, kMsgBoxResultNo},
    {{{kMsgBoxResultRetry, 185}, {kMsgBoxResultCancel, 165}}, 2, kMsgBoxResultRetry},
};

// The message-table text of a button by its result.
int32_t LabelText(int32_t result) {
  switch (result) {
    case kMsgBoxResultOk: return 3;
    case kMsgBoxResultCancel: return 4;
    case kMsgBoxResultAbort: return 6;
    case kMsgBoxResultRetry: return 7;
    case kMsgBoxResultYes: return 1;
    case kMsgBoxResultNo: return 2;
    default: return 3;
  }
}

bool ValidType(int32_t type) { return type >= 0 && type < kMsgBoxTypeCount; }

// A result as the log names it.
const char* ResultName(int32_t result) {
  switch (result) {
    case kMsgBoxResultOk: return "Ok";
    case kMsgBoxResultCancel: return "Cancel";
    case kMsgBoxResultAbort: return "Abort";
    case kMsgBoxResultRetry: return "Retry";
    case kMsgBoxResultYes: return "Yes";
    case kMsgBoxResultNo: return "No";
    case kMsgBoxResultStopped: return "nothing, stopped";
    default: return "an unknown result";
  }
}

UiTextStyle Style(float height, const float normal[4], const float highlight[4]) {
  UiTextStyle style;
  style.font = gFontMain;
  style.height = height;
  for (int i = 0; i < 4; ++i) {
    style.normal[i] = normal[i];
    style.highlight[i] = highlight[i];
  }
  return style;
}

}  // namespace

void UiSetFrameRunner(UiFrameRunner runner) { gFrameRunner = runner; }
UiFrameRunner UiGetFrameRunner() { return gFrameRunner; }

void UiMessageBoxOpen(int32_t type, const char* title, const char* message, bool warning) {
  static const float kWhite[4] = {1, 1, 1, 1};
  static const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float tint[4] = {warning ? 0.15f : 0.0f, warning ? 0.0f : 0.15f, 0.0f, 0.85f};
  const float bar[4] = {warning ? 1.0f : 0.0f, warning ? 0.0f : 1.0f, 0.0f, 1.0f};
  new PanelBox({50, 160, 590, 330}, tint, true, tint, true, 0, 0.0f, 0.35f);
  if (title && title[0]) {
    new PanelBox({50, 310, 590, 330}, bar, true, bar, true, 0, 0.0f, 0.75f);
    NewTextButton({80, 310, 590, 330}, title, kAlignLeft, Style(15, kWhite, kWhite));
  }
  NewTextButton({80, 280, 590, 300}, message, kAlignLeft, Style(13, kWhite, kWhite), kTextNoLayoutBox);
  for (int i = 0; i < 3; ++i) {
    gMsgBoxButtons[i] = nullptr;
    gMsgBoxResults[i] = 0;
  }
  if (!ValidType(type)) return;
  const BoxType& box = kBoxTypes[type];
  for (int i = 0; i < box.count; ++i) {
    const ButtonRow& row = box.buttons[i];
    gMsgBoxButtons[i] = new TextButton({80, row.bottom, 280, row.bottom + 25}, GetText(LabelText(row.result)),
                                       kAlignLeft, Style(15, kGrey, kWhite), 0);
    gMsgBoxResults[i] = row.result;
  }
  if (gMsgBoxButtons[0]) gMsgBoxButtons[0]->WarpMouse();
}

void UiMessageBoxPoll() {
  for (int i = 0; i < 3; ++i) {
    if (gMsgBoxButtons[i] && gMsgBoxButtons[i]->WasActivated()) {
      gMsgBoxResult = gMsgBoxResults[i];
      gMsgBoxDone = 1;
    }
  }
  if (IsKeyDown(kEscapeKey)) {
    if (ValidType(gMsgBoxType)) gMsgBoxResult = kBoxTypes[gMsgBoxType].escResult;
    gMsgBoxDone = 1;
  }
}

int32_t UiMessageBox(int32_t type, const char* title, bool warning, const char* text) {
  return UiMessageBoxRun(nullptr, type, title, warning, "%s", text ? text : "");
}

int32_t UiMessageBoxRun(bool (*stop)(), int32_t type, const char* title, bool warning, const char* format, ...) {
  if (!ValidType(type)) {
    platform::DebugPrintf("message box of unknown type %d not opened\n", type);
    return kMsgBoxResultCancel;
  }
  gMsgBoxDone = 0;
  gMsgBoxText[0] = '\0';
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(gMsgBoxText, sizeof gMsgBoxText, format, args);
    va_end(args);
  }
  platform::DebugPrintf("Message box: %s: %s\n", title ? title : "", gMsgBoxText);
  // Closing without a choice (scene end, quit, no frames) answers as Esc.
  gMsgBoxResult = kBoxTypes[type].escResult;

  SetRenderPassEnabled(kOverlayPass, true);
  SelectKeyTable(kMenuKeyTable);
  if (Widget* focused = UiGetFocusWidget()) focused->SetFocused(false);
  UiSetFocusIndex(0);
  gUiLayer = kUiLayerMessageBox;
  UiMessageBoxOpen(type, title, gMsgBoxText, warning);

  UiSetCursor(1);
  gMsgBoxType = type;
  gMsgBoxOverPage = UiIsPageShown() ? 1 : 0;
  if (!gMsgBoxOverPage) UiFadeInPage();
  UiSetFadeSpeed(0.0f);  // the fade completes in the next UI update
  gUiMessageBoxPoll = UiMessageBoxPoll;

  // Without frames to run it the box closes at once.
  platform::ServiceInstalled(gFrameRunner, "message box", "frame runner");
  while (gFrameRunner && !gMsgBoxDone && !gRaceFinished && !gQuitGame) {
    if (gFrameRunner(stop)) {
      gMsgBoxResult = kMsgBoxResultStopped;
      break;
    }
  }
  gUiMessageBoxPoll = nullptr;
  platform::DebugPrintf("Message box: answered %s\n", ResultName(gMsgBoxResult));

  if (!gMsgBoxOverPage) {
    UiSetFadeSpeed(0.0f);
    UiFadeOutPage();  // only when the box's frames showed the page
  }
  UiDestroyLayerWidgets(kUiLayerMessageBox);
  for (Widget*& button : gMsgBoxButtons) button = nullptr;
  gUiLayer = kUiLayerPage;
  gMsgBoxType = kMsgBoxNone;
  if (gSceneCarryOver && !gPauseMenuOpen) {
    SetRenderPassEnabled(kOverlayPass, false);
    SelectKeyTable(kRacingKeyTable);
  }
  return gMsgBoxResult;
}
