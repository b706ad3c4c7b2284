// The pages after a race, run through the UI frame as the race scene runs
// them: the winner's way through Trophy, Score and Ranking into the next
// race, a failed race's continue offer, the end of a credit, game over and
// its roulette, and the demo race's end.
#include "frontend/game/post_race_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/arcade/registry_store.h"
#include "frontend/arcade/score_table.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/scene_exits.h"
#include "frontend/game/start_race.h"
#include "frontend/ui/ui_text_widgets.h"
#include "engine/engine_objects.h"
#include "engine/material.h"
#include "gamedata/gamedb.h"
#include "input/joystick.h"
#include "net/net_game.h"
#include "page_fixture.h"
#include "platform/debug_output.h"
#include "platform/netplay.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "tests/platform/pumping_clock.h"
#include "tests/temp_folder.h"

namespace {

UiPage gRacePage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Race"};
std::vector<std::string> gRaceEnds;
std::string gScoreWritten;
bool gScoreFromTable = true;
std::vector<int32_t> gScoresWritten;

class PostRaceTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gRaceEnds.clear();
    SceneExitServices exits;
    exits.gotoLoadingPage = [] { ++loadingRequests; };
    exits.finishScene = [](const UiPage* next) { finishedScenes.push_back(next ? next->name : ""); };
    exits.endRaceAndNotify = [](const UiPage* next, int32_t, bool) { gRaceEnds.push_back(next ? next->name : ""); };
    exits.restartRace = [] { gRaceEnds.push_back("restart"); };
    exits.setPaused = [](bool on) { gPaused = on; };
    SetSceneExitServices(exits);
    gScoreWritten.clear();
    SetPlayerScoreWriter([](const PlayerScore& s) {
      gScoreWritten = std::to_string(s.code) + " " + std::to_string(s.score) + " " + s.name;
      gScoreFromTable = s.fromTable;
      gScoresWritten.push_back(s.score);
      return true;
    });
    car_ = Car{};
    car_.flags() = kCarLocalPlayer;
    car_.lapTimes[0] = 40.5f;
    car_.lapTimes[1] = 39.25f;
    car_.lapsCompleted = 2;
    car_.lapState = kLapStateFinished;
    gFinishList = FinishList{};
    gFinishList.Add(&car_, 79.75f, 1);
    gRacePhase = kRacePhaseFinished;
    gLapCount = 2;
    gRaceSelection.aiCarCount = 3;
    gRaceSelection.circuit = 0;
    gRaceSelection.length = 1;  // track 4
    gRecordLapTime = gRecordRaceTime = 36000.0f;
    std::strcpy(gPlayerName, "ACE");
    gPlayerCode = -1;
    gPlayerScore = 0;
    gPlayerScoreFromTable = 1;
    gPlayerScoreWritten = 0;
    gScoresWritten.clear();
    gCreditRacePoints = 10;
    gBonusDestroyerPlayed = 0;
    gResultsDelay = 4;
    gTooSlow = gCarDestroyed = gCreditOver = 0;
  }
  void TearDown() override {
    SetPlayerScoreWriter(nullptr);
    gFinishList = FinishList{};
    gPostRaceResult = PostRaceResult{};
    std::strcpy(gPlayerName, "Unknown");
    PageTest::TearDown();
    // The scene end's engine release: the title and trophy viewports go.
    N3D_ReleaseAll();
  }
  // The race's place line: the player's car at its place (out of time).
  void RaceOver(int place, bool tooSlow = false) {
    gFinishList = FinishList{};
    gPostRaceResult = PostRaceResult{};
    gTooSlow = tooSlow;
    gPostRaceCar = &car_;
    gPostRaceResult.finishIndex = place - 1;
    gFinishPlace = place;
    gFinishList.Add(&car_, 79.75f, 1);
    StartScene(gRacePage);
    Frames(3);
    BeginPostRace();
  }
  // A race the car ran out of time in, on a track with better records
  // everywhere (no record to enter); the Ranking page comes.
  bool RaceOutOfTimeWithoutRecords() {
    for (int p = 0; p < 5; ++p) {
      RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), 10.0f);
      RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 20.0f);
    }
    car_.lapState = kLapStateOutOfTime;
    car_.lapsCompleted = 1;
    RaceOver(7);
    gTooSlow = 1;
    return OnPage("Ranking", 60);
  }
  // The pages opened, in order, until the race ends or max frames.
  std::vector<std::string> Pages(int max) {
    std::vector<std::string> seen;
    for (int i = 0; i < max && gRaceEnds.empty() && loadingRequests == 0; ++i) {
      Frame();
      if (UiGetPageFrames() == 0 && (seen.empty() || seen.back() != PageName())) seen.push_back(PageName());
    }
    return seen;
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (Widget* w : gWidgets)
      if (auto* b = dynamic_cast<TextButton*>(w)) texts.push_back(b->GetText());
    return texts;
  }
  static TextButton* Find(const std::string& text) {
    for (Widget* w : gWidgets)
      if (auto* b = dynamic_cast<TextButton*>(w); b && text == b->GetText()) return b;
    return nullptr;
  }
  // Frames until the page is current and has built its widgets.
  bool OnPage(const char* name, int max) {
    if (!FramesUntilPage(name, max)) return false;
    Frame();
    return true;
  }

  Car car_;
};

