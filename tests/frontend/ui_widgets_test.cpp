/*
 * Exercises the widget table and the focus, activation, hover and press rules that work on it. The
 * cursor widget sits in entry 0 during a test, and the test's own widgets take the entries after
 * it. A LogWidget given log_ appends "name:event" lines, so comparing the list checks both which
 * events ran and their order. The table, layer, focus and hover state are globals shared with the
 * widget code, which is why the fixture runs the reset functions on both sides of a test.
 */
#include "frontend/ui/ui_widgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/ui_draw.h"
#include "tests/frontend/log_widget.h"

namespace {


class WidgetTableTest : public ::testing::Test {
 protected:
  // The table is emptied before the cursor widget is made, so that it gets entry 0. Its null log
  // keeps its events out of the lists the tests compare.
  void SetUp() override {
    UiResetWidgetTable();
    UiResetDrawState();
    gCursorWidget = new LogWidget(nullptr, "cursor");
  }
  // The tests leave the widgets they made with new in the table, and destroying the page's widgets
  // deletes those. That call spares the cursor, so it is deleted by hand.
  void TearDown() override {
    UiDestroyPageWidgets();
    delete gCursorWidget;
    gCursorWidget = nullptr;
    UiResetWidgetTable();
    UiResetDrawState();
  }
  std::vector<std::string> log_;
};

TEST_F(WidgetTableTest, WidgetsTakeTheLowestFreeEntryAndTheSwitchKeepsOnlyTheCursor) {
  EXPECT_EQ(gCursorWidget->slot, 0);
  auto* a = new LogWidget(&log_, "a");
  auto* b = new LogWidget(&log_, "b");
  auto* c = new LogWidget(&log_, "c");
  EXPECT_EQ(a->slot, 1);
  EXPECT_EQ(c->slot, 3);
  delete b;
  EXPECT_EQ(gWidgets[2], nullptr);
  auto* d = new LogWidget(&log_, "d");
  EXPECT_EQ(d->slot, 2);  // the freed entry is reused

  UiDestroyPageWidgets();
  EXPECT_EQ(gWidgets[0], gCursorWidget);
  for (int i = 1; i < kUiWidgetCount; ++i) EXPECT_EQ(gWidgets[i], nullptr) << i;
  // After b, deleted by hand, the widgets go in table order and not in the order they were made: a
  // in 1, d in the reused 2, c in 3.
  EXPECT_EQ(log_, (std::vector<std::string>{"b:deleted", "a:deleted", "d:deleted", "c:deleted"}));
}

TEST_F(WidgetTableTest, MessageBoxLayerIsDeletedAloneAndItsEntriesReused) {
  auto* page = new LogWidget(&log_, "page");
  // A widget is recorded under the layer current when it is made, so both boxes belong to the
  // message box while page keeps its own layer.
  gUiLayer = kUiLayerMessageBox;
  auto* box1 = new LogWidget(&log_, "box1");
  auto* box2 = new LogWidget(&log_, "box2");
  EXPECT_EQ(gWidgetLayer[page->slot], kUiLayerPage);
  EXPECT_EQ(gWidgetLayer[box1->slot], kUiLayerMessageBox);
  // Kept aside because box1 is gone once its layer is destroyed.
  const int32_t firstBoxSlot = box1->slot;
  (void)box2;

  UiDestroyLayerWidgets(kUiLayerMessageBox);
  gUiLayer = kUiLayerPage;
  EXPECT_EQ(gWidgets[page->slot], page);
  EXPECT_EQ(log_, (std::vector<std::string>{"box1:deleted", "box2:deleted"}));
  // The page layer is current again, so the reused entry must take that layer and not keep the
  // box's.
  auto* next = new LogWidget(&log_, "next");
  EXPECT_EQ(next->slot, firstBoxSlot);
  EXPECT_EQ(gWidgetLayer[next->slot], kUiLayerPage);
}

TEST_F(WidgetTableTest, FullTableLeavesTheExtraWidgetOutAndItsDeleteLeavesTheTableAlone) {
  std::vector<Widget*> made;
  // The cursor holds entry 0, so one widget less than the table's size fills it.
  for (int i = 1; i < kUiWidgetCount; ++i) made.push_back(new LogWidget(nullptr, "w"));
  EXPECT_EQ(made.back()->slot, kUiWidgetCount - 1);
  auto extra = std::make_unique<LogWidget>(nullptr, "extra");
  EXPECT_EQ(extra->slot, -1);
  EXPECT_EQ(UiRegisterWidget(extra.get()), -1);
  for (int i = 0; i < kUiWidgetCount; ++i) ASSERT_NE(gWidgets[i], extra.get());
  // Its slot is -1, which must not be used as an index on deletion. With the cursor in front,
  // made[i - 1] belongs in entry i.
  extra.reset();
  for (int i = 1; i < kUiWidgetCount; ++i) ASSERT_EQ(gWidgets[i], made[i - 1]) << i;
}

TEST_F(WidgetTableTest, DisablingControlsFocusableUnlessFocusableWhenDisabled) {
  struct Case {
    bool keepWhenDisabled;
    bool disable;
    uint8_t focusable;
  };
  const Case cases[] = {{false, true, 0}, {false, false, 1}, {true, true, 1}, {true, false, 1}};
  for (const Case& c : cases) {
    Widget w(0, 0);
    w.SetFocusableWhenDisabled(c.keepWhenDisabled);
    // Disabled first, so that the cases which enable it again show focusable being restored from
    // 0.
    w.SetDisabled(true);
    w.SetDisabled(c.disable);
    EXPECT_EQ(w.focusable, c.focusable) << c.keepWhenDisabled << c.disable;
    EXPECT_EQ(w.disabled, c.disable ? 1 : 0);
  }
}

TEST_F(WidgetTableTest, FocusMovesBetweenWidgetsAndRefocusRunsOutThenIn) {
  auto* a = new LogWidget(&log_, "a");
  auto* b = new LogWidget(&log_, "b");
  a->SetFocused(true);
  b->SetFocused(true);
  b->SetFocused(true);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:in", "a:out", "b:in", "b:out", "b:in"}));
  EXPECT_EQ(UiGetFocusWidget(), b);
  EXPECT_EQ(a->highlighted, 0);
  EXPECT_EQ(b->highlighted, 1);

  UiClearFocus();
  // Index 0 stands for no focus, although the cursor's entry has that number.
  EXPECT_EQ(gFocusIndex, 0);
  EXPECT_EQ(UiGetFocusWidget(), nullptr);
  EXPECT_EQ(b->highlighted, 0);

  const int32_t slotOfA = a->slot;
  UiFocusWidgetAt(slotOfA);
  EXPECT_EQ(UiGetFocusWidget(), a);
  delete a;  // a deleted focused widget is no focus
  EXPECT_EQ(UiGetFocusWidget(), nullptr);
  log_.clear();
  UiClearFocus();
  // The entry is empty now, so focusing it must do nothing.
  UiFocusWidgetAt(slotOfA);
  EXPECT_TRUE(log_.empty());
}

TEST_F(WidgetTableTest, ActivationFocusesAndIsReportedOnce) {
  auto* a = new LogWidget(&log_, "a");
  auto* b = new LogWidget(&log_, "b");
  a->SetFocused(true);
  b->Activate();
  EXPECT_EQ(UiGetFocusWidget(), b);
  // Asking also clears the mark, so the second call gives false.
  EXPECT_TRUE(b->WasActivated());
  EXPECT_FALSE(b->WasActivated());
  EXPECT_FALSE(a->WasActivated());
}

TEST_F(WidgetTableTest, DrawTakesHoverFocusOnlyWithACursorAndSkipsHiddenWidgets) {
  auto* a = new LogWidget(&log_, "a");
  auto* b = new LogWidget(&log_, "b");
  a->SetFocused(true);
  gHoverWidget = b;
  b->DrawWidget();  // no cursor: no hover focus
  EXPECT_EQ(UiGetFocusWidget(), a);

  UiSetCursor(1);
  log_.clear();
  b->DrawWidget();
  b->DrawWidget();  // already highlighted: not focused again
  // The hover focus moves before the drawing, so b is already highlighted when first drawn.
  EXPECT_EQ(log_, (std::vector<std::string>{"a:out", "b:in", "b:draw", "b:draw"}));
  EXPECT_EQ(UiGetFocusWidget(), b);

  gHoverWidget = a;  // the pointer moves on: the focus follows it
  a->DrawWidget();
  EXPECT_EQ(UiGetFocusWidget(), a);
  EXPECT_EQ(b->highlighted, 0);

  a->SetShown(false);  // focused but not shown: not drawn
  log_.clear();
  a->DrawWidget();
  EXPECT_TRUE(log_.empty());
}

TEST_F(WidgetTableTest, PressAtNeedsAShownFocusableEnabledWidgetUnderThePoint) {
  struct Case {
    const char* what;
    bool shown, focusable, disabled;
    float px, py;
    bool pressed;
  };
  // The left and bottom edges belong to the rectangle, the right and top ones do not: in 10, 20 to
  // 50, 60 a press at x 50 or y 60 misses.
  const Case cases[] = {
      {"inside", true, true, false, 10, 20, true},
      {"bottom left corner", true, true, false, 10, 20, true},
      {"right edge", true, true, false, 50, 30, false},
      {"top edge", true, true, false, 30, 60, false},
      {"hidden", false, true, false, 30, 30, false},
      {"unfocusable", true, false, false, 30, 30, false},
      {"disabled", true, true, true, 30, 30, false},
  };
  for (const Case& c : cases) {
    // Drops the deletion logged by the previous case's widget, which would look like a press.
    log_.clear();
    LogWidget w(&log_, "w", UiRect{10, 20, 50, 60});
    // Disabling and enabling also change focusable, so the case's own focusable value is set
    // afterwards.
    w.SetDisabled(c.disabled);
    w.SetFocusable(c.focusable);
    w.SetShown(c.shown);
    EXPECT_EQ(w.PressAt(c.px, c.py), c.pressed) << c.what;
    EXPECT_EQ(!log_.empty(), c.pressed) << c.what;
  }
}

}  // namespace
