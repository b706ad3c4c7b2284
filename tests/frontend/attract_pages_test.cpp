// The attract loop as the cabinet runs it unattended and as a player meets
// it: the page cycle over page frames into the demo race, START with and
// without credits, the other buttons, the splash times and the daily reboot.
#include "frontend/attract/attract_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/arcade/led_display.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/game/loading_pages.h"
#include "page_fixture.h"
#include "platform/serial.h"
#include "platform/window.h"
#include "tests/pty_pair.h"
#include "video/fmv.h"

namespace {

class AttractTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The game's way into the loading page: the Loading Screen within the
    // scene.
    SetSceneExitServices(SceneExitServices{
        [] {
          ++loadingRequests;
          UiGotoPage(&gLoadingScreenPage);
        },
        [](const UiPage* next) {
          finishedScenes.push_back(next ? next->name : "");
          if (next) SetStartPage(*next);
        }});
  }

  // The pages the UI opens over up to max frames, as "name" or, for a
  // splash, "Demosplash N"; stops at the first scene end.
  static std::vector<std::string> PageSequence(int max) {
    std::vector<std::string> seen;
    for (int i = 0; i < max && finishedScenes.empty(); ++i) {
      Frame();
      if (UiGetPageFrames() != 0) continue;  // no page started this frame
      std::string name = PageName();
      if (name == "Demosplash Screen") name = "Demosplash " + std::to_string(gSplashIndex);
      seen.push_back(name);
    }
    return seen;
  }
};

TEST_F(AttractTest, TheCycleRunsIntoTheDemoRaceAndItsLoadingPage) {
  StartScene(gLicenseScreenPage);
  int licenseFrames = 0;
  ASSERT_TRUE(FramesUntilPage("Demosplash Screen", 400, &licenseFrames));
  // 10 s at 30 frames per second, then the fade-out and the faded frames.
  EXPECT_GE(licenseFrames, 300);
  EXPECT_LE(licenseFrames, 300 + 20);
  EXPECT_EQ(gSplashIndex, 1);
  std::vector<std::string> seen = PageSequence(2000);
  EXPECT_EQ(seen, (std::vector<std::string>{"Demosplash 2", "Demosplash 3", "Loading Screen"}));
  // The demo race: track 4 first, 17 computer cars, single play.
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_EQ(gRaceSelection.GetTrackNumber(), 4);
  EXPECT_EQ(gRaceSelection.aiCarCount, kDemoComputerCars);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
  EXPECT_EQ(gAttractDemo, 1);
  EXPECT_EQ(gSplashIndex, 1);
  // The loading page of the demo race ends the scene for the race.
  ASSERT_EQ(finishedScenes, std::vector<std::string>{"Loading Empty Screen"});
  EXPECT_EQ(gAiCarLevel, 0);
  EXPECT_EQ(gDifficulty, 5);
  EXPECT_EQ(gPlayerCode, -1);
  EXPECT_STREQ(gStartPage.name, "Loading Empty Screen");
}

TEST_F(AttractTest, TheDemoTracksCycleThroughEightTracks) {
  std::vector<int> tracks;
  for (int i = 0; i < 16; ++i) {
    ChooseNextDemoTrack();
    tracks.push_back(gRaceSelection.GetTrackNumber());
  }
  EXPECT_EQ(tracks, (std::vector<int>{4, 5, 6, 3, 8, 9, 10, 7, 4, 5, 6, 3, 8, 9, 10, 7}));
}

TEST_F(AttractTest, StartSpendsACreditOrFreePlayAndLeadsToTheCodePage) {
  struct Case {
    const char* what;
    const UiPage* page;
    int credits;
    bool freePlay;
    bool inPlay;
    bool started;
    int creditsAfter;
    bool raceDataUnusable = false;
  } cases[] = {
      {"no credit", &gLicenseScreenPage, 0, false, false, false, 0},
      {"one credit", &gLicenseScreenPage, 1, false, false, true, 0},
      {"twelve credits", &gDemosplashScreenPage, 12, false, false, true, 11},
      {"free play", &gLicenseScreenPage, 0, true, false, true, 0},
      {"credit already in play", &gDemosplashScreenPage, 3, false, true, false, 3},
      // Race data that no track can be finished on: the credit is kept.
      {"race data without a lap line", &gLicenseScreenPage, 1, false, false, false, 1, true},
      {"free play on race data without a lap line", &gDemosplashScreenPage, 0, true, false, false, 0, true},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (c.raceDataUnusable) SetRaceDataCheck([](int32_t) { return std::string("tyrovas1.rail holds no racing line"); });
    gCredits = c.credits;
    gFreePlay = c.freePlay;
    StartScene(*c.page);
    Frames(5);
    gCreditInPlay = c.inPlay ? 1 : 0;
    gLicenseShows = 4;
    Press('S');
    Frame();
    EXPECT_EQ(gAttractNextPage != nullptr, c.started) << c.what;
    EXPECT_EQ(gCredits, c.creditsAfter) << c.what;
    if (!c.started) {
      EXPECT_EQ(RegGetInt("Credits", -1), -1) << c.what << ": no credit written";
      EXPECT_EQ(gGameStarted, 0) << c.what;
      continue;
    }
    // The spent credit is on disk; free play leaves the value unwritten.
    EXPECT_EQ(RegGetInt("Credits", -1), c.freePlay ? -1 : c.creditsAfter) << c.what;
    EXPECT_EQ(gCreditInPlay, 1) << c.what;
    EXPECT_EQ(gGameStarted, 1) << c.what;
    EXPECT_EQ(gLicenseShows, 0) << c.what;
    EXPECT_STREQ(gPlayerName, "Unknown") << c.what;
    EXPECT_TRUE(FramesUntilPage("Code Screen", 40)) << c.what;
  }
}