TEST_F(PostRaceTest, AWinnerPassesTrophyScoreAndRankingIntoTheDestroyerRace) {
  RaceOver(1);
  ASSERT_TRUE(OnPage("Trophy", 60));
  EXPECT_NE(Find("1st          GOLD"), nullptr);
  EXPECT_NE(Find("CONGRATULATIONS !"), nullptr);
  // Six seconds, then the record check: both laps and the race time enter.
  ASSERT_TRUE(OnPage("Score", 6 * 30 + 40));
  EXPECT_NE(Find("Destroyer Track is open !"), nullptr);
  EXPECT_STREQ(RegGetString("BLN_4_0", ""), "ACE");
  EXPECT_FLOAT_EQ(RegGetFloat("BL_4_0", 0.0f), 39.25f);
  EXPECT_FLOAT_EQ(RegGetFloat("BL_4_1", 0.0f), 40.5f);
  EXPECT_FLOAT_EQ(RegGetFloat("BT_4_0", 0.0f), 79.75f);
  // The rows this race entered are highlighted, the others not.
  TextButton* row = Find("1ST     ACE     01:19.75  PLATINUM        ");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->highlighted);
  // Places shifted down by the insert take its class default.
  TextButton* empty = Find("3RD     Unknown --:--.--  Iridium         ");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->highlighted);

  ASSERT_TRUE(OnPage("Ranking", 6 * 30 + 40));
  EXPECT_NE(Find("1st"), nullptr);
  EXPECT_NE(Find("10 sec"), nullptr);
  // The best lap and the overall time, a new track record, are drawn in the
  // style's highlight colour, the other lap in its normal colour.
  const auto drawnColour = [](TextButton* b) -> const float* {
    N3D_MATERIAL* m = b ? b->StateMaterial(b->state) : nullptr;
    return m ? m->diffuse : nullptr;
  };
  for (const char* time : {"00:39.25", "01:19.75", "00:40.50"}) {
    SCOPED_TRACE(time);
    const float* colour = drawnColour(Find(time));
    ASSERT_NE(colour, nullptr);
    const float* wanted = std::string(time) == "00:40.50" ? gStyleMain20White.normal : gStyleMain20White.highlight;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(colour[i], wanted[i]);
  }
  EXPECT_EQ(gRacesThisCredit, 1);
  EXPECT_EQ(gAiBonus, 1);
  // The track-record message shows: the race beat the record it started on.
  TextButton* message = Find("ACE, new track record !");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->shown);
  // The results stay 5 s (a bonus was shown), then the next race loads: the
  // circuit's Destroyer track, with the regular track and bonus kept.
  int frames = 0;
  while (loadingRequests == 0 && frames < 400) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_GE(frames, 5 * 30);
  EXPECT_EQ(gDestroyerRace, 1);
  EXPECT_EQ(gRaceSelection.circuit, 0);
  EXPECT_EQ(gRaceSelection.length, 0);
  EXPECT_EQ(gSavedLength, 1);
  EXPECT_EQ(gSavedBonus, 10);
  EXPECT_EQ(gCreditRacePoints, 0);
}

// A record set by a player who gave no name goes by the Name page, which
// then leads to the Score page that enters the record under the name.
TEST_F(PostRaceTest, AnUnknownRecordHolderGivesANameFirst) {
  std::strcpy(gPlayerName, "Unknown");
  gRecordNameNextPage = nullptr;
  RaceOver(4);
  ASSERT_TRUE(OnPage("Name Screen", 6 * 30 + 60));
  EXPECT_EQ(gRecordNameNextPage, &gScorePage);
  EXPECT_EQ(gNameAfterCode, 0);
  gRecordNameNextPage = nullptr;
}

// A race out of time whose first lap is a record: the unknown player gives
// his name for it, and whatever he presses there, Esc too, at the page's
// start, in its middle or as its countdown runs out, the record is entered
// and the results with their continue offer follow. Esc has no page to go
// back to there.
TEST_F(PostRaceTest, TheRecordsNamePageLeadsToTheRecordAndTheResultsWhateverIsPressed) {
  bool again = false;
  for (const int escAt : {0, 200, 15 * 30 - 5, 15 * 30 - 4}) {
    SCOPED_TRACE(escAt);
    // Each case in a scene of its own.
    if (again) {
      TearDown();
      SetUp();
    }
    again = true;
    std::strcpy(gPlayerName, "Unknown");
    car_.lapState = kLapStateOutOfTime;
    car_.lapsCompleted = 1;
    gRaceEnds.clear();
    RaceOver(7, true);
    ASSERT_TRUE(FramesUntilPage("Name Screen", 60));
    std::vector<std::string> pages{PageName()};
    Frames(escAt);
    Press(platform::kKeyEscape);
    for (int i = 0; i < 30 * 30 && pages.back() != "Ranking"; ++i) {
      Frame();
      if (pages.back() != PageName()) pages.push_back(PageName());
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"Name Screen", "Score", "Ranking"}));
    EXPECT_FLOAT_EQ(RegGetFloat("BL_4_0", 0.0f), 40.5f) << "the first lap is the record";
    EXPECT_EQ(gRecordNameNextPage, nullptr) << "the Name page has had its record";
    Frames(2);
    EXPECT_NE(Find("too slow"), nullptr);
  }
}

// Once the player's race is over his car goes on under a computer driver
// and VIEW (or B) switches the view to the car behind (or ahead): the
// results are still his own car's. A race out of time whose first lap is a
// record leads to the record's Name page and enters the lap, whatever car
// the view watches as it ends; a finisher keeps his place.
TEST_F(PostRaceTest, TheResultsAreThePlayersOwnCarsWhateverCarTheViewWatches) {
  for (const bool outOfTime : {true, false}) {
    SCOPED_TRACE(outOfTime ? "out of time" : "finished");
    if (!outOfTime) {
      TearDown();
      SetUp();
    }
    Process own{};
    own.type = 1;  // the first player car's
    car_.process = &own;
    car_.entrantNumber = 3;
    car_.lapState = outOfTime ? kLapStateOutOfTime : kLapStateFinished;
    car_.lapsCompleted = outOfTime ? 1 : 2;
    Car watched;
    watched.entrantNumber = 7;
    AddToRunningOrder(&car_);
    AddToRunningOrder(&watched);
    gPlayerCar = gPendingPlayerCar = &watched;
    std::strcpy(gPlayerName, "Unknown");
    gFinishList = FinishList{};
    gPostRaceResult = PostRaceResult{};
    gPostRaceCar = nullptr;
    if (!outOfTime) gFinishList.Add(&car_, 79.75f, 1);
    StartScene(gRacePage);
    Frames(3);
    BeginPostRace();
    EXPECT_EQ(gPostRaceCar, &car_);
    EXPECT_EQ(gCarDestroyed, 0);
    EXPECT_EQ(gTooSlow, outOfTime ? 1 : 0);
    if (outOfTime) {
      ASSERT_TRUE(FramesUntilPage("Name Screen", 60));
      Frames(40);
      Press('S');
      ASSERT_TRUE(FramesUntilPage("Score", 30 * 30));
      EXPECT_FLOAT_EQ(RegGetFloat("BL_4_0", 0.0f), 40.5f) << "the first lap is the record";
    } else {
      EXPECT_EQ(gPostRaceResult.finishIndex, 0) << "the winner";
    }
    RemoveFromRunningOrder(&watched);
    RemoveFromRunningOrder(&car_);
    gPlayerCar = gPendingPlayerCar = nullptr;
    gPostRaceCar = nullptr;
    car_.process = nullptr;
  }
}

