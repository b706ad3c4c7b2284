// Text buttons, labels, panels and rows on a page of the UI, drawn by the
// overlay pass through the software device: where the characters land,
// how they fly in with the fade, and how the buttons answer the pointer.
#include "frontend/ui/ui_text_widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/camera.h"
#include "engine/text3d.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "kernel/process.h"
#include "race/player_controls.h"
#include "tests/frontend/ui_device_fixture.h"

namespace {

UiPage gTextPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "text"};

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < 0; }
};

class TextWidgetTest : public UiDeviceTest {
 protected:
  void SetUp() override {
    UiDeviceTest::SetUp();
    ASSERT_TRUE(OpenDisplay());
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(UiLoadResources());
    // The overlay viewport and camera as the race scene makes them.
    MakeOverlayView(&viewport_, &camera_);
    if (HasFatalFailure()) return;
    UiSetCursor(0);
    UiSetPageNow(&gTextPage);
    savedSoftware_ = gSoftwareDevice;
  }
  void TearDown() override {
    gSoftwareDevice = savedSoftware_;
    UiSetViewport(nullptr);
    UiSetCamera(nullptr);
    UiFreeResources();
    UiResetPageState();
    ProcessSystemStop();
    UiDeviceTest::TearDown();
  }
  static void ShowPage() {
    UiFadeInPage();
    UiSetFadeSpeed(0.0f);
    UiUpdate();
  }
  // One overlay frame, read back.
  FramePng Draw() {
    EXPECT_TRUE(N3D_BeginFrame());
    UiDraw(false);
    return EndFrame();
  }
  static Box LitBox(const FramePng& frame) {
    Box box;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = frame.At(x, y);
        if (p[0] + p[1] + p[2] < 200) continue;
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
    }
    return box;
  }
  static void Pointer(uint32_t commands, float x, float y) {
    ControlFrame frame;
    frame.commands = commands;
    frame.axisA = x;
    frame.axisB = 480.0f - y;
    UiRunWidgetInput(&frame);
  }

  N3D_VIEWPORT* viewport_ = nullptr;
  N3D_CAMERA* camera_ = nullptr;
  uint8_t savedSoftware_ = 0;
};

TEST_F(TextWidgetTest, SettledTextLandsInItsBoxOnTheUiPlaneDrawnEitherWay) {
  TextButton* label = NewTextButton({100, 200, 400, 260}, "HI", kAlignLeft, gStyleMain60White);
  ShowPage();
  // The software device draws settled characters itself; other devices see
  // the text as 3D quads through the overlay camera. Both put them in place.
  Box boxes[2];
  for (int soft = 0; soft < 2; ++soft) {
    SCOPED_TRACE(soft ? "drawn directly" : "drawn as 3D text");
    gSoftwareDevice = uint8_t(soft);
    const FramePng fr = Draw();
    const Box box = LitBox(fr);
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.x0, 98);
    EXPECT_LT(box.x1, 180);
    EXPECT_GE(box.y0, 195);
    EXPECT_LT(box.y1, 270);
    boxes[soft] = box;
  }
  EXPECT_NEAR(boxes[0].x0, boxes[1].x0, 3);
  EXPECT_NEAR(boxes[0].y0, boxes[1].y0, 3);

  // Right aligned in the same box, and moved with the widget.
  label->SetAlignment(kAlignRight);
  label->SetPosition(100, 100);
  const Box moved = LitBox(Draw());
  EXPECT_GT(moved.x0, 300);
  EXPECT_LE(moved.x1, 402);
  EXPECT_LT(moved.y1, 170);
}

