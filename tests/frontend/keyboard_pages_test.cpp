// Every page the cabinet's keyboard alone can open, it can leave: with no
// wheel plugged in, the keyboard gives Esc, T (service), S (START) and V
// (VIEW), and in the technical menu START and VIEW move the focus but
// nothing activates a button.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "frontend/attract/attract_pages.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/game/track_select_page.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "input/keyboard.h"
#include "kernel/data_paths.h"
#include "page_fixture.h"
#include "tests/e2e/game_folder.h"
#include "platform/home.h"
#include "platform/keys.h"

namespace {

// The pages the keyboard reaches (from the attract loop with T, V and S
// after a coin; the Code page leads on to the Name page once a code is
// entered, and its countdown to the track, car and gearbox pages), each
// with its key way out and the page that key opens.
// The Pause page's Esc is the pause page's own test; the result pages and
// the loading pages lead on by themselves, and the technical menu's
// sub-pages open only from an activated button, which the keyboard has not.
struct KeyWayOut {
  const UiPage* page;
  int key;
  const char* leadsTo;
};
const KeyWayOut kKeyWaysOut[] = {
    {&gLicenseScreenPage, 'T', "Options Screen"},
    {&gDemosplashScreenPage, platform::kKeyEscape, "License Screen"},
    {&gBestLapTimeScreenPage, platform::kKeyEscape, "License Screen"},
    {&gOptionsScreenPage, platform::kKeyEscape, "License Screen"},
    {&gCodeScreenPage, platform::kKeyEscape, "License Screen"},
    {&gNameScreenPage, platform::kKeyEscape, "Code Screen"},
    {&gSelectTrackScreenPage, platform::kKeyEscape, "Code Screen"},
    {&gCarSelectScreenPage, platform::kKeyEscape, "Select Track Screen"},
    {&gTransSelectScreenPage, platform::kKeyEscape, "Car Select Screen"},
};

class KeyboardPageTest : public PageTest, public ::testing::WithParamInterface<KeyWayOut> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ASSERT_TRUE(platform::SetHomeFolder(home_->path()));
    // The pages' pictures come from the demo data's game folder, linked into
    // one of the test's own: what the technical menu saves on leaving (the
    // game database) replaces the link there, never the built folder's file.
    ASSERT_TRUE(platform::SetGameFolder(LinkGameFolder(home_->path() + "/game")));
    gRaceSelection.textureSwitch = 1;
    SetTextureFolder("data\\textures\\");
    gOperatorMenuKeys = 0;
    gCoinsByCredit = 1;
  }
  KeptFolders folders_;
};


TEST_P(KeyboardPageTest, TheKeyboardLeavesThePage) {
  const KeyWayOut& c = GetParam();
  StartScene(*c.page);
  ASSERT_TRUE(FramesUntilPage(c.page->name, 60));
  // Past the page's fade-in and the first second in which some pages take
  // no key.
  Frames(70);
  ASSERT_STREQ(PageName(), c.page->name);
  Press(c.key);
  EXPECT_TRUE(FramesUntilPage(c.leadsTo, 120)) << "still on " << PageName();
}

INSTANTIATE_TEST_SUITE_P(Pages, KeyboardPageTest, ::testing::ValuesIn(kKeyWaysOut),
                         [](const ::testing::TestParamInfo<KeyWayOut>& info) {
                           std::string name;
                           for (const char* c = info.param.page->name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