// A lap counts for the records once driven; the race time, the two laps'
// sum, only when both were: a race ended before its end (its host lost)
// sets no track record.
TEST_F(PostRaceTest, ARaceEndedBeforeItsSecondLapSetsNoTrackRecord) {
  struct Case {
    const char* name;
    float lap1, lap2;
    const char* next;     // the page after the record check
    float bestLap, bestRace;  // the tables' first places after it
  } cases[] = {
      {"both laps driven", 40.5f, 39.25f, "Score", 39.25f, 79.75f},
      {"ended in the second lap", 40.5f, 0.0f, "Score", 40.5f, 120.0f},
      {"ended in the first lap", 0.0f, 0.0f, "Ranking", 60.0f, 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 0; p < 5; ++p) {
      RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), 60.0f);
      RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 120.0f);
    }
    car_.lapTimes[0] = c.lap1;
    car_.lapTimes[1] = c.lap2;
    car_.lapsCompleted = int32_t(c.lap1 > 0.0f) + int32_t(c.lap2 > 0.0f);
    car_.lapState = car_.lapsCompleted == 2 ? kLapStateFinished : kLapStateBeforeStart;
    RaceOver(5);
    ASSERT_TRUE(OnPage(c.next, 60));
    ASSERT_TRUE(OnPage("Ranking", 6 * 30 + 40));
    EXPECT_FLOAT_EQ(RegGetFloat("BL_4_0", 0.0f), c.bestLap);
    EXPECT_FLOAT_EQ(RegGetFloat("BT_4_0", 0.0f), c.bestRace);
    // The results claim a track record only for a race time.
    TextButton* message = Find("ACE, new track record !");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->shown, c.bestRace < 120.0f);
  }
}

TEST_F(PostRaceTest, AFailedRaceOffersAPaidContinueThatSpendsTheCredit) {
  ASSERT_TRUE(RaceOutOfTimeWithoutRecords());
  EXPECT_NE(Find("too slow"), nullptr);
  EXPECT_NE(Find("dnf"), nullptr);
  EXPECT_NE(Find("--:--.--"), nullptr) << "the lap not completed";
  EXPECT_EQ(gRacesThisCredit, 0) << "a failed race does not count";
  EXPECT_EQ(gCreditRacePoints, 10);
  // A coin arrives; START spends it and races the same track again.
  gCredits = 1;
  Frames(5);
  EXPECT_NE(Find("Press Start\nto continue"), nullptr);
  Press('S');
  int frames = 0;
  while (gRaceEnds.empty() && frames++ < 100) Frame();
  EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"restart"}));
  EXPECT_EQ(gCredits, 0);
  EXPECT_EQ(RegGetInt("Credits", -1), 0);
  EXPECT_EQ(gCreditInPlay, 1);
  // The continue's credit waits for its race: should the loading page find
  // the race's files cannot be opened, the credit goes back.
  EXPECT_EQ(gCreditUnraced, 1);
  gCreditRaceLoading = gCreditUnraced;
  gCreditUnraced = 0;
  GiveBackCreditOfARaceNotGiven("Too many open files");
  EXPECT_EQ(gCredits, 1);
  EXPECT_EQ(RegGetInt("Credits", -1), 1);
}

// On race data that no track can be finished on, START on the continue
// offer takes no credit and starts no race: the game ends as without it.
TEST_F(PostRaceTest, NoContinueIsGivenOnRaceDataThatCannotGiveARace) {
  ASSERT_TRUE(RaceOutOfTimeWithoutRecords());
  SetRaceDataCheck([](int32_t) { return std::string("TimesP.txt gives track 1 (ThePole Platinum) no start time (0 s)"); });
  gCredits = 1;
  Frames(5);
  Press('S');
  Frames(30);
  EXPECT_TRUE(gRaceEnds.empty());
  EXPECT_EQ(gCredits, 1);
  EXPECT_EQ(RegGetInt("Credits", -1), -1) << "no credit written";
  EXPECT_EQ(gCreditInPlay, 0);
}

// The continue offer counts on the shared fast countdown: a fire button
// held (buttons 3 and 4) runs it three times as fast, the pedals do not.
TEST_F(PostRaceTest, TheContinueOfferCountsDownFasterWithFireHeld) {
  for (int p = 0; p < 5; ++p) {
    RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), 10.0f);
    RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 20.0f);
  }
  car_.flags() |= kCarWrecked;
  RaceOver(9);
  gCarDestroyed = 1;
  ASSERT_TRUE(OnPage("Ranking", 60));
  EXPECT_NE(Find("destroyed"), nullptr);
  ASSERT_NE(gCountdownLabel, nullptr);
  EXPECT_EQ(Find("15"), gCountdownLabel);
  int frames = 0;
  while (std::string(PageName()) != "GameOver" && frames++ < 15 * 30) {
    gJoyButtons = 0x08;
    Frame();
  }
  gJoyButtons = 0;
  EXPECT_STREQ(PageName(), "GameOver");
  EXPECT_LT(frames, 6 * 30 + 40) << "15 s counted three updates at a time, then the fade";
}