TEST_F(AttractTest, ViewServiceAndEscapeChooseTheirPages) {
  struct Case {
    const UiPage* page;
    int key;
    const char* next;  // nullptr: the key does nothing there
  } cases[] = {
      {&gLicenseScreenPage, 'T', "Options Screen"},
      {&gLicenseScreenPage, 'V', "Best Lap Time Screen"},
      {&gLicenseScreenPage, platform::kKeyEscape, nullptr},
      {&gDemosplashScreenPage, 'T', "Options Screen"},
      {&gDemosplashScreenPage, 'V', "Best Lap Time Screen"},
      {&gDemosplashScreenPage, platform::kKeyEscape, "License Screen"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gSplashIndex = 2;
    StartScene(*c.page);
    Frames(5);
    Press(c.key);
    Frame();
    const std::string what = std::string(c.page->name) + " key " + std::to_string(c.key);
    if (!c.next) {
      EXPECT_EQ(gAttractNextPage, nullptr) << what;
      continue;
    }
    ASSERT_NE(gAttractNextPage, nullptr) << what;
    EXPECT_STREQ(gAttractNextPage->name, c.next) << what;
    // Leaving the splashes for another page starts them again at 1.
    if (c.page == &gDemosplashScreenPage) {
      EXPECT_EQ(gSplashIndex, 0) << what;
    }
    EXPECT_TRUE(FramesUntilPage(c.next, 40)) << what;
  }
}

TEST_F(AttractTest, TheIntroIsSilentWithoutDemoSoundAndLaterVideosAreNot) {
  // The intro shown without attract sound: once it is over, the next video
  // (a track's video walls) has its sound again.
  gDemoSound = 0;
  StartScene(gFmvScreenPage);
  ASSERT_TRUE(FramesUntilPage("Demosplash Screen", 60));
  EXPECT_FALSE(FmvGetPlayerView().audioDisabled);
  for (int demoSound : {0, 1, 0, 1}) {
    gDemoSound = demoSound;
    FmvPageInit();
    EXPECT_EQ(FmvGetPlayerView().audioDisabled, demoSound == 0) << demoSound;
  }
  FmvSetAudioDisabled(0);
}

TEST_F(AttractTest, SplashTimesChooseTheSplashesShown) {
  struct Case {
    int yeld, t1, t2, t3;
    std::vector<std::string> seen;
  } cases[] = {
      {5, 0, 0, 0, {"Demosplash 1", "Demosplash 2", "Demosplash 3", "Loading Screen"}},
      {5, 0, 4, 0,
       {"Demosplash 1", "Demosplash 2", "Demosplash 3", "Demosplash 5", "Loading Screen"}},
      {1, 3, 3, 3,
       {"Demosplash 1", "Demosplash 2", "Demosplash 3", "Demosplash 4", "Demosplash 5",
        "Demosplash 6", "Loading Screen"}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gYeldTime = c.yeld;
    gSplashTime = c.t1;
    gSplashTime2 = c.t2;
    gSplashTime3 = c.t3;
    StartScene(gDemosplashScreenPage);
    std::vector<std::string> seen = PageSequence(4000);
    EXPECT_EQ(seen, c.seen) << c.t1 << c.t2 << c.t3;
  }
  // "YeldTime" 1 shows the first splash for 3 seconds and keeps the 3.
  EXPECT_EQ(gYeldTime, 3);
}

TEST(SplashTable, IndexChainAndPictureNames) {
  gSplashTime = 0;
  gSplashTime2 = 7;
  gSplashTime3 = 0;
  struct Case {
    int index, shown;
  } chain[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {4, 5}, {5, 5}, {6, 1}, {7, 1}};
  for (const Case& c : chain) EXPECT_EQ(NormaliseSplashIndex(c.index), c.shown) << c.index;
  gSplashTime2 = 0;
  EXPECT_STREQ(SplashBackdropName(1, 0), "UserInterface\\yeld");
  EXPECT_STREQ(SplashBackdropName(3, 2), "UserInterface\\bonus");
  EXPECT_STREQ(SplashBackdropName(4, 0), "UserInterface\\SplashENG01");
  EXPECT_STREQ(SplashBackdropName(5, 1), "UserInterface\\SplashFRA02");
  EXPECT_STREQ(SplashBackdropName(6, 4), "UserInterface\\SplashSPN03");
  EXPECT_STREQ(SplashBackdropName(6, 9), "UserInterface\\SplashENG03");
}

// Every attract cycle starts on a clean line to the LED display (whatever
// the display sent is dropped) and with the system's pointer hidden: the
// pages draw their own cursor.
TEST_F(AttractTest, TheLegalNoticePurgesTheLedLineAndHidesThePointer) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialSetDevice("COM1", pty.Slave());
  LedOpen();
  pty.ReadAvailable();
  ASSERT_TRUE(pty.Send({1, 2, 3, 4}));
  int waiting = 0;
  for (int i = 0; i < 200 && (waiting = pty.WaitingAtSlave()) == 0; ++i) usleep(5000);
  if (waiting < 0) {
    LedClose();
    platform::SerialSetDevice("COM1", "none");
    GTEST_SKIP() << "the port cannot be opened a second time to look at its queue";
  }
  EXPECT_EQ(waiting, 4);
  platform::WindowShowPointer(true);

  StartScene(gLicenseScreenPage);
  Frames(2);
  EXPECT_EQ(pty.WaitingAtSlave(), 0);
  EXPECT_FALSE(platform::WindowPointerShown());
  LedClose();
  platform::SerialSetDevice("COM1", "none");
  platform::WindowShowPointer(true);
}

// Leaving the legal notice for another attract page reboots a cabinet that
// has been idle for more than a day; START never does, nor does a cabinet
// played often. The day is counted across the wrap of the tick count.
TEST_F(AttractTest, TheLegalNoticeRebootsAnIdleCabinetOnceADay) {
  struct Case {
    const char* what;
    int showsBefore;
    int key;  // 0: leave after the 10 s
    bool reboot;
  } cases[] = {
      {"idle", 5, 0, true},
      {"idle, left by VIEW", 9, 'V', true},
      {"START", 9, 'S', false},
      {"played often", 4, 0, false},
  };
  const int64_t firstTickMs = 0xFFFFF000LL;  // the tick count wraps during the day
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gCredits = 1;
    clock_.Set(firstTickMs * 1000);
    gLicenseShows = c.showsBefore;
    StartScene(gLicenseScreenPage);
    Frame();
    EXPECT_EQ(gFirstShownTick, static_cast<uint32_t>(firstTickMs)) << c.what;
    clock_.Advance(86'400'001LL * 1000);
    if (c.key) {
      Frames(5);
      Press(c.key);
    }
    Frames(340);
    EXPECT_EQ(platform::PowerRebootRequested(), c.reboot) << c.what;
    EXPECT_EQ(gQuitGame == 1 && gQuitPending == 1, c.reboot) << c.what;
    if (c.reboot) {
      EXPECT_EQ(gLicenseShows, 0) << c.what;
      EXPECT_STREQ(gStartPage.name, "License Screen") << c.what;
    }
  }
}

TEST(CreditOverlay, PromptWordAndCount) {
  struct Case {
    int credits;
    bool freePlay;
    const char *prompt, *word, *count;
  } cases[] = {
      {0, false, "Insert coins", "Credit", "00"},
      {1, false, "Press START", "Credit", "01"},
      {2, false, "Press START", "Credits", "02"},
      {12, false, "Press START", "Credits", "12"},
      {0, true, "Free play !", "Credit", "00"},
  };
  for (const Case& c : cases) {
    gCredits = c.credits;
    gFreePlay = c.freePlay;
    char count[16];
    FormatCreditCount(count, sizeof count, gCredits);
    EXPECT_STREQ(CreditPromptText(), c.prompt) << c.credits;
    EXPECT_STREQ(CreditWordText(), c.word) << c.credits;
    EXPECT_STREQ(count, c.count) << c.credits;
  }
  gCredits = 0;
  gFreePlay = 0;
}

}  // namespace
