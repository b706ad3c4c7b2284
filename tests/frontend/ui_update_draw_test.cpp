// The widget half of the UI update (menu commands, hover, pointer) and the
// draw pass's order and layers, on a shown page of logging widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontend/ui/ui_draw.h"
#include "tests/frontend/log_widget.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "kernel/process.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"
#include "tests/temp_folder.h"

namespace {

// The log widgets get a pointer to this list and add their events as "name:event", so one list
// shows the order of events across different widgets.
std::vector<std::string> gLog;

UiPage gTestPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "test"};

// These tests drive the widget input by hand, one call of Input for one update, and read the
// results from the event log and the UI's globals. The page, widget table and draw state are
// global, so they are reset both before and after each test. The cursor widget is made by the
// fixture and stays apart from the page's widgets, so it outlives a page switch within a test.
class UiWidgetInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    ASSERT_TRUE(ProcessSystemStart(0));
    UiResetPageState();
    UiResetWidgetTable();
    UiResetDrawState();
    gCursorWidget = new LogWidget(&gLog, "cursor");
    // Without this the menu steps could land on the cursor widget; the tests of NEXT rely on its
    // being passed over.
    gCursorWidget->SetFocusable(false);
    UiSetPageNow(&gTestPage);
    UiFadeInPage();
    UiUpdate();  // the fade starts rising
    Input(0);    // the scene start's held input is swallowed
    // Events logged during the set-up are dropped, so a test's expected list starts with its own
    // first event.
    gLog.clear();
  }
  void TearDown() override {
    UiDestroyPageWidgets();
    // Destroying the page's widgets leaves the cursor widget alone, so it is deleted here, and the
    // global is cleared so that it does not keep the old address.
    delete gCursorWidget;
    gCursorWidget = nullptr;
    UiResetWidgetTable();
    UiResetDrawState();
    UiResetPageState();
    ProcessSystemStop();
  }
  // One update's menu frame, the pointer at (x, y) of the UI plane.
  static void Input(uint32_t commands, float x = 0.0f, float y = 0.0f) {
    ControlFrame frame;
    frame.commands = commands;
    frame.axisA = x;
    // The control frame counts its second axis from the opposite edge of the 480 high plane: a
    // pointer at y 60 is sent as 420.
    frame.axisB = 480.0f - y;
    UiRunWidgetInput(&frame);
  }
};

TEST_F(UiWidgetInputTest, NextAndPrevStepThroughFocusableWidgetsInTableOrder) {
  auto* a = new LogWidget(&gLog, "a");
  auto* skipped = new LogWidget(&gLog, "skipped");
  skipped->SetFocusable(false);
  auto* b = new LogWidget(&gLog, "b");
  Input(kMenuNext);  // from no focus to the first focusable widget
  EXPECT_EQ(UiGetFocusWidget(), a);
  Input(0x10);  // the second NEXT bit
  EXPECT_EQ(UiGetFocusWidget(), b);
  Input(kMenuNext);  // wraps round past the cursor widget
  EXPECT_EQ(UiGetFocusWidget(), a);
  // The PREV bits, 0x01 and 0x20, are tried in turn: from a, the first in the table, the step back
  // wraps to b, and the next one returns to a.
  Input(0x01);
  EXPECT_EQ(UiGetFocusWidget(), b);
  Input(0x20);
  EXPECT_EQ(UiGetFocusWidget(), a);
  // The old widget logs its loss of focus before the new one logs its gain. The first step has no
  // old widget, so five steps give 1 + 4 * 2 = 9 entries, and the unfocusable widget appears in
  // none.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:in", "a:out", "b:in", "b:out", "a:in", "a:out",
                                            "b:in", "b:out", "a:in"}));
}

TEST_F(UiWidgetInputTest, NextWithOneFocusableWidgetRefocusesItAndWithNoneDoesNothing) {
  Input(kMenuNext);
  // Index 0 stands for no focus, so a NEXT that finds no focusable widget leaves it there.
  EXPECT_EQ(gFocusIndex, 0);
  EXPECT_EQ(gCursorWidget->highlighted, 0);
  EXPECT_TRUE(gLog.empty());

  auto* only = new LogWidget(&gLog, "only");
  only->SetFocused(true);
  gLog.clear();
  Input(kMenuNext);
  Input(kMenuRefocus);
  // Focusing the widget that already has the focus is not skipped: it loses and regains it, so the
  // two commands give four entries.
  EXPECT_EQ(gLog, (std::vector<std::string>{"only:out", "only:in", "only:out", "only:in"}));
}