// A centred or right-aligned text of several lines, broken at its newlines
// or at its box's right edge, is drawn in the same place by the software
// device as by the 3D text: the block its lines make is aligned, not the
// sum of its characters' widths.
TEST_F(TextWidgetTest, AlignedTextOfSeveralLinesLandsInItsBoxDrawnEitherWay) {
  const struct {
    const char* text;
    UiRect box;
    int32_t alignment;
    const UiTextStyle& style;
  } cases[] = {{"HI\nHO", {100, 300, 400, 360}, kAlignCentre, gStyleMain60White},
               {"HI\nHO", {100, 300, 400, 360}, kAlignRight, gStyleMain60White},
               {"HIHO HIHO HIHO HIHO", {200, 300, 440, 320}, kAlignCentre, gStyleMain20White},
               {"HIHO HIHO HIHO HIHO", {200, 300, 440, 320}, kAlignRight, gStyleMain20White}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.alignment == kAlignCentre ? ", centred" : ", right aligned"));
    UiDestroyPageWidgets();
    NewTextButton(c.box, c.text, c.alignment, c.style);
    ShowPage();
    Box boxes[2];
    for (int soft = 0; soft < 2; ++soft) {
      SCOPED_TRACE(soft ? "drawn directly" : "drawn as 3D text");
      gSoftwareDevice = uint8_t(soft);
      boxes[soft] = LitBox(Draw());
      ASSERT_FALSE(boxes[soft].Empty());
      EXPECT_GE(boxes[soft].x0, int(c.box.x0) - 4);
      EXPECT_LE(boxes[soft].x1, int(c.box.x1) + 4);
    }
    EXPECT_NEAR(boxes[0].x0, boxes[1].x0, 3);
    EXPECT_NEAR(boxes[0].x1, boxes[1].x1, 3);
  }
}

// Characters narrower than two pixels (an "i", a full stop) of the small
// text the legal notice is written in: the software device puts each on
// whole even pixels and none of them vanishes, wherever its pen stands.
// Each character, between blanks, is one run of lit columns.
TEST_F(TextWidgetTest, NarrowCharactersOfSmallTextAreDrawnEitherWay) {
  const std::string text = "i . i : i , i ! i l i . i ' i : i l i . i";
  const int characters = int(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
  UiTextStyle small;
  small.font = gFontSmall;
  small.height = 12.0f;
  NewTextButton({5, 200, 635, 200}, text.c_str(), kAlignLeft, small);
  ShowPage();
  for (int soft = 0; soft < 2; ++soft) {
    SCOPED_TRACE(soft ? "drawn directly" : "drawn as 3D text");
    gSoftwareDevice = uint8_t(soft);
    const FramePng frame = Draw();
    const Box box = LitBox(frame);
    ASSERT_FALSE(box.Empty());
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < frame.width; ++x) {
      bool lit = false;
      for (int y = box.y0; y <= box.y1 && !lit; ++y) {
        const uint8_t* p = frame.At(x, y);
        lit = p[0] + p[1] + p[2] >= 200;
      }
      runs += lit && !inRun;
      inRun = lit;
    }
    EXPECT_EQ(runs, characters);
  }
}

TEST_F(TextWidgetTest, CharactersFlyInLowerWidgetsFirstAndStaySettledWhileFadingOut) {
  gSoftwareDevice = 0;
  TextButton* low = NewTextButton({20, 20, 620, 60}, "LOW", kAlignLeft, gStyleMain20White);
  TextButton* high = NewTextButton({20, 400, 620, 440}, "HIGH", kAlignLeft, gStyleMain20White);
  UiFadeInPage();
  for (int i = 0; i < 20; ++i) UiUpdate();  // a third of the way in
  ASSERT_GT(UiGetFade(), 0.25f);
  ASSERT_LT(UiGetFade(), 0.4f);
  Draw();
  EXPECT_LT(low->text3d->bounds[0], 5.0f);    // settled at the box's left
  EXPECT_GT(high->text3d->bounds[0], 500.0f);  // still far off to the right

  for (int i = 0; i < 60; ++i) UiUpdate();
  ASSERT_EQ(UiGetFade(), 1.0f);
  Draw();
  EXPECT_LT(high->text3d->bounds[0], 5.0f);
  ASSERT_TRUE(UiFadeOutPage());
  UiUpdate();
  Draw();
  EXPECT_LT(high->text3d->bounds[0], 5.0f);
  EXPECT_LT(low->text3d->bounds[0], 5.0f);
}

