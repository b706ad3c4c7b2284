// "Option Controls" (the wheel becomes the local player's control) and
// "Option Calibrate" (the wheel and pedal calibration and the cabinet
// button test). The joystick poll takes the readings: it widens the range
// while the calibration samples it, takes the centre in the next step and
// moves the calibration cross throughout.
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/operator/operator_widgets.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "gamedata/gamedb.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/texts.h"
#include "race/player_controls.h"

UiPage gOptionControlsPage = {OptionControlsInit, OptionsPageExit, OptionControlsUpdate, nullptr,
                              nullptr, "Option Controls"};
UiPage gOptionCalibratePage = {OptionCalibrateInit, OptionCalibrateExit, OptionCalibrateUpdate,
                               nullptr, nullptr, "Option Calibrate"};

namespace {

constexpr int kTextOk = 3;
constexpr int kTextControls = 222;
constexpr int kTextCalibrate = 564;
constexpr int kTextStepReady = 565;
constexpr int kTextStepSampling = 566;
constexpr int kTextStepCentre = 567;
constexpr int kTextStepDone = 568;
constexpr int kTextCalibrationTitle = 573;
// The local player's control code of the first joystick.
constexpr uint32_t kFirstJoystickControl = 3;
// The range the sampling starts from, around the centre.
constexpr uint32_t kSampleStartMin = 24576;
constexpr uint32_t kSampleStartMax = 40960;
constexpr uint32_t kSampleStartMid = 32768;
constexpr int kLamps = 6;
constexpr float kLampX = 580.0f;
constexpr int32_t kLampSize = 32;
constexpr float kCrossDrop = 10.0f;
constexpr float kBarTransparency = 0.75f;
const char* const kLampNames[kLamps] = {"Down", "Up", "Right", "Left", "View", "Start"};

struct ControlsPage {
  TextButton* calibrate = nullptr;
  TextButton* ok = nullptr;
};
ControlsPage gControls;

struct CalibratePage {
  ImageWidget* released[kLamps] = {};
  ImageWidget* pressed[kLamps] = {};
  TextButton* ok = nullptr;
  TextButton* instructions = nullptr;
  TextButton* cross = nullptr;
};
CalibratePage gCalibrate;

float LampY(int i) { return 360.0f - 40.0f * float(i); }

// Whether the cabinet input of lamp row i is down: the four joystick
// buttons from their raw bits, VIEW and START from the keyboard.
bool InputDown(int i) {
  if (i < 4) return (gJoyButtons >> i) & 1u;
  return IsKeyDown(i == 4 ? kKeyCommandView : kKeyCommandStart);
}

ImageWidget* NewLamp(float y, const char* picture) {
  auto* lamp = new ImageWidget(kLampX, y, kLampSize, kLampSize, picture, 1.0f, kSlideNone);
  if (lamp->slot >= 0) return lamp;
  delete lamp;
  return nullptr;
}

PanelBox* NewFrameBar(const UiRect& rect, int32_t slideMode, float frameWidth) {
  static const float kCyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
  static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  auto* bar = new PanelBox(rect, kCyan, true, kBlack, false, slideMode, 0.0f, kBarTransparency);
  if (bar->slot < 0) {
    delete bar;
    return nullptr;
  }
  bar->SetFrameWidth(frameWidth);
  return bar;
}

void ShowStepText(int text) {
  if (gCalibrate.instructions) gCalibrate.instructions->SetText(GetText(text));
}

}  // namespace

void OptionControlsInit() {
  LogOperatorPage(gOptionControlsPage.name);
  FillOffOnLabels();
  BuildTitleBackground(GetText(kTextControls), true);
  gControls = ControlsPage{};
  gControls.calibrate = NewPageButton({40, 311, 600, 336}, GetText(kTextCalibrate), gStyleMain15White);
  gControls.ok = NewGreenButton({40, 90, 440, 115}, GetText(kTextOk));
  WarpTo(gControls.ok);
}

void OptionControlsUpdate() {
  if (Activated(gControls.ok)) {
    gGameDb.SetLocalControlCode(kFirstJoystickControl);
    UiGotoPage(&gOptionsScreenPage);
    return;
  }
  if (Activated(gControls.calibrate)) UiGotoPage(&gOptionCalibratePage);
}

