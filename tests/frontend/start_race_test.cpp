// The hand-off from the selection pages to a race: the profile name, the
// single-cabinet race's settings, the network attempt's seam, and the join
// wait that keeps the frame loop running while the host answers.
#include "frontend/game/start_race.h"

#include <gtest/gtest.h>

#include "frontend/arcade/registry_store.h"
#include "gamedata/gamedb.h"
#include "page_fixture.h"

namespace {

class StartRaceTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gMultiPlayer = 0;
    polls = otherPolls = closes = 0;
  }
  void TearDown() override {
    gMultiPlayer = 0;
    PageTest::TearDown();
  }
  static inline int polls = 0;
  static inline int otherPolls = 0;
  static inline int closes = 0;
  static inline UiPage lobby = {nullptr, nullptr, nullptr, nullptr, nullptr, "Lobby"};
};

TEST_F(StartRaceTest, ProfileNameIsTheCabinetNumberAndThePlayersName) {
  struct Case {
    const char* player;
    int32_t defaultNumber;
    const char* profile;
  } cases[] = {
      {"Unknown", 0, "1DRIVER 1"}, {"", 2, "3DRIVER 3"}, {"ABC", 0, "1ABC"}, {"ACE", 1, "2ACE"},
  };
  for (const Case& c : cases) {
    char name[32];
    FormatProfileName(name, sizeof name, c.player, c.defaultNumber);
    EXPECT_STREQ(name, c.profile) << c.player;
  }
}

TEST_F(StartRaceTest, SingleCabinetRaceTakesTheOperatorsLevelAndSeventeenComputerCars) {
  RegSetInt("CarAI", 7);
  RegSetInt("Difficulty", 3);
  RegSetInt("DefaultNumber", 0);
  std::snprintf(gPlayerName, kPlayerNameSize, "ABC");
  StartRace();
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_EQ(gRaceSelection.gameMode, kGameModeSingle);
  EXPECT_EQ(gRaceSelection.aiCarCount, 17);
  EXPECT_EQ(gCarAI, 7);
  EXPECT_EQ(gDifficulty, 3);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "1ABC");
}

TEST_F(StartRaceTest, JoinWaitPollsOncePerFrameUntilTheHostAnswersOrTenSeconds) {
  struct Case {
    JoinAnswer (*poll)();
    bool lobby;
  } cases[] = {
      // The host accepts on the third poll: the lobby, no race.
      {[] { return ++polls == 3 ? JoinAnswer::kAccepted : JoinAnswer::kPending; }, true},
      // No answer: the frames run on until 10 s of ticks, then a race alone.
      {[] {
         ++polls;
         return JoinAnswer::kPending;
       },
       false},
      {[] {
         ++polls;
         return JoinAnswer::kRefused;
       },
       false},
  };
  for (const Case& c : cases) {
    polls = closes = loadingRequests = 0;
    ASSERT_TRUE(StartRaceAwaitJoin(c.poll, [](bool) { return ++closes < 0; }, &lobby));
    Frames(5);
    if (c.lobby) {
      EXPECT_EQ(polls, 3);
      EXPECT_EQ(closes, 0);
      EXPECT_EQ(gCurrentPage, &lobby);
      EXPECT_EQ(loadingRequests, 0);
      continue;
    }
    if (polls == 5) {
      EXPECT_EQ(loadingRequests, 0);
      clock_.Advance(10'000'000);
      Frames(2);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(loadingRequests, 1);
    const int after = polls;
    Frames(3);
    EXPECT_EQ(polls, after) << "the wait polls on after it ended";
  }
}

TEST_F(StartRaceTest, OneJoinWaitRunsAtATimeAndLeavingEndsIt) {
  auto pending = [] {
    ++polls;
    return JoinAnswer::kPending;
  };
  // A second wait ends the first: one poll a frame, one race at the end.
  ASSERT_TRUE(StartRaceAwaitJoin(pending, [](bool) { return ++closes < 0; }, &lobby));
  Frames(2);
  ASSERT_TRUE(StartRaceAwaitJoin(
      [] {
        ++otherPolls;
        return JoinAnswer::kPending;
      },
      [](bool) { return ++closes < 0; }, &lobby));
  EXPECT_TRUE(StartRaceJoinWaiting());
  Frames(3);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(otherPolls, 3);
  clock_.Advance(10'000'000);
  Frames(3);
  EXPECT_EQ(loadingRequests, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(StartRaceJoinWaiting());

  // The network game left meanwhile: the wait ends with no race.
  polls = closes = loadingRequests = 0;
  ASSERT_TRUE(StartRaceAwaitJoin(
      [] {
        ++polls;
        return JoinAnswer::kLeft;
      },
      [](bool) { return ++closes < 0; }, &lobby));
  Frames(3);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(loadingRequests, 0);
  EXPECT_FALSE(StartRaceJoinWaiting());

  // The page left meanwhile: the join is given up, with no race.
  polls = 0;
  static UiPage elsewhere = {nullptr, nullptr, nullptr, nullptr, nullptr, "Elsewhere"};
  ASSERT_TRUE(StartRaceAwaitJoin(pending, [](bool) { return ++closes < 0; }, &lobby));
  Frames(1);
  UiGotoPage(&elsewhere);
  Frames(3);
  clock_.Advance(10'000'000);
  Frames(3);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(loadingRequests, 0);
  EXPECT_FALSE(StartRaceJoinWaiting());
}

}  // namespace
