/*
 * Keeps a page's countdown and help line in a few globals. Building the countdown sets its seconds
 * and clears its update count; the page then has to advance it once per UI update and ask
 * separately whether it has run out, because reaching zero sets off nothing here.
 */
#include "frontend/attract/page_furniture.h"

#include <cstdio>

#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "input/input_devices.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "race/player_controls.h"

TextButton* gCountdownLabel = nullptr;
int32_t gCountdownSeconds = 0;
uint32_t gCountdownFrames = 0;
uint8_t gCountdownFast = 0;
TextButton* gHelpLine = nullptr;

namespace {

constexpr uint32_t kFastButtons = 0x0C;  // buttons 3 and 4
constexpr uint32_t kFastStep = 3;
// The last second is up this many updates before it is counted out.
constexpr uint32_t kRunOutMargin = 3;
constexpr uint32_t kAcceptKeys = kKeyCommandStart | kKeyCommandView;
constexpr uint32_t kAcceptJoystick = 0x3;

void ShowSeconds() {
  if (!gCountdownLabel) return;
  char text[16];
  std::snprintf(text, sizeof text, gCountdownSeconds < 10 ? "0%d" : "%d", gCountdownSeconds);
  gCountdownLabel->SetText(text);
}

}  // namespace

TextButton* BuildCountdown(float x, float y, int32_t seconds, bool fast) {
  gCountdownFast = fast ? 1 : 0;
  // A negative start becomes 0, because the end test looks for exactly 0 and a value below it
  // would never match.
  gCountdownSeconds = seconds < 0 ? 0 : seconds;
  gCountdownFrames = 0;
  UiTextStyle style;
  style.font = gFontBigNumbers;
  style.height = 60.0f;
  gCountdownLabel = NewTextButton({x - 40, y - 30, x + 40, y + 30}, "00", kAlignCentre, style);
  ShowSeconds();
  return gCountdownLabel;
}

void UpdateCountdown() {
  // At a rate of 60, holding a fast button ends a second after 20 updates instead of 60.
  gCountdownFrames += gCountdownFast && (gJoyButtons & kFastButtons) ? kFastStep : 1;
  // Counted three at a time the frames can pass the rate without meeting it.
  if (gCountdownFrames >= gSceneFrameRate) {
    if (gCountdownSeconds > 0) --gCountdownSeconds;
    gCountdownFrames = 0;
  }
  ShowSeconds();
}

void HideCountdown() {
  if (gCountdownLabel) gCountdownLabel->SetShown(false);
}

void RestartCountdown(int32_t seconds) {
  gCountdownSeconds = seconds < 0 ? 0 : seconds;
  gCountdownFrames = 0;
  ShowSeconds();
}

bool CountdownRanOut() {
  // At a rate of 60 and 0 seconds this is true for counts 57 to 59; then the count returns to 0
  // and it is false again, so a page has to ask on every update. The window is three counts wide,
  // so steps of three cannot jump over it.
  return gCountdownSeconds == 0 && gCountdownFrames + kRunOutMargin >= gSceneFrameRate;
}

bool AcceptInputSeen() {
  if (IsKeyDown(kAcceptKeys)) return true;
  InputDevice joystick{};
  return InputGetDevice(0, &joystick) && (joystick.held & kAcceptJoystick) != 0;
}

TextButton* BuildHelpLine(int32_t textId) {
  UiTextStyle style;
  style.font = gFontMain;
  style.height = 12.0f;
  gHelpLine = NewTextButton({10, 50, 630, 50}, GetText(textId), kAlignLeft, style);
  return gHelpLine;
}

void SetHelpLine(const char* text) {
  if (gHelpLine) gHelpLine->SetText(text);
}
