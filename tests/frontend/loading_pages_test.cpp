// The loading pages: the banner and the race's computer-car level for the
// credit's state, the track's records and the operator's statistics, and
// the hand-off from the front-end scene to the race scene.
#include "frontend/game/loading_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/arcade/registry_store.h"
#include "page_fixture.h"
#include "race/race_scene.h"

namespace {

class LoadingTest : public PageTest {};

TEST_F(LoadingTest, BannerFollowsTheCreditsRaces) {
  struct Case {
    bool demo, destroyer, noBonus;
    int races;
    const char* banner;  // nullptr: none
    bool second;
  } cases[] = {
      {true, false, false, 0, "demo", false},
      {false, false, false, 0, "get ready for action !", false},
      {false, false, false, 6, "get ready for action !", false},
      {false, false, false, 7, "Last race before Game Over !", true},
      {false, false, false, 8, nullptr, true},
      {false, false, true, 0, " 4 races max before Game Over !", true},
      {false, false, true, 2, " 2 races max before Game Over !", true},
      {false, false, true, 3, "Last race before Game Over !", true},
      {false, true, false, 0, "Each kill 5 sec.", true},
      {false, true, true, 3, "Each kill 5 sec.", true},
  };
  for (const Case& c : cases) {
    gAttractDemo = c.demo;
    gDestroyerRace = c.destroyer;
    gRaceSelection.noBonus = c.noBonus;
    gRacesThisCredit = c.races;
    char text[64];
    bool second = false;
    const char* banner = LoadingBannerText(text, sizeof text, &second);
    if (c.banner) {
      ASSERT_NE(banner, nullptr) << c.races;
      EXPECT_STREQ(banner, c.banner) << c.races;
      EXPECT_EQ(second, c.second) << c.banner;
    } else {
      EXPECT_EQ(banner, nullptr) << c.races;
    }
  }
}

TEST_F(LoadingTest, ComputerCarLevelAndDifficulty) {
  struct Case {
    const char* what;
    int carAI, difficulty, track, bonus;
    bool network, destroyer, recordDemo;
    int level, difficultyAfter;
  } cases[] = {
      {"medium track", 5, 7, 4, 0, false, false, false, 11, 7},
      {"clamped high", 10, 7, 7, 2, false, false, false, 18, 7},
      // Settings no operator page writes: their defaults, as the lobby takes them.
      {"registry out of range", INT32_MAX, INT32_MIN, 7, 2, false, false, false, 14, 5},
      {"registry below range", -1, 11, 7, 0, false, false, false, 12, 5},
      {"clamped low", 0, 3, 0, -3, false, false, false, 0, 3},
      {"network", 9, 9, 7, 1, true, false, false, 13, 5},
      // RecordDemo records only outside network play: a linked race is at
      // the network level whatever a cabinet's own RecordDemo says.
      {"network with record demo", 9, 9, 7, 1, true, false, true, 13, 5},
      {"record demo", 9, 9, 4, 0, false, false, true, 0, 5},
      {"destroyer", 9, 9, 0, 0, false, true, true, 5, 5},
  };
  for (const Case& c : cases) {
    RegSetInt("CarAI", c.carAI);
    RegSetInt("Difficulty", c.difficulty);
    gAiBonus = c.bonus;
    gRaceSelection.gameMode = c.network ? kGameModeNetwork : kGameModeSingle;
    gDestroyerRace = c.destroyer;
    gRecordDemo = c.recordDemo;
    int32_t level = -99, difficulty = -99;
    ChooseRaceLevel(c.track, &level, &difficulty);
    EXPECT_EQ(level, c.level) << c.what;
    EXPECT_EQ(difficulty, c.difficultyAfter) << c.what;
  }
}

// A linked race is raced at the level and difficulty of the host's set-up:
// the loading page keeps them, whatever the cabinet's own settings and what
// its player's earlier races of the credit left would choose.
TEST_F(LoadingTest, ALinkedRaceKeepsTheLevelOfTheHostsSetUp) {
  struct Case {
    const char* what;
    bool recordDemo;
    int bonus, carAI, difficulty;
  } cases[] = {{"record demo on", true, 0, 5, 5}, {"an earlier race won", false, 2, 5, 5},
               {"an earlier race lost", false, -1, 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    gRaceSelection.gameMode = kGameModeNetwork;
    gRecordDemo = c.recordDemo;
    gAiBonus = c.bonus;
    RegSetInt("CarAI", c.carAI);
    RegSetInt("Difficulty", c.difficulty);
    gAttractDemo = false;
    gCreditInPlay = true;
    gAiCarLevel = 12;
    gDifficulty = 6;
    StartScene(gLoadingScreenPage);
    Frame();
    EXPECT_EQ(gAiCarLevel, 12);
    EXPECT_EQ(gDifficulty, 6);
  }
  gRaceSelection.gameMode = kGameModeSingle;
  gRecordDemo = 0;
  gAiBonus = 0;
}

TEST_F(LoadingTest, TrackRecordsAreShownAndStoredForTheRace) {
  char line[128];
  float time = 0.0f;
  char holder[8];
  // An empty registry: "Unknown" and no time, written back as defaults.
  ReadRecordEntry("BT", 4, line, sizeof line, &time, holder);
  EXPECT_STREQ(line, "Unknown ,--:--.--");
  EXPECT_FLOAT_EQ(time, 36000.0f);
  EXPECT_FLOAT_EQ(RegGetFloat("BT_4_0", 1.0f), 36000.0f);
  // A long holder name is cut to 7 characters for the race.
  RegSetFloat("BL_9_0", 75.5f);
  RegSetString("BLN_9_0", "Alexandrina");
  ReadRecordEntry("BL", 9, line, sizeof line, &time, holder);
  EXPECT_STREQ(line, "Alexandrina ,01:15.50");
  EXPECT_STREQ(holder, "Alexand");
  ReadTrackRecords(9, true);
  EXPECT_FLOAT_EQ(gRecordLapTime, 75.5f);
  EXPECT_STREQ(gRecordLapHolder, "Alexand");
  EXPECT_FLOAT_EQ(gRecordRaceTime, 36000.0f);
  EXPECT_STREQ(gRecordRaceHolder, "Unknown");
  // A float stored with another size counts as missing.
  RegSetInt("BT_9_0", 5);
  EXPECT_FLOAT_EQ(RegGetFloat("BT_9_0", 36000.0f), 36000.0f);
  EXPECT_FLOAT_EQ(RegGetFloat("BT_9_0", 1.0f), 36000.0f);
}

TEST_F(LoadingTest, EveryRaceButTheDemoIsCounted) {
  struct Case {
    bool demo, paid;
    int payed, free, trackPayed, trackFree;
  } cases[] = {
      {false, true, 1, 0, 1, 0},
      {false, false, 0, 1, 0, 1},
      {true, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    gRaceSelection.circuit = 1;
    gRaceSelection.length = 2;  // track 9
    gAttractDemo = c.demo;
    gCreditInPlay = c.paid;
    const uint32_t sequence = RegWriteSequence();
    StartScene(gLoadingScreenPage);
    Frame();
    // The total and the track's count in one write: a stop never leaves
    // the two disagreeing.
    EXPECT_EQ(RegWriteSequence() - sequence, c.demo ? 0u : 1u);
    EXPECT_EQ(RegGetInt("NbPayedPlays", 0), c.payed);
    EXPECT_EQ(RegGetInt("NbFreePlays", 0), c.free);
    EXPECT_EQ(RegGetInt("Track9Payed", 0), c.trackPayed);
    EXPECT_EQ(RegGetInt("Track9Free", 0), c.trackFree);
  }
  // A count restored from a backup at the largest value stays there.
  TearDown();
  SetUp();
  gRaceSelection.circuit = 1;
  gRaceSelection.length = 2;
  gAttractDemo = false;
  gCreditInPlay = true;
  RegSetInt("NbPayedPlays", INT32_MAX);
  RegSetInt("Track9Payed", INT32_MAX - 1);
  StartScene(gLoadingScreenPage);
  Frame();
  EXPECT_EQ(RegGetInt("NbPayedPlays", 0), INT32_MAX);
  EXPECT_EQ(RegGetInt("Track9Payed", 0), INT32_MAX);
}

// The Loading Screen ends its scene once its picture has stood still, and
// the next scene's empty loading page hides the UI and starts the race.
TEST_F(LoadingTest, HandsTheSceneOverToTheRaceStart) {
  // A set-up page, shown long enough to have drawn many fully shown frames,
  // asks for the loading page, as the race start does.
  static UiPage setUpPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Set-up"};
  StartScene(setUpPage);
  Frames(60 + 10);
  ASSERT_EQ(UiGetFade(), 1.0f);
  UiGotoPage(&gLoadingScreenPage);
  ASSERT_TRUE(FramesUntilPage("Loading Screen", 30));
  EXPECT_EQ(gViewKeyBlocked, 1);
  EXPECT_EQ(gWheelNavigation, 1);
  int frames = 0;
  while (finishedScenes.empty() && frames < 200) {
    Frame();
    ++frames;
  }
  ASSERT_FALSE(finishedScenes.empty());
  EXPECT_EQ(finishedScenes.front(), "Loading Empty Screen");
  // A fade-in of 1 s, then five static frames; the 3D pass went off first.
  EXPECT_GE(frames, 30 + 4);
  EXPECT_LE(frames, 30 + 8);
  EXPECT_FALSE(IsRenderPassEnabled(1));
  EXPECT_STREQ(gStartPage.name, "Loading Empty Screen");

  // The scene ends: the world stops, the UI leaves its page.
  ProcessNotifyStop();
  UiFreeResources();
  EXPECT_EQ(gViewKeyBlocked, 0);
  ProcessSystemStop();

  // The race scene.
  ASSERT_TRUE(ProcessSystemStart(0));
  UiLoadResources();
  StartScene(gStartPage);
  Frame();
  EXPECT_EQ(gCurrentPage, &gStartPage);
  EXPECT_EQ(gUiHidden, 1);
  EXPECT_FALSE(IsRenderPassEnabled(2));
  // The UI process, the page's two input tasks and the race start.
  EXPECT_EQ(ProcessCount(), 4);
  // The UI draws nothing while hidden: no static frames are counted.
  Frames(10);
  EXPECT_EQ(gStaticFrames, 0);
}

}  // namespace