// A player car that runs out of time is handed to a computer record that
// carries its laps; the place line reports that record, and the results
// read the player's laps from it.
TEST_F(PostRaceTest, ACarTheComputerTookOverIsThePlayersResult) {
  for (int p = 0; p < 5; ++p) {
    RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), 10.0f);
    RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 20.0f);
  }
  static AiCar record;
  static Process process{};
  process.type = 1;
  record.process = &process;
  record.lapTimes[0] = 41.0f;
  record.lapsCompleted = 1;
  record.lapState = kLapStateOutOfTime;
  gFinishList = FinishList{};
  gPostRaceResult = PostRaceResult{};
  SetPostRaceResult(&record, false, true, 12);
  EXPECT_EQ(gPostRaceCar, &record);
  StartScene(gRacePage);
  Frames(3);
  BeginPostRace();
  ASSERT_TRUE(OnPage("Ranking", 60));
  EXPECT_NE(Find("too slow"), nullptr);
  EXPECT_NE(Find("00:41.00"), nullptr) << "the lap the player drove";
  // A car no player process drives is no result.
  process.type = 40;
  SetPostRaceResult(&record, false, true, 3);
  EXPECT_EQ(gPostRaceCar, nullptr);
}

TEST_F(PostRaceTest, TheEighthRaceEndsTheCreditAndGameOverReturnsToTheAttractLoop) {
  for (int p = 0; p < 5; ++p) {
    RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), 10.0f);
    RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 20.0f);
  }
  gRacesThisCredit = 7;
  gPlayerCode = 123;
  gPlayerScore = 44;
  // The Code page's look-up did not answer: 44 are this credit's points.
  gPlayerScoreFromTable = 0;
  RaceOver(5);
  ASSERT_TRUE(OnPage("Ranking", 60));
  EXPECT_EQ(gRacesThisCredit, 8);
  EXPECT_NE(Find("GAME OVER"), nullptr);
  EXPECT_EQ(gAiBonus, -1);
  // No coin: the 15-second offer runs out, then game over.
  ASSERT_TRUE(OnPage("GameOver", 15 * 30 + 120));
  EXPECT_EQ(RegGetInt("BPP_0", -1), 44) << "the score enters the points ranking";
  EXPECT_STREQ(RegGetString("BPN_0", ""), "ACE");
  EXPECT_TRUE(WaitPlayerScoreWrite());
  EXPECT_EQ(gScoreWritten, "123 44 ACE") << "the score table's row, written off the frame loop";
  EXPECT_FALSE(gScoreFromTable) << "written as the whole score of a player the look-up did not answer for";
  // The roulette stops after 5 s at the earliest and leaves 2 s after its
  // stop (at 8 s for an early one): towards the legal notice, or into the
  // bonus Destroyer race when it stopped on the Destroyer image.
  int frames = 0;
  while (gRaceEnds.empty() && loadingRequests == 0 && frames++ < 20 * 30) Frame();
  // A stop just after 5 s leaves before 8 s: 5 s and the 2 s hold at least.
  EXPECT_GE(frames, 7 * 30);
  if (gBonusDestroyerPlayed) {
    EXPECT_EQ(loadingRequests, 1);
    EXPECT_EQ(gDestroyerRace, 1);
    EXPECT_TRUE(gRaceEnds.empty());
  } else {
    EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"License Screen"}));
  }
}

TEST_F(PostRaceTest, AfterTheBonusRaceTheRouletteEndsTheGameAndLaterGamesMayWinItAgain) {
  gBonusDestroyerPlayed = 1;
  gDestroyerRace = 1;
  StartScene(gRacePage);
  Frames(3);
  UiGotoPage(&gGameOverPage);
  ASSERT_TRUE(OnPage("GameOver", 60));
  // The flag served this game's roulette only.
  EXPECT_EQ(gBonusDestroyerPlayed, 0);
  EXPECT_EQ(gDestroyerRace, 0);
  int frames = 0;
  while (gRaceEnds.empty() && loadingRequests == 0 && frames++ < 20 * 30) Frame();
  EXPECT_EQ(loadingRequests, 0) << "no second bonus race";
  EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"License Screen"}));
}

// A game's points reach the score table once, whatever its game overs: the
// one before the bonus Destroyer race and the one after it. A score the
// table gave is written whole each time; without it each game over adds
// only the points earned since the one before.
TEST_F(PostRaceTest, AGamesPointsReachTheScoreTableOnceThroughTheBonusRace) {
  struct Case {
    bool fromTable;
    int32_t before, after;  // the score at each game over
    std::vector<int32_t> written;
  } cases[] = {
      {false, 2, 31, {2, 29}},
      {true, 1002, 1031, {1002, 1031}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromTable);
    gScoresWritten.clear();
    gPlayerScoreWritten = 0;
    gPlayerScoreFromTable = c.fromTable;
    gPlayerCode = 111;
    // Game over with the score, before the bonus race and after it (which
    // earned the rest).
    for (const bool bonusPlayed : {false, true}) {
      gPlayerScore = bonusPlayed ? c.after : c.before;
      gBonusDestroyerPlayed = bonusPlayed;
      StartScene(gRacePage);
      Frames(3);
      UiGotoPage(&gGameOverPage);
      ASSERT_TRUE(OnPage("GameOver", 60));
      WaitPlayerScoreWrite();
    }
    EXPECT_EQ(gScoresWritten, c.written);
  }
}

