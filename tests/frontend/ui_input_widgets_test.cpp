// Selectors, edit fields and the page's input tasks, driven through the UI
// frame: the menu control's commands and pointer, the typed-key queue read
// by the text-entry task, and the overlay pass on the software device.
#include "frontend/ui/ui_input_widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/ui/ui_input_tasks.h"
#include "tests/frontend/ui_widget_fixture.h"

namespace {

const char* const kFive[] = {"A", "BB", "CCC", "DDDD", "WWWWWWWW"};

class InputWidgetTest : public UiWidgetTest {
 protected:
  Selector* OpenSelectorPage() {
    Selector* made = nullptr;
    OpenPage([&] {
      made = NewSelector(40, 300, "LEVEL", 0, 620, kFive, 5, gStyleMain20White, gStyleMain20White);
      made->SetFocused(true);
    });
    return made;
  }
  EditField* OpenEditPage(const char* text, EditField** second = nullptr) {
    EditField* made = nullptr;
    OpenPage([&] {
      made = NewEditField(40, 300, "NAME", 200, text, gStyleMain20White, gStyleMain20White);
      if (second) *second = NewEditField(40, 200, "TEAM", 200, "", gStyleMain20White, gStyleMain20White);
      made->SetFocused(true);
    });
    return made;
  }
};

TEST_F(InputWidgetTest, MenuStepsWrapRoundAndEachStepActivatesOnce) {
  Selector* s = OpenSelectorPage();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetText(), "A");
  struct Step {
    uint32_t command;
    int32_t index;
  } steps[] = {{kMenuDecrease, 4}, {kMenuIncrease, 0}, {kMenuIncrease, 1}, {kMenuDecrease, 0}};
  for (const Step& step : steps) {
    Input(step.command);
    EXPECT_EQ(s->GetIndex(), step.index);
    EXPECT_STREQ(s->GetText(), kFive[step.index]);
    EXPECT_TRUE(s->WasActivated());
    EXPECT_FALSE(s->WasActivated());
  }
}

TEST_F(InputWidgetTest, AbsoluteValuesNeverStepAndNoItemsIsSafe) {
  Selector* s = OpenSelectorPage();
  ASSERT_NE(s, nullptr);
  struct Case {
    int32_t value, index;
  } cases[] = {{3, 3}, {7, 2}, {-1, 4}, {-2, 3}, {-6, 4}, {0, 0}};
  for (const Case& c : cases) {
    s->SetIndex(c.value);
    EXPECT_EQ(s->GetIndex(), c.index) << c.value;
    EXPECT_FALSE(s->WasActivated()) << c.value;
  }
  s->ChangeValue(12);  // an absolute value through the widget's slot
  EXPECT_EQ(s->GetIndex(), 2);
  EXPECT_FALSE(s->WasActivated());

  s->SetIndex(4);
  s->SetCount(3);  // the index no longer exists: back to item 0
  EXPECT_EQ(s->GetIndex(), 0);
  s->SetIndex(2);
  s->SetCount(4);
  EXPECT_EQ(s->GetIndex(), 2);

  s->SetCount(0);
  for (int32_t v : {0, -1, -2, 5}) s->ChangeValue(v);
  Input(kMenuIncrease);
  EXPECT_EQ(s->GetIndex(), 0);
  EXPECT_STREQ(s->GetText(), "");
  EXPECT_FALSE(s->WasActivated());
  Draw();
}

TEST_F(InputWidgetTest, SelectorValueIsRightAlignedBesideItsLabelAndPressActivates) {
  Selector* s = OpenSelectorPage();
  ASSERT_NE(s, nullptr);
  const Box shortItem = Lit(Draw(), 330, 290, 640, 330);
  s->SetIndex(4);
  const Box longItem = Lit(Draw(), 330, 290, 640, 330);
  ASSERT_FALSE(shortItem.Empty());
  ASSERT_FALSE(longItem.Empty());
  EXPECT_NEAR(shortItem.x1, longItem.x1, 4);  // both end at the row's right
  EXPECT_LT(longItem.x0, shortItem.x0 - 60);
  EXPECT_FALSE(Lit(Draw(), 30, 290, 200, 330).Empty());  // the label

  Input(kMenuPointer, 600, 310);  // a press activates at once
  EXPECT_TRUE(s->WasActivated());
  Input(0, 600, 310);
}