void OptionCalibrateInit() {
  LogOperatorPage(gOptionCalibratePage.name);
  UiTextStyle text;
  text.font = gFontMain;
  text.height = 12.0f;
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int c = 0; c < 4; ++c) {
    text.normal[c] = white[c];
    text.highlight[c] = grey[c];
  }
  UiTextStyle cross;
  cross.font = gFontSmall;
  cross.height = 20.0f;
  UiTextStyle title;
  title.font = gFontTitle;
  title.height = 38.0f;
  for (int c = 0; c < 4; ++c) {
    cross.normal[c] = cross.highlight[c] = white[c];
    title.normal[c] = white[c];
    title.highlight[c] = black[c];
  }

  gJoyCalibrationStep = 1;
  gCalibrate = CalibratePage{};
  UiBuildBackdrop("UserInterface\\Calibrate");
  for (int i = 0; i < kLamps; ++i) gCalibrate.released[i] = NewLamp(LampY(i), "UserInterface\\butoff");
  for (int i = 0; i < kLamps; ++i) gCalibrate.pressed[i] = NewLamp(LampY(i), "UserInterface\\buton");
  for (int i = 0; i < kLamps; ++i)
    NewTextButton({500, LampY(i) + 8, 576, LampY(i) + 8}, kLampNames[i], kAlignRight, gStyleSmall12White);
  // The title frame as the title background has it, its two bars framed as
  // wide as the page asks.
  NewFrameBar({32, 16, 62, 459}, kSlideFromBelow, 4.0f);
  NewFrameBar({32, 429, 622, 459}, kSlideFromRight, 2.0f);
  auto* badge = new ImageWidget(0, 376, 128, 128, "UserInterface\\logos\\bc_badge", 1.0f, kSlideNone);
  if (badge->slot < 0) delete badge;
  // "ok" reaches up under the instructions; they are made after it and
  // take the pointer where the two meet.
  gCalibrate.ok = NewGreenButton({40, 20, 440, 115}, GetText(kTextOk));
  gCalibrate.instructions = NewPageButton({40, 100, 600, 225}, GetText(kTextStepReady), text);
  // The lines of the instructions hang from a line below their box's top,
  // under the cross at rest: from its bottom edge the longest (the last
  // step's six lines) would run down over "ok". The box stays where the
  // pointer takes them.
  if (gCalibrate.instructions) gCalibrate.instructions->SetPosition(40.0f, 225.0f - 2.0f * text.height);
  gCalibrate.cross = NewTextButton({320, 256, 320, 256}, "+", kAlignCentre, cross);
  NewTextButton({0, 432, 640, 482}, GetText(kTextCalibrationTitle), kAlignRight, title);
  for (ImageWidget* lamp : gCalibrate.pressed)
    if (lamp) lamp->SetShown(false);
  WarpTo(gCalibrate.ok);
}

void OptionCalibrateUpdate() {
  if (gCalibrate.cross) gCalibrate.cross->SetPosition(float(gJoyCursorX), float(gJoyCursorY) - kCrossDrop);
  for (int i = 0; i < kLamps; ++i) {
    const bool down = InputDown(i);
    if (gCalibrate.pressed[i]) gCalibrate.pressed[i]->SetShown(down);
    if (gCalibrate.released[i]) gCalibrate.released[i]->SetShown(!down);
  }
  if (Activated(gCalibrate.ok)) {
    gJoyCalibrationStep = 0;
    UiGotoPage(&gOptionControlsPage);
    return;
  }
  if (!Activated(gCalibrate.instructions)) return;
  switch (gJoyCalibrationStep) {
    case 0:
    case 1:
      if (gCalibrate.ok) gCalibrate.ok->SetDisabled(true);
      ShowStepText(kTextStepSampling);
      gJoyMinX = gJoyMinY = kSampleStartMin;
      gJoyMaxX = gJoyMaxY = kSampleStartMax;
      gJoyMidX = gJoyMidY = kSampleStartMid;
      gJoyCalibrationStep = 2;
      break;
    case 2:
      ShowStepText(kTextStepCentre);
      // The range sampled, in one write: never a new end with an old one.
      RegSetValues({{"JoyMaxX", int32_t(gJoyMaxX)},
                    {"JoyMinX", int32_t(gJoyMinX)},
                    {"JoyMaxY", int32_t(gJoyMaxY)},
                    {"JoyMinY", int32_t(gJoyMinY)}});
      gJoyCalibrationStep = 3;
      break;
    case 3:
      ShowStepText(kTextStepDone);
      RegSetValues({{"JoyMidX", int32_t(gJoyMidX)}, {"JoyMidY", int32_t(gJoyMidY)}});
      gJoyCalibrationStep = 4;
      break;
    default:
      ShowStepText(kTextStepReady);
      gJoyCalibrationStep = 1;
      if (gCalibrate.ok) {
        gCalibrate.ok->SetDisabled(false);
        gCalibrate.ok->WarpMouse();
      }
      break;
  }
}

void OptionCalibrateExit() { gJoyCalibrationStep = 0; }
