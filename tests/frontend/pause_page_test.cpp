// The in-race pause page: freezing and resuming the race, the questions
// before a restart or a quit, and a second Esc while it is open.
#include "frontend/game/pause_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ui/ui_message_box.h"
#include "frontend/ui/ui_text_widgets.h"
#include "page_fixture.h"
#include "race/hud.h"
#include "race/player_controls.h"

namespace {

UiPage gRacePage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Race"};
std::vector<std::string> gRaceEnds;
int gPageInits = 0;
// The answer the message box's frames give: its first button (yes) or Esc.
bool gAnswerYes = false;

class PauseTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gRaceEnds.clear();
    gPageInits = 0;
    SceneExitServices exits;
    exits.endRaceAndNotify = [](const UiPage* next, int32_t, bool) { gRaceEnds.push_back(next ? next->name : ""); };
    exits.restartRace = [] { gRaceEnds.push_back("restart"); };
    exits.setPaused = [](bool on) { gPaused = on; };
    SetSceneExitServices(exits);
    UiSetFrameRunner([](bool (*stop)()) {
      if (stop && stop()) return true;
      if (gAnswerYes && gMsgBoxButtons[0]) gMsgBoxButtons[0]->Activate();
      if (!gAnswerYes) gMsgBoxDone = 1, gMsgBoxResult = kMsgBoxResultNo;
      UiUpdate();
      return false;
    });
    gPaused = 0;
    gPauseMenuOpen = 0;
    gRaceSelection.networkGame = 0;
    // The race: its overlay pass off, the HUD drawing in the 3D pass.
    StartScene(gRacePage);
    Frames(3);
    SetRenderPassEnabled(2, false);
    HudSetVisible(true);
  }
  void TearDown() override {
    UiSetFrameRunner(nullptr);
    gPaused = 0;
    gPauseMenuOpen = 0;
    PageTest::TearDown();
  }
  static TextButton* Find(const std::string& text) {
    for (Widget* w : gWidgets)
      if (auto* b = dynamic_cast<TextButton*>(w); b && text == b->GetText()) return b;
    return nullptr;
  }
  void OpenAndShow() {
    OpenPause(true);
    ASSERT_TRUE(FramesUntilPage("Pause Screen", 60));
    Frames(70);
  }
  void Choose(const char* button, bool yes) {
    gAnswerYes = yes;
    TextButton* b = Find(button);
    ASSERT_NE(b, nullptr) << button;
    b->Activate();
    Frames(40);
  }
};

TEST_F(PauseTest, ContinueResumesTheRaceWithItsOverlayAndHudAsTheyWere) {
  OpenAndShow();
  EXPECT_EQ(gPaused, 1);
  EXPECT_EQ(gPauseMenuOpen, 1);
  EXPECT_TRUE(IsRenderPassEnabled(2));
  // Esc again while open opens nothing new.
  TextButton* before = Find("continue");
  OpenPause(true);
  Frames(2);
  EXPECT_EQ(Find("continue"), before);
  Choose("continue", false);
  EXPECT_EQ(gPaused, 0);
  EXPECT_EQ(gPauseMenuOpen, 0);
  EXPECT_FALSE(IsRenderPassEnabled(2)) << "the race had its overlay off";
  EXPECT_TRUE(IsRenderPassEnabled(1));
  EXPECT_TRUE(HudIsVisible());
  EXPECT_TRUE(gRaceEnds.empty());
}

// A keyboard without a wheel gives no menu commands: Esc, which opened the
// page, continues the race (the press that opened it does not).
TEST_F(PauseTest, EscContinuesTheRace) {
  Press(platform::kKeyEscape);
  OpenPause(true);
  ASSERT_TRUE(FramesUntilPage("Pause Screen", 60));
  Frames(70);
  EXPECT_EQ(gPaused, 1) << "the press that opened the page is not a second one";
  Press(platform::kKeyEscape);
  Frames(40);
  EXPECT_EQ(gPaused, 0);
  EXPECT_EQ(gPauseMenuOpen, 0);
  EXPECT_TRUE(gRaceEnds.empty());
}

TEST_F(PauseTest, RestartAndQuitAskFirstAndANoChangesNothing) {
  OpenAndShow();
  Choose("restart", false);
  EXPECT_STREQ(PageName(), "Pause Screen");
  EXPECT_TRUE(gRaceEnds.empty());
  EXPECT_EQ(gPaused, 1);
  Choose("Quit Race", false);
  EXPECT_TRUE(gRaceEnds.empty());
  Choose("restart", true);
  EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"restart"}));
  gRaceEnds.clear();
  OpenAndShow();
  Choose("Quit Race", true);
  EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"License Screen"}));
}

}  // namespace