TEST_F(InputWidgetTest, FocusedFieldShowsTheCursorOnlyWhileFocused) {
  EditField* second = nullptr;
  EditField* f = OpenEditPage("ABC", &second);
  ASSERT_NE(f, nullptr);
  const Box focused = Lit(Draw(), 300, 290, 640, 330);
  EXPECT_STREQ(f->GetText(), "ABC");  // the "*" is only in the drawn text
  Input(kMenuNext);
  EXPECT_TRUE(second->highlighted);
  const Box unfocused = Lit(Draw(), 300, 290, 640, 330);
  ASSERT_FALSE(unfocused.Empty());
  EXPECT_GT(focused.Width(), unfocused.Width() + 4);
  EXPECT_STREQ(f->GetText(), "ABC");
}

TEST_F(InputWidgetTest, TypedKeysEditTheFocusedFieldAndMenuKeysNeverEndTheEditing) {
  EditField* f = OpenEditPage("AB");
  ASSERT_NE(f, nullptr);
  Tasks();  // the editor starts on the field
  ASSERT_NE(gTextEntryTask, nullptr);
  EXPECT_EQ(UiTextEntryWidget(), f);
  Type('c', 0x2E);
  Type('!', 0x02);
  Tasks(2);
  EXPECT_STREQ(f->GetText(), "ABc!");
  EXPECT_EQ(f->GetCursor(), 4);
  Type(13, 0x1C);  // Enter
  Type(27, 0x01);  // Esc
  Type(8, 0x0E);   // Backspace
  Tasks(4);
  EXPECT_STREQ(f->GetText(), "ABc");
  EXPECT_NE(gTextEntryTask, nullptr);
  Type('d', 0x20);
  Tasks(2);
  EXPECT_STREQ(f->GetText(), "ABcd");
}

// The editor's coroutine is dropped mid-edit by the page switch; what it
// held goes with it (the leak check of the sanitizer build sees the rest).
TEST_F(InputWidgetTest, LeavingThePageMidEditLeavesNothingBehind) {
  EditField* f = OpenEditPage("A TEXT LONGER THAN A SHORT STRING HOLDS");
  ASSERT_NE(f, nullptr);
  Tasks();
  ASSERT_EQ(UiTextEntryWidget(), f);
  Type('x', 0x2D);
  Tasks(2);
  builder_ = [] {};  // the next page has no widgets
  UiGotoPage(&page_);
  Input(0);
  Input(0);
  EXPECT_NE(gTextEntryTask, nullptr);  // the next page's task, not yet run
  EXPECT_EQ(UiTextEntryWidget(), nullptr);
  Tasks(2);
  EXPECT_EQ(gTextEntryTask, nullptr);
}

TEST_F(InputWidgetTest, LengthIsBoundToTheEditorsBuffer) {
  EditField* f = OpenEditPage("");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetMaxLength(), kEditFieldMaxChars);
  f->SetMaxLength(1024);
  EXPECT_EQ(f->GetMaxLength(), kEditFieldMaxChars);
  f->SetMaxLength(-5);
  EXPECT_EQ(f->GetMaxLength(), 0);
  f->SetMaxLength(3);
  Tasks();
  for (char c : std::string("WXYZ")) Type(c, 0x11);
  Tasks(5);
  EXPECT_STREQ(f->GetText(), "WXY");
  // The widget's own character input keeps the same bound.
  EXPECT_TRUE(f->OnChar('Q'));
  EXPECT_STREQ(f->GetText(), "WXY");
  EXPECT_TRUE(f->OnChar(8));
  EXPECT_TRUE(f->OnChar('Q'));
  EXPECT_STREQ(f->GetText(), "WXQ");
  EXPECT_FALSE(f->OnChar(13));
}

