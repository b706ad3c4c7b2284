// The UI process under the real scheduler: the start page opens when the
// scene starts, page switches wait for the fade-out, and the world stop
// takes the UI process away.
#include "frontend/ui/ui_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/attract/attract_pages.h"
#include "frontend/ui/ui_draw.h"
#include "input/input_devices.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "race/player_controls.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"

namespace {

std::vector<std::string> gCalls;


#define PAGE_HANDLERS(tag)                                 \
  {[] { gCalls.push_back(tag ".init"); },                  \
   [] { gCalls.push_back(tag ".exit"); },                  \
   [] { gCalls.push_back(tag ".update"); },                \
   [] { gCalls.push_back(tag ".shown"); },                 \
   [] { gCalls.push_back(tag ".hidden"); }, tag}

UiPage gPageA = PAGE_HANDLERS("A");
UiPage gPageB = PAGE_HANDLERS("B");

int Count(const std::string& call) {
  int n = 0;
  for (const std::string& c : gCalls) n += c == call;
  return n;
}

class UiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    UiResetPageState();
    ASSERT_TRUE(ProcessSystemStart(0));
    gStartPage = gPageA;
  }
  void TearDown() override {
    ProcessSystemStop();
    gStartPage = gLicenseScreenPage;
    UiResetPageState();
    SetRenderPassEnabled(2, false);
  }
  // A frame as the game runs it: the processes, then the overlay pass.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      RunProcesses(0);
      UiDraw(false);
    }
  }
};

TEST_F(UiProcessTest, StartPageOpensAndFadesIn) {
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(1);
  EXPECT_EQ(gUiProcess != nullptr, true);
  EXPECT_EQ(gCurrentPage, &gStartPage);
  EXPECT_EQ(gCalls, std::vector<std::string>{"A.init"});
  // The first update only raises the fade; the page's update follows.
  Frames(1);
  EXPECT_EQ(Count("A.update"), 0);
  Frames(59);
  EXPECT_EQ(Count("A.update"), 59);
  // 2 s of fade-in at 30 updates per second, give or take the float sum.
  Frames(2);
  EXPECT_EQ(Count("A.shown"), 1);
  EXPECT_EQ(UiGetFade(), 1.0f);
  Frames(5);
  EXPECT_EQ(Count("A.shown"), 1);
  // A paused frame runs exactly one UI update outside the scheduler.
  const int updates = Count("A.update");
  UiRunOnce();
  EXPECT_EQ(Count("A.update"), updates + 1);
}

TEST_F(UiProcessTest, SwitchWaitsForTheFadeOut) {
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(70);
  gCalls.clear();
  UiGotoPage(&gPageB);
  EXPECT_EQ(gCurrentPage, &gStartPage);
  Frames(14);
  EXPECT_EQ(Count("A.hidden"), 0);
  // 0.5 s of fade-out at 30 updates per second, give or take the float sum,
  // then the two faded frames the overlay pass draws before the switch.
  for (int i = 0; i < 4 && gCurrentPage != &gPageB; ++i) Frames(1);
  EXPECT_EQ(gCurrentPage, &gPageB);
  std::vector<std::string> tail(gCalls.end() - 3, gCalls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"A.hidden", "A.exit", "B.init"}));
  EXPECT_GE(Count("A.update"), 14);
  EXPECT_EQ(Count("B.update"), 0);
}

TEST_F(UiProcessTest, WorldStopForgetsTheUiProcess) {
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(2);
  ASSERT_NE(gUiProcess, nullptr);
  ProcessNotifyStop();
  EXPECT_EQ(gUiProcess, nullptr);
  UiRunOnce();  // without a UI process nothing happens
  EXPECT_EQ(Count("A.update"), 0);
}

TEST(SetStartPage, CopiesTheRecordAndPicksATitleVariant) {
  static UiPage page = {nullptr, nullptr, nullptr, nullptr, nullptr, "Somewhere"};
  SetStartPage(page);
  EXPECT_STREQ(gStartPage.name, "Somewhere");
  gStartPage = gLicenseScreenPage;
  EXPECT_STREQ(gStartPage.name, "License Screen");
}


// The menu control at the UI process start: the keyboard (the cabinet's
// buttons) is always enabled; the wheel drives record 21 when present.
class MenuControlTest : public UiProcessTest {
 protected:
  void SetUp() override {
    UiProcessTest::SetUp();
    platform::JoystickSetSource(platform::JoystickSource::kScripted);
    platform::JoystickScriptClear();
    platform::KeyResetAll();
  }
  void TearDown() override {
    InputShutdown();
    platform::JoystickScriptClear();
    UiProcessTest::TearDown();
  }
  static InputDevice Device(int n) {
    InputDevice d{};
    EXPECT_TRUE(InputGetDevice(n, &d));
    return d;
  }
};