TEST_F(TextWidgetTest, LabelsNeverTakeTheFocusAndDisabledButtonsIgnoreHighlight) {
  TextButton* label = NewTextButton({0, 0, 100, 20}, "label", kAlignLeft, gStyleMain20White);
  label->SetDisabled(true);
  label->SetDisabled(false);
  EXPECT_EQ(label->focusable, 0);

  auto* button = new TextButton({0, 100, 100, 120}, "button", kAlignLeft, gStyleMain20White, 0);
  EXPECT_EQ(button->focusable, 1);
  button->SetDisabled(true);
  EXPECT_EQ(button->state, 2);
  button->SetHighlighted(true);
  EXPECT_EQ(button->highlighted, 0);
  EXPECT_EQ(button->state, 2);
  button->SetDisabled(false);
  EXPECT_EQ(button->state, 0);
  EXPECT_EQ(button->focusable, 1);
}

TEST_F(TextWidgetTest, PressHighlightsAndOnlyAReleaseOverTheButtonActivates) {
  auto* empty = new TextButton({100, 100, 300, 140}, "", kAlignLeft, gStyleMain20White, 0);
  ShowPage();
  EXPECT_EQ(std::string(empty->GetText()), "");
  UiHoldMenuInput();
  Pointer(0, 0, 0);  // the held update
  // Pressed, dragged off and released elsewhere: no activation.
  Pointer(0, 150, 120);
  Pointer(kMenuPointer, 150, 120);
  EXPECT_EQ(empty->highlighted, 1);
  EXPECT_EQ(gGrabIndex, empty->slot);
  Pointer(kMenuPointer, 500, 400);
  Pointer(0, 500, 400);
  EXPECT_EQ(empty->highlighted, 0);
  EXPECT_FALSE(empty->WasActivated());
  // Released over it: activated.
  Pointer(kMenuPointer, 150, 120);
  Pointer(0, 160, 125);
  EXPECT_TRUE(empty->WasActivated());
  Draw();  // an empty text draws nothing and does not fail
}

TEST_F(TextWidgetTest, TextRowShowsBothTextsWithItAndPanelsGrowExactlyToTheTarget) {
  auto* row = new TextRow({100, 100, 400, 120}, kSlideNone, "Player", "Ready", gStyleMain15White);
  EXPECT_EQ(row->focusable, 0);
  EXPECT_EQ(row->value->highlighted, 1);
  row->SetShown(false);
  EXPECT_EQ(row->label->shown, 0);
  EXPECT_EQ(row->value->shown, 0);

  const float fill[4] = {0, 0, 1, 1}, frame[4] = {1, 1, 1, 1};
  auto* panel = new PanelBox({10, 10, 110, 50}, fill, true, frame, false, kSlideNone, 0, 0.0f);
  panel->GrowTo({0, 0, 311, 0});
  ShowPage();
  for (int i = 0; i < 11; ++i) Draw();
  EXPECT_EQ(panel->growing, 0);
  EXPECT_EQ(panel->fillRect.x1, 311.0f);
  UiRect r{};
  EXPECT_EQ(panel->GetRect(&r).x1, 311.0f);
  // The grown fill is blue; the white frame stays round the first rectangle.
  const FramePng shot = Draw();
  const uint8_t* inside = shot.At(200, 30);
  EXPECT_GT(inside[2], 100);
  EXPECT_LT(inside[0], 60);
  const uint8_t* edge = shot.At(50, 9);
  EXPECT_GT(edge[0], 200);
}

TEST_F(TextWidgetTest, APanelsFrameStandsOutAsWideAsItIsSet) {
  const float fill[4] = {0, 0, 1, 1}, frame[4] = {1, 1, 1, 1};
  struct Case {
    float width;
    int lastFramed;  // the lowest row below the fill still in the frame colour
  };
  // The fill starts at y 100; the frame reaches 2 (the default) or 4 below.
  const Case cases[] = {{2.0f, 98}, {4.0f, 96}};
  ShowPage();
  for (const Case& c : cases) {
    UiDestroyPageWidgets();
    auto* panel = new PanelBox({100, 100, 300, 140}, fill, true, frame, false, kSlideNone, 0, 0.0f);
    panel->SetFrameWidth(c.width);
    const FramePng shot = Draw();
    EXPECT_GT(shot.At(200, c.lastFramed)[0], 200) << c.width;
    EXPECT_LT(shot.At(200, c.lastFramed - 2)[0], 60) << c.width;
    EXPECT_LT(shot.At(200, 120)[0], 60) << c.width;  // the fill stays blue
  }
}

}  // namespace