// A linked race's results between this cabinet and one other, over the
// in-process network: the other cabinet's network object runs beside the
// pages, polled every frame as its own game loop would.
class LinkedResultsTest : public PostRaceTest {
 protected:
  void SetUp() override {
    PostRaceTest::SetUp();
    keepAliveTimeOut_ = gNetGame.keepAliveTimeOut;
    clock_.Set(5'000'000);
    platform::ClockInstall(&clock_);
    platform::NetplayInstallLinkMaker(&network_);
    platform::NetplaySetSessionPort(2800);
    NetServices services;
    services.takeLobbyShown = LobbyTakeShown;
    services.setStartPending = [] { gNetStartPending = 1; };
    services.gotoLoadingPage = [] { ++loadingRequests; };
    services.hudClearMessage = [] {};
    // As in the game: a host lost where no page watches for it ends the race
    // into the attract loop.
    services.endRaceAndLeave = [](int32_t leaveCode) { SceneEndRace(&gLicenseScreenPage, leaveCode, true); };
    NetSetServices(services);
    // The same build and car data as this cabinet's database.
    other_.UseGameDb(otherDb_.get());
    // The other cabinet takes in what arrives whenever this one sleeps.
    clock_.pumps.push_back([this] {
      if (other_.IsConnected() && !otherOff_) other_.Poll(true);
      if (gNetGame.IsConnected()) gNetGame.Poll(true);
    });
  }
  void TearDown() override {
    gNetGame.Leave(kLeaveQuit);
    other_.Leave(kLeaveQuit);
    gNetGame.keepAliveTimeOut = keepAliveTimeOut_;
    clock_.pumps.clear();
    gRaceSelection.SetNetworkGame(false);
    gNetStartPending = 0;
    NetSetServices(NetServices{});
    platform::NetplayInstallLinkMaker(nullptr);
    platform::NetplaySetSessionPort(47624);
    PostRaceTest::TearDown();
  }
  // The two cabinets in one lobby, this one hosting or joining, the network
  // game on.
  void Link(bool thisHosts) {
    gGameDb.SetLocalPlayerName("1ACE");
    otherDb_->SetLocalPlayerName("2BOB");
    for (NetGame* net : {&gNetGame, &other_}) {
      ASSERT_TRUE(net->Init());
      net->SetTransport(1);
      ASSERT_TRUE(net->InitTransport());
    }
    NetGame& host = thisHosts ? gNetGame : other_;
    NetGame& client = thisHosts ? other_ : gNetGame;
    host.Db().ActivateLocalPlayer();
    ASSERT_TRUE(host.HostGame());
    ASSERT_TRUE(host.CreateLocalPlayer());
    host.ClearSlots();
    ASSERT_EQ(client.EnumGameSessions(), 0);
    ASSERT_TRUE(client.JoinGame(0));
    ASSERT_TRUE(client.CreateLocalPlayer());
    ASSERT_TRUE(client.SendJoinRequest());
    for (int t = 0; t < 200 && client.JoinState() != kJoinAccepted; ++t) clock_.SleepMs(5);
    ASSERT_EQ(client.JoinState(), kJoinAccepted);
    ASSERT_EQ(host.Db().CountActivePlayers(), 2);
    // The client's lobby sends its player's record, as it opens.
    client.StoreLocalRecord();
    client.SendPlayerInfo();
    clock_.SleepMs(20);
    gRaceSelection.SetNetworkGame(true);
    gRaceSelection.gameMode = kGameModeNetwork;
  }
  // Linked as above; then the race ends on this cabinet in fifth place.
  void LinkedRaceOver(bool thisHosts, float recordLap = 10.0f) {
    Link(thisHosts);
    if (HasFatalFailure()) return;
    // The race is over on both; the other cabinet's own results pages have
    // put it back in the lobby's state.
    gNetGame.SetState(NET_STATE_FINISHED);
    other_.SetState(NET_STATE_LOBBY);
    for (int p = 0; p < 5; ++p) {
      RegSetFloat(("BL_4_" + std::to_string(p)).c_str(), recordLap);
      RegSetFloat(("BT_4_" + std::to_string(p)).c_str(), 2 * recordLap);
    }
    RaceOver(5);
  }
  // The next race, loaded anew or the same track again.
  int NextRaces() const {
    return loadingRequests + int(std::count(gRaceEnds.begin(), gRaceEnds.end(), std::string("restart")));
  }
  // Frames of the pages, each with the network step of both cabinets.
  void NetFrames(int n, const std::function<bool()>& until = nullptr) {
    for (int i = 0; i < n && !(until && until()); ++i) {
      Frame();
      if (NetPoll(false)) NetFrameEnd();
      if (!otherOff_) other_.Poll(false);
      clock_.Advance(33'000);
    }
  }

  PumpingClock clock_;
  platform::NetplayMemoryNetwork network_{7};
  std::unique_ptr<GameDb> otherDb_ = std::make_unique<GameDb>();
  NetGame other_;
  bool otherOff_ = false;  // the other cabinet is switched off: silent
  uint32_t keepAliveTimeOut_ = 0;
};

TEST_F(LinkedResultsTest, TheHostWaitsForEveryCabinetThenStartsTheNextRaceForAll) {
  LinkedRaceOver(true);
  // Back in the lobby's state for the next race, nobody ready.
  EXPECT_EQ(gNetGame.State(), NET_STATE_LOBBY);
  EXPECT_FALSE(gGameDb.IsPlayerReady(0));
  // The results' time passes; the other cabinet is not ready yet.
  NetFrames(20 * 30);
  EXPECT_STREQ(PageName(), "Ranking");
  EXPECT_EQ(NextRaces(), 0);
  EXPECT_TRUE(gGameDb.IsPlayerReady(0)) << "this cabinet marked itself ready";
  // Ready there too: the host starts the next race, and the other cabinet
  // has its set-up and start.
  other_.SetPlayerFlag(other_.LocalSlot(), true);
  NetFrames(100, [this] { return NextRaces() > 0; });
  EXPECT_EQ(NextRaces(), 1);
  EXPECT_EQ(gNetGame.State(), NET_STATE_STARTING);
  EXPECT_EQ(other_.State(), NET_STATE_STARTING);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeNetwork);
}

TEST_F(LinkedResultsTest, AClientIsReadyAndFollowsItsHostIntoTheNextRace) {
  LinkedRaceOver(false);
  EXPECT_EQ(gNetGame.State(), NET_STATE_LOBBY);
  NetFrames(20 * 30);
  EXPECT_STREQ(PageName(), "Ranking");
  EXPECT_EQ(NextRaces(), 0) << "a client waits for its host";
  EXPECT_TRUE(other_.Db().IsPlayerReady(gNetGame.LocalSlot())) << "the ready mark reached the host";
  // The host sets up the next race and starts it: this cabinet follows into
  // it.
  otherDb_->SetupRace("", uint32_t(gRaceSelection.GetTrackNumber()), 2);
  ASSERT_TRUE(other_.StartRace());
  NetFrames(100, [this] { return NextRaces() > 0; });
  EXPECT_EQ(NextRaces(), 1);
  EXPECT_EQ(gNetGame.State(), NET_STATE_STARTING);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeNetwork);
}