TEST_F(UiWidgetInputTest, ValueStepsGoToTheFocusedWidget) {
  auto* a = new LogWidget(&gLog, "a");
  Input(kMenuDecrease);  // no focus: nothing
  a->SetFocused(true);
  gLog.clear();
  Input(kMenuDecrease);
  Input(kMenuIncrease);
  // The numbers in the entries tell the two commands apart, -2 for the decrease and -1 for the
  // increase; they are not the size of the step.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:value-2", "a:value-1"}));
}

TEST_F(UiWidgetInputTest, ActivationFiresInTheThirdUpdateAfterTheCommandWhileTheWidgetBlinks) {
  auto* a = new LogWidget(&gLog, "a");
  a->SetFocused(true);
  // The command's own update only turns the highlight off. The first and second updates after it
  // still wait, and the third activates the widget.
  Input(kMenuActivate);
  EXPECT_EQ(a->highlighted, 0);
  Input(0);
  Input(0);
  EXPECT_FALSE(a->WasActivated());
  Input(0);
  EXPECT_TRUE(a->WasActivated());
  EXPECT_EQ(a->highlighted, 1);  // Activate focuses it again
}

TEST_F(UiWidgetInputTest, PageSwitchBeforeTheDelayedActivationActivatesNothing) {
  auto* a = new LogWidget(&gLog, "a");
  a->SetFocused(true);
  Input(kMenuActivate);
  // The widget waiting for its activation is destroyed here, and the new one may take its place in
  // the table, so the pending activation must be dropped with the page or it would fire on the
  // wrong button.
  UiDestroyPageWidgets();
  UiSetPageNow(&gTestPage);
  auto* next = new LogWidget(&gLog, "next");  // the new page focuses its first button
  next->SetFocused(true);
  // Four updates are one more than the delay needs, so an activation left pending would have fired
  // by now.
  for (int i = 0; i < 4; ++i) Input(0);
  EXPECT_FALSE(next->WasActivated());
}

TEST_F(UiWidgetInputTest, EachPageSetIsOneLineOfTheLog) {
  TempFolder folder;
  const std::string log = folder.path() + "/debug.log";
  platform::DebugOutputSetQuiet(true);
  platform::DebugOutputSetFile(log);
  UiDestroyPageWidgets();
  UiSetPageNow(&gTestPage);
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  std::ifstream in(log);
  std::string line;
  // Only the first line is read, so the page's line must also come before anything else in the
  // log.
  std::getline(in, line);
  EXPECT_EQ(line, "Page: test");
}

TEST_F(UiWidgetInputTest, HeldInputIsSwallowedForOneUpdateAndDisabledInputIgnored) {
  auto* a = new LogWidget(&gLog, "a");
  UiHoldMenuInput();
  // This NEXT is lost to the hold and the same command one update later works, so the hold covers
  // a single update and ends by itself.
  Input(kMenuNext);
  EXPECT_EQ(gFocusIndex, 0);
  Input(kMenuNext);
  EXPECT_EQ(UiGetFocusWidget(), a);
  UiDisableMenuInput();
  // The focus is cleared so that index 0 after the next command proves the command was ignored,
  // not that the focus stayed where it was.
  UiClearFocus();
  Input(kMenuNext);
  EXPECT_EQ(gFocusIndex, 0);
}

TEST_F(UiWidgetInputTest, PressGrabsTheTopmostWidgetAndDragAndReleaseFollowIt) {
  auto* below = new LogWidget(&gLog, "below", {0, 0, 100, 100});
  auto* above = new LogWidget(&gLog, "above", {50, 50, 150, 150});
  // The point (60, 60) lies in both rectangles, and the widget made later wins.
  Input(0, 60, 60);
  EXPECT_EQ(UiGetHoverWidget(), above);
  gLog.clear();
  Input(kMenuPointer, 60, 60);
  Input(kMenuPointer, 70, 70);
  // The release is far outside the widget, yet it goes to the one that was grabbed. The grab index
  // also stays set afterwards, while the hover is cleared.
  Input(0, 300, 300);
  EXPECT_EQ(gLog, (std::vector<std::string>{"above:down", "above:drag", "above:drag", "above:up"}));
  EXPECT_EQ(gGrabIndex, above->slot);
  EXPECT_EQ(UiGetHoverWidget(), nullptr);

  // A press on no widget keeps the earlier grab for the release.
  gLog.clear();
  Input(kMenuPointer, 300, 300);
  // The point (20, 20) is inside "below" only, as "above" starts at 50, so this release shows that
  // the grab decides and not the position.
  Input(0, 20, 20);
  EXPECT_EQ(gLog, (std::vector<std::string>{"above:drag", "above:up"}));
  (void)below;
}