TEST_F(InputWidgetTest, RefocusingKeepsOneEditorAndMovingOnStartsAFreshOne) {
  EditField* second = nullptr;
  EditField* f = OpenEditPage("AB", &second);
  ASSERT_NE(f, nullptr);
  Tasks(2);  // the key-capture task has ended and gone
  Process* editor = gTextEntryTask;
  ASSERT_NE(editor, nullptr);
  const int processes = ProcessCount();
  for (int i = 0; i < 3; ++i) {
    f->SetFocused(true);
    Input(kMenuRefocus);
  }
  Tasks();
  EXPECT_EQ(gTextEntryTask, editor);
  EXPECT_EQ(ProcessCount(), processes);

  Input(kMenuNext);  // the second field: the editor follows it
  Tasks(2);
  EXPECT_EQ(UiTextEntryWidget(), second);
  EXPECT_EQ(ProcessCount(), processes);
  Type('z', 0x2C);
  Tasks(2);
  EXPECT_STREQ(second->GetText(), "z");
  EXPECT_STREQ(f->GetText(), "AB");
}

TEST_F(InputWidgetTest, APageWithoutTextTargetsEndsBothTasksAtTheFirstPass) {
  OpenSelectorPage();
  ASSERT_NE(gTextEntryTask, nullptr);
  ASSERT_NE(gKeyCaptureTask, nullptr);
  const int processes = ProcessCount();
  Tasks();
  EXPECT_EQ(gTextEntryTask, nullptr);
  EXPECT_EQ(gKeyCaptureTask, nullptr);
  Tasks();
  EXPECT_EQ(ProcessCount(), processes - 2);
  EXPECT_FALSE(UiPushEditText("X", 1));
}

TEST(UiKeyFilterTest, DropsOnlyTheKeysTheMenuHandles) {
  struct Case {
    uint32_t code;
    bool passes;
  } cases[] = {{0x48E0, false}, {0x50E0, false}, {0x8DE0, false}, {0x91E0, false},
               {0x1C0D, false}, {0xE00D, false}, {0x011B, false}, {0x0025, false},
               {0x1E61, true},  {0x0E08, true},  {0x4BE0, true},  {0x53E0, true},
               {0x0625, true}};
  for (const Case& c : cases) EXPECT_EQ(UiKeyFilter(c.code, 0, "") != 0, c.passes) << std::hex << c.code;
  EXPECT_TRUE(UiCharFilterText(' ', 0, ""));
  EXPECT_TRUE(UiCharFilterText('~', 0, ""));
  EXPECT_FALSE(UiCharFilterText(127, 0, ""));
  EXPECT_FALSE(UiCharFilterText(9, 0, ""));
}

// A widget marked for key capture gets the next typed key while the menu
// input is off; the menu comes back an update later.
class CaptureWidget : public Widget {
 public:
  CaptureWidget() : Widget(0, 0) { keyCapture = 1; }
  bool OnChar(int32_t c) override {
    got = c;
    return true;
  }
  int32_t got = 0;
};

TEST_F(InputWidgetTest, KeyCaptureHandsTheNextKeyToItsWidget) {
  CaptureWidget* w = nullptr;
  OpenPage([&] {
    w = new CaptureWidget;
    w->SetFocused(true);
  });
  Tasks(2);
  ASSERT_NE(gKeyCaptureTask, nullptr);
  EXPECT_EQ(gMenuInputOn, 0);
  Type('k', 0x25);
  Tasks(2);
  EXPECT_EQ(w->got, 0x256B);
  EXPECT_EQ(gKeyCaptureTask, nullptr);
  EXPECT_EQ(gMenuInputHold, 1);
}

}  // namespace