TEST_F(LinkedResultsTest, AClientWhoseHostQuitsRacesAlone) {
  LinkedRaceOver(false);
  ASSERT_TRUE(OnPage("Ranking", 60));
  other_.Leave(kLeaveHostPostRace);
  NetFrames(20 * 30, [this] { return NextRaces() > 0; });
  EXPECT_EQ(NextRaces(), 1);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
  EXPECT_FALSE(gRaceSelection.IsNetworkGame());
}

TEST_F(LinkedResultsTest, AClientWhoseHostIsSwitchedOffDuringTheNameEntryStillShowsItsRecordAndResults) {
  std::strcpy(gPlayerName, "Unknown");
  LinkedRaceOver(false, 60.0f);
  ASSERT_TRUE(OnPage("Name Screen", 60));
  EXPECT_EQ(gRecordNameNextPage, &gScorePage);
  // The host goes silent; this cabinet's session gives it up (a short
  // keep-alive: within the name entry's 15 s) while the name is still being
  // entered.
  otherOff_ = true;
  gNetGame.keepAliveTimeOut = 1000;
  std::vector<std::string> pages;
  NetFrames(120 * 30, [&] {
    const char* shown = PageName();
    if (pages.empty() || pages.back() != shown) pages.push_back(shown);
    return NextRaces() > 0 || !gRaceEnds.empty();
  });
  EXPECT_TRUE(gNetGame.HostQuit());
  EXPECT_EQ(gRaceEnds, std::vector<std::string>{});
  EXPECT_EQ(pages, (std::vector<std::string>{"Name Screen", "Score", "Ranking"}));
  // The results leave the linked game and the next race is raced alone.
  EXPECT_EQ(NextRaces(), 1);
  EXPECT_FALSE(gRaceSelection.IsNetworkGame());
  gRecordNameNextPage = nullptr;
}

// A client waiting in the lobby for its host's race is not left there, nor
// sent to the attract loop, when the host is switched off: it races alone.
TEST_F(LinkedResultsTest, AClientWhoseHostIsSwitchedOffInTheLobbyRacesAlone) {
  Link(false);
  StartScene(gNetworkLobbyScreenPage);
  ASSERT_TRUE(OnPage("Network Lobby Screen", 60));
  otherOff_ = true;
  gNetGame.keepAliveTimeOut = 1000;
  NetFrames(60 * 30, [this] { return NextRaces() > 0 || !gRaceEnds.empty(); });
  EXPECT_TRUE(gNetGame.HostQuit());
  EXPECT_EQ(gRaceEnds, std::vector<std::string>{});
  EXPECT_EQ(NextRaces(), 1);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
  EXPECT_FALSE(gRaceSelection.IsNetworkGame());
}

// The host's lobby holds this cabinet's player, the other cabinet's, ready,
// and a third machine's that takes a slot, sends its record, answers what
// comes and never says it is ready. When the host's countdown runs out the
// one not ready takes no part and leaves, and the two cabinets race the
// linked race (rather than the host racing alone for want of its ready).
TEST_F(LinkedResultsTest, APlayerNeverReadyInTheHostsLobbyKeepsNoCabinetFromTheLinkedRace) {
  TempFolder logs;
  platform::DebugOutputSetFile(logs.path() + "/log.txt");
  Link(true);
  // The same build and car data as this cabinet's, as the other's.
  auto thirdDb = std::make_unique<GameDb>();
  thirdDb->SetLocalPlayerName("3EVE");
  thirdDb->ActivateLocalPlayer();
  NetGame third;
  third.UseGameDb(thirdDb.get());
  ASSERT_TRUE(third.Init());
  third.SetTransport(1);
  ASSERT_TRUE(third.InitTransport());
  // It takes in what arrives (and answers) whenever this cabinet sleeps,
  // until the test ends.
  clock_.pumps.push_back([&third] {
    if (third.IsConnected()) third.Poll(true);
  });
  struct PumpOff {
    PumpingClock& clock;
    ~PumpOff() { clock.pumps.pop_back(); }
  } pumpOff{clock_};
  ASSERT_EQ(third.EnumGameSessions(), 0);
  ASSERT_TRUE(third.JoinGame(0) && third.CreateLocalPlayer() && third.SendJoinRequest());
  for (int t = 0; t < 200 && third.JoinState() != kJoinAccepted; ++t) clock_.SleepMs(5);
  ASSERT_EQ(third.JoinState(), kJoinAccepted);
  const int32_t thirdSlot = third.LocalSlot();
  third.StoreLocalRecord();
  third.SendPlayerInfo();
  other_.SetPlayerFlag(other_.LocalSlot(), true);
  clock_.SleepMs(20);
  StartScene(gNetworkLobbyScreenPage);
  ASSERT_TRUE(OnPage("Network Lobby Screen", 60));
  EXPECT_EQ(gGameDb.CountActivePlayers(), 3);
  // Its own game loop polls it once a frame.
  NetFrames(40 * 30, [&third] {
    third.Poll(false);
    return loadingRequests > 0 || !gRaceEnds.empty();
  });
  std::ostringstream log;
  log << std::ifstream(logs.path() + "/log.txt").rdbuf();
  platform::DebugOutputSetFile("");
  EXPECT_GT(loadingRequests, 0) << log.str();
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeNetwork);
  EXPECT_EQ(other_.State(), NET_STATE_STARTING);
  EXPECT_NE(log.str().find("Network: player slot " + std::to_string(thirdSlot) + " is not ready as the race starts"),
            std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("Lobby: the linked race starts with 2 cabinets\n"), std::string::npos) << log.str();
}