TEST_F(UiWidgetInputTest, MessageBoxLimitsFocusHoverAndPressToItsLayer) {
  auto* page = new LogWidget(&gLog, "page", {0, 0, 640, 480});
  // A new widget belongs to the layer that is current when it is made, so the layer is switched
  // before the box's buttons are created.
  gUiLayer = kUiLayerMessageBox;
  auto* ok = new LogWidget(&gLog, "ok", {100, 100, 200, 150});
  auto* cancel = new LogWidget(&gLog, "cancel", {100, 200, 200, 250});
  Input(kMenuNext);
  Input(kMenuNext);
  Input(kMenuNext);
  // Within the box the three steps go ok, cancel, ok. Had the page's widget been counted, they
  // would have gone page, ok, cancel and ended on the wrong one.
  EXPECT_EQ(UiGetFocusWidget(), ok);
  EXPECT_EQ(page->highlighted, 0);
  Input(0, 10, 10);  // over the page's widget only
  EXPECT_EQ(UiGetHoverWidget(), nullptr);
  gLog.clear();
  Input(kMenuPointer, 10, 10);
  Input(0, 10, 10);
  EXPECT_TRUE(gLog.empty());
  Input(kMenuPointer, 150, 220);
  EXPECT_EQ(gGrabIndex, cancel->slot);
  UiDestroyLayerWidgets(kUiLayerMessageBox);
  gUiLayer = kUiLayerPage;
}

// The draw pass, without a device: which widgets are drawn, in what order.
class UiDrawOrderTest : public UiWidgetInputTest {};

TEST_F(UiDrawOrderTest, LayersDrawInTableOrderWithTheCursorOnTop) {
  new LogWidget(&gLog, "a");
  auto* hidden = new LogWidget(&gLog, "hidden");
  hidden->SetShown(false);
  new LogWidget(&gLog, "b");
  // The layer variable has two uses: it marks the widgets being made, and during input and drawing
  // it says whether a box is open. It is switched only to make this widget and set back before the
  // first draw.
  gUiLayer = kUiLayerMessageBox;
  new LogWidget(&gLog, "box");
  gUiLayer = kUiLayerPage;
  UiDraw(false);
  // No box open: the box's layer is not drawn.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:draw", "b:draw", "cursor:draw"}));

  gUiLayer = kUiLayerMessageBox;
  gLog.clear();
  UiDraw(false);
  // An open box alone hides the page's widgets; they are drawn under it only when gMsgBoxOverPage
  // is set, as below.
  EXPECT_EQ(gLog, (std::vector<std::string>{"box:draw", "cursor:draw"}));
  gMsgBoxOverPage = 1;  // the box opened over a shown page
  gLog.clear();
  UiDraw(false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:draw", "b:draw", "box:draw", "cursor:draw"}));
  gUiLayer = kUiLayerPage;

  UiHideCursor();
  gLog.clear();
  UiDraw(false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:draw", "b:draw"}));
}

TEST_F(UiDrawOrderTest, StaticPageStopsRedrawingFromTheThirdShownFrameWithoutCursor) {
  new LogWidget(&gLog, "a");
  UiSetStaticPage();
  // With a fade speed of 0 a single update completes the fade, which the test needs because the
  // frames to be counted are those of a fully shown page.
  UiSetFadeSpeed(0.0f);
  UiUpdate();
  ASSERT_EQ(UiGetFade(), 1.0f);
  gStaticFrames = 0;
  std::vector<size_t> drawn;
  for (int frame = 1; frame <= 4; ++frame) {
    gLog.clear();
    UiDraw(false);
    drawn.push_back(gLog.size());
  }
  // A full pass logs two entries, one for "a" and one for the cursor widget. Frames 1 and 2 are
  // drawn in full, and frames 3 and 4 draw nothing.
  EXPECT_EQ(drawn, (std::vector<size_t>{2, 2, 0, 0}));
  UiSetCursor(1);  // a shown cursor keeps the overlay drawn
  gLog.clear();
  UiDraw(false);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:draw", "cursor:draw"}));
}

TEST_F(UiDrawOrderTest, HoveredWidgetTakesTheFocusWhenDrawnWithACursor) {
  auto* a = new LogWidget(&gLog, "a", {0, 0, 100, 100});
  auto* b = new LogWidget(&gLog, "b", {200, 0, 300, 100});
  a->SetFocused(true);
  UiSetCursor(1);
  Input(0, 250, 50);
  // The input finds the hovered widget and the draw pass gives it the focus, so the two calls are
  // made in that order before the focus is checked.
  UiDraw(false);
  EXPECT_EQ(UiGetFocusWidget(), b);
  UiSetCursor(0);  // no cursor: the hover takes nothing
  Input(0, 50, 50);
  UiDraw(false);
  EXPECT_EQ(UiGetFocusWidget(), b);
}

}  // namespace