TEST_F(MenuControlTest, WithoutAWheelTheKeyboardDrivesTheMenus) {
  ASSERT_TRUE(InputStart());
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(1);
  EXPECT_EQ(gPlayerControls[kMenuControlRecord].type, kControlKeyboard);
  EXPECT_TRUE(Device(kInputKeyboard).flags & kInputEnabled);
}

TEST_F(MenuControlTest, TheWheelDrivesTheMenusAndItsButtonsReachTheMenuRecord) {
  platform::JoystickInfo wheel;
  wheel.name = "Cabinet Wheel";
  wheel.type = platform::JoystickType::kWheel;
  wheel.buttons = 8;
  platform::JoystickScriptAdd(wheel);
  ASSERT_TRUE(InputStart());
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(1);
  EXPECT_EQ(gPlayerControls[kMenuControlRecord].type, kControlJoystick0);
  EXPECT_TRUE(Device(0).flags & kInputEnabled);
  EXPECT_TRUE(Device(kInputKeyboard).flags & kInputEnabled);

  // Button 4 (bit 0x100) is the menu's "pressed 0x100" entry: command 0x20.
  platform::JoystickState state;
  state.buttons[4] = platform::kButtonDown;
  platform::JoystickScriptSetState(0, state);
  InputPoll();
  UpdatePlayerControls();
  ControlFrame frame;
  ASSERT_TRUE(GetPlayerControlFrame(kMenuControlRecord, &frame));
  EXPECT_EQ(frame.commands, 0x20u);
}

}  // namespace

namespace {

// Runs frames without drawing.
void Updates(int n) {
  for (int i = 0; i < n; ++i) RunProcesses(0);
}

}  // namespace

TEST_F(UiProcessTest, RequestsDuringOneFadeOutTheLastWins) {
  static UiPage pageC = PAGE_HANDLERS("C");
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(70);
  UiGotoPage(&gPageB);
  Frames(3);
  UiGotoPage(&pageC);
  Frames(20);
  EXPECT_EQ(gCurrentPage, &pageC);
  EXPECT_EQ(Count("B.init"), 0);
  EXPECT_EQ(Count("C.init"), 1);
  // With nothing visible the switch is at once: exit, and no hidden.
  gCalls.clear();
  SetRenderPassEnabled(2, false);
  ASSERT_TRUE(UiFadeOutPage());
  UiSetFadeSpeed(0.0f);  // the fade under way ends in the next update
  Updates(1);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"C.update", "C.hidden"}));
  UiGotoPage(&gPageA);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"C.update", "C.hidden", "C.exit", "A.init"}));
  EXPECT_EQ(gCurrentPage, &gPageA);
}

TEST_F(UiProcessTest, AFadedPageStaysCurrentUntilAskedAgain) {
  ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
  Frames(70);
  ASSERT_TRUE(UiFadeOutPage());
  EXPECT_FALSE(UiFadeOutPage());  // no page is shown any more
  Frames(30);
  EXPECT_EQ(Count("A.hidden"), 1);
  EXPECT_EQ(gCurrentPage, &gStartPage);
  const int updates = Count("A.update");
  Frames(10);
  EXPECT_EQ(Count("A.update"), updates);
  EXPECT_EQ(Count("A.hidden"), 1);
}

// The faded page is taken down only after the overlay has drawn it faded
// twice; without the overlay pass, or on the software device, at once.
TEST_F(UiProcessTest, TheSwitchWaitsForTheFadedPictureOnlyWhereItIsDrawn) {
  struct Case {
    const char* what;
    bool overlayOn;
    bool software;
    bool drawn;
    bool switched;
  } cases[] = {
      {"overlay on, not drawn", true, false, false, false},
      {"overlay on, drawn", true, false, true, true},
      {"overlay off", false, false, false, true},
      {"software device", true, true, false, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gSoftwareDevice = c.software ? 1 : 0;
    UiResetPageState();
    ASSERT_NE(ProcessCreate(0, UiProcessStart), nullptr);
    Frames(70);
    SetRenderPassEnabled(2, c.overlayOn);
    UiGotoPage(&gPageB);
    // The software device drops the fade to 0 in one update.
    c.software ? Updates(3) : c.drawn ? Frames(20) : Updates(20);
    EXPECT_EQ(gCurrentPage == &gPageB, c.switched) << c.what;
    gSoftwareDevice = 0;
  }
}