// A lonely host that presses VIEW looks for a game again and asks to join
// the one it finds. While it waits for that host's answer, which never comes
// here, its lobby starts no race and goes nowhere: the wait alone ends in
// one race, 10 s on.
class LobbySearchAgainTest : public LinkedResultsTest {
 protected:
  void SetUp() override {
    LinkedResultsTest::SetUp();
    // As in the game, the race's loading page takes over from the lobby.
    SceneExitServices exits;
    exits.gotoLoadingPage = [] {
      ++loadingRequests;
      UiGotoPage(&gLoadingStub);
    };
    SetSceneExitServices(exits);
  }
  void TearDown() override {
    network_.SetLoss(nullptr);
    LinkedResultsTest::TearDown();
  }
  // The network object hosts a game of its own on the port, its player alone
  // in its slots.
  static void HostAlone(NetGame* net, uint16_t port) {
    platform::NetplaySetSessionPort(port);
    ASSERT_TRUE(net->Init());
    net->SetTransport(1);
    ASSERT_TRUE(net->InitTransport());
    net->Db().ActivateLocalPlayer();
    ASSERT_TRUE(net->HostGame());
    ASSERT_TRUE(net->CreateLocalPlayer());
    net->ClearSlots();
  }
  // In the lobby for lobbyFrames, then VIEW; Esc during the wait when asked.
  void SearchAgain(int lobbyFrames, bool esc) {
    gLobbyReenterLatch = 0;
    // This cabinet hosts alone; the other cabinet hosts a game of its own
    // (on the port this one then searches), and every join request it is
    // sent is lost.
    gGameDb.SetLocalPlayerName("1ACE");
    otherDb_->SetLocalPlayerName("2BOB");
    uint16_t port = 2800;
    for (NetGame* net : {&gNetGame, &other_}) ASSERT_NO_FATAL_FAILURE(HostAlone(net, port++));
    gRaceSelection.SetNetworkGame(true);
    network_.SetLoss([this](const uint8_t* data, size_t size) {
      for (size_t i = 0; i + 8 <= size; ++i)
        if (data[i] == 2 && data[i + 5] == NET_MSG_JOIN_REQUEST && data[i + 6] == kJoinRequestBytes &&
            data[i + 7] == 0)
          return ++lostRequests_ > 0;
      return false;
    });
    StartScene(gNetworkLobbyScreenPage);
    ASSERT_TRUE(OnPage("Network Lobby Screen", 60));
    NetFrames(lobbyFrames);
    Press('V');
    NetFrames(30, [] { return StartRaceJoinWaiting(); });
    ASSERT_TRUE(StartRaceJoinWaiting());
    EXPECT_EQ(gNetGame.JoinState(), kJoinRequested);
    if (esc) Press(platform::kKeyEscape);
    std::vector<std::string> pages;
    int frames = 0;
    NetFrames(20 * 30, [&] {
      if (pages.empty() || pages.back() != PageName()) pages.push_back(PageName());
      return !StartRaceJoinWaiting() || (++frames, false);
    });
    EXPECT_GT(lostRequests_, 0);
    EXPECT_FALSE(StartRaceJoinWaiting());
    EXPECT_GT(frames, 9 * 30) << "the wait ran its 10 s";
    EXPECT_EQ(pages, std::vector<std::string>{"Network Lobby Screen"});
    EXPECT_EQ(loadingRequests, 1);
    // Nothing else starts a race afterwards.
    NetFrames(20 * 30);
    EXPECT_EQ(loadingRequests, 1);
    EXPECT_STREQ(PageName(), "Loading");
    EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
    EXPECT_FALSE(gRaceSelection.IsNetworkGame());
  }

  static inline UiPage gLoadingStub = {nullptr, nullptr, nullptr, nullptr, nullptr, "Loading"};
  int lostRequests_ = 0;
};

TEST_F(LobbySearchAgainTest, TheLobbysCountdownStartsNoRaceWhileTheWaitRuns) {
  SearchAgain(13 * 30, false);  // the lobby's 15 s run out during the wait
}

TEST_F(LobbySearchAgainTest, EscLeavesNotTheLobbyWhileTheWaitRuns) { SearchAgain(40, true); }

// A join that fails after the search found a game says why, before the
// single-cabinet race that follows: the found game's session does not take
// this cabinet (the answer to its join is lost), or its host refuses the
// join (its game is full).
TEST_F(LobbySearchAgainTest, AJoinThatFailsAfterTheSearchFoundAGameLogsWhy) {
  TempFolder logs;
  platform::DebugOutputSetFile(logs.path() + "/log.txt");
  struct Case {
    const char* name;
    bool loseJoin;
    const char* logged;
  } cases[] = {
      {"the join is lost", true,
       "Lobby: the linked game found could not be joined: its session did not take this cabinet\n"},
      {"the game is full", false, "Lobby: the host refused the join: its game is full (reason 2)\n"}};
  static UiPage gearbox = {nullptr, nullptr, nullptr, nullptr, nullptr, "Gearbox"};
  StartScene(gearbox);
  gMultiPlayer = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UiGotoPage(&gearbox);
    ASSERT_TRUE(FramesUntilPage("Gearbox", 60));
    otherDb_->SetLocalPlayerName("2BOB");
    ASSERT_TRUE(other_.Init());
    other_.SetTransport(1);
    ASSERT_TRUE(other_.InitTransport());
    otherDb_->ActivateLocalPlayer();
    ASSERT_TRUE(other_.HostGame());
    ASSERT_TRUE(other_.CreateLocalPlayer());
    other_.ClearSlots();
    for (int s = 1; s < kNetSlots && !k.loseJoin; ++s) otherDb_->SetPlayerActive(s);
    // The session layer's join request: "LMNP", a guaranteed frame, its
    // run and number words, then the body's kind.
    network_.SetLoss([&k](const uint8_t* data, size_t size) {
      return k.loseJoin && size > 13 && data[4] == 2 && data[13] == 12;
    });
    loadingRequests = 0;
    StartRace();
    NetFrames(15 * 30, [] { return loadingRequests > 0; });
    EXPECT_EQ(loadingRequests, 1);
    EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
    std::ostringstream log;
    log << std::ifstream(logs.path() + "/log.txt").rdbuf();
    const size_t found = log.str().rfind("Lobby: the search found 1 linked game\n");
    ASSERT_NE(found, std::string::npos) << log.str();
    EXPECT_NE(log.str().find(k.logged, found), std::string::npos) << log.str();
    other_.Leave(kLeaveQuit);
  }
  gMultiPlayer = 0;
  platform::DebugOutputSetFile("");
}

// A machine that answers the search first, and then never answers the join
// (only its session's transport runs), keeps no cabinet from the game the
// search found after it: once its join wait has run out this cabinet asks
// the next game, which takes it into its lobby.
TEST_F(LobbySearchAgainTest, AJoinThatComesToNothingAsksTheNextGameTheSearchFound) {
  TempFolder logs;
  platform::DebugOutputSetFile(logs.path() + "/log.txt");
  static UiPage gearbox = {nullptr, nullptr, nullptr, nullptr, nullptr, "Gearbox"};
  StartScene(gearbox);
  UiGotoPage(&gearbox);
  ASSERT_TRUE(FramesUntilPage("Gearbox", 60));
  gMultiPlayer = 1;
  auto fakeDb = std::make_unique<GameDb>();
  fakeDb->SetDefaults();
  fakeDb->SetLocalPlayerName("3FAKE");
  NetGame fake;
  fake.UseGameDb(fakeDb.get());
  otherDb_->SetLocalPlayerName("2BOB");
  for (auto [net, port] : {std::pair{&fake, 2790}, {&other_, 2800}})
    ASSERT_NO_FATAL_FAILURE(HostAlone(net, uint16_t(port)));
  // The search asks at 2800; the fake hears it too and answers first.
  bool forged = false;
  clock_.pumps.insert(clock_.pumps.begin(), [&] {
    platform::Netplay* searcher = gNetGame.Transport();
    if (!forged && searcher && searcher->LocalEndpoint().port != 0 && !gNetGame.IsConnected()) {
      forged = true;
      std::vector<uint8_t> request = {'L', 'M', 'N', 'P', 1, 10};
      const platform::NetplayGuid& game = gNetGame.applicationGuid;
      request.insert(request.end(), game.bytes, game.bytes + 16);
      network_.Forge(searcher->LocalEndpoint(), fake.Transport()->LocalEndpoint(), request.data(), request.size());
    }
    if (fake.Transport()) fake.Transport()->Poll();
  });
  loadingRequests = 0;
  StartRace();
  NetFrames(25 * 30, [] {
    return gNetGame.JoinState() == kJoinAccepted && PageName() == std::string("Network Lobby Screen");
  });
  EXPECT_TRUE(forged);
  EXPECT_EQ(loadingRequests, 0);
  EXPECT_STREQ(PageName(), "Network Lobby Screen");
  EXPECT_EQ(gNetGame.HostPlayerId(), other_.LocalPlayerId());
  std::ostringstream log;
  log << std::ifstream(logs.path() + "/log.txt").rdbuf();
  const size_t first = log.str().find("Lobby: this cabinet asks to join a linked game (1 of 2)\n");
  ASSERT_NE(first, std::string::npos) << log.str();
  const size_t next = log.str().find("Lobby: this cabinet asks to join a linked game (2 of 2)\n", first);
  ASSERT_NE(next, std::string::npos) << log.str();
  EXPECT_LT(log.str().find("Lobby: the host did not answer the join\n", first), next) << log.str();
  EXPECT_NE(log.str().find("Lobby: joined the linked game as player slot 1\n", next), std::string::npos) << log.str();
  clock_.pumps.erase(clock_.pumps.begin());
  fake.Leave(kLeaveQuit);
  gMultiPlayer = 0;
  platform::DebugOutputSetFile("");
}

TEST_F(PostRaceTest, TheDemoRaceEndsOnTheRecordPage) {
  gAttractDemo = 1;
  RaceOver(1);
  EXPECT_EQ(gRaceEnds, (std::vector<std::string>{"Best Lap Time Screen"}));
  EXPECT_EQ(gAttractDemo, 0);
}

TEST_F(PostRaceTest, BonusTimeTrackRotationAndRouletteSteps) {
  EXPECT_EQ(NextRaceBonus(true, 1), 10);
  EXPECT_EQ(NextRaceBonus(false, 1), 10);
  EXPECT_EQ(NextRaceBonus(false, 10), 1);
  EXPECT_EQ(NextRaceBonus(false, 11), 0);
  const struct {
    int circuit, length, nextCircuit, nextLength;
  } rotation[] = {{0, 1, 0, 2}, {0, 2, 2, 1}, {2, 1, 2, 2}, {2, 2, 3, 0},
                  {3, 0, 3, 1}, {3, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 0, 1}};
  gNewRaceRecord = 0;
  for (const auto& r : rotation) {
    gRaceSelection.circuit = r.circuit;
    gRaceSelection.length = r.length;
    AdvanceTrack();
    EXPECT_EQ(gRaceSelection.circuit, r.nextCircuit) << r.circuit << "," << r.length;
    EXPECT_EQ(gRaceSelection.length, r.nextLength) << r.circuit << "," << r.length;
    EXPECT_EQ(gDestroyerRace, 0);
  }
  // A race-time record on Red Planet gives its Destroyer track, length 2.
  gNewRaceRecord = 1;
  gRaceSelection.circuit = 3;
  gRaceSelection.length = 1;
  AdvanceTrack();
  EXPECT_EQ(gDestroyerRace, 1);
  EXPECT_EQ(gRaceSelection.length, 2);
  std::vector<int> intervals = {2};
  while (intervals.size() < 10) intervals.push_back(NextRouletteInterval(intervals.back()));
  EXPECT_EQ(intervals, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 10, 12, 14}));
  // Times match as the pages show them, not by float equality.
  EXPECT_TRUE(SameShownTime(39.25f, 39.2500038f));
  EXPECT_TRUE(SameShownTime(40.5f + 39.25f, 79.75f));
  EXPECT_TRUE(SameShownTime(39.25f, 39.259f)) << "both show 00:39.25";
  EXPECT_FALSE(SameShownTime(39.25f, 39.27f));
  EXPECT_FALSE(SameShownTime(36000.0f, 36000.0f));
}

}  // namespace
