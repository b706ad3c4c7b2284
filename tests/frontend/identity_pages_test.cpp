// The player identity pages driven as the cabinet drives them: the wheel
// (joystick 0) turns the selection, its third button inserts, its fourth
// deletes, START leaves. Also the countdown the pages share.
#include "frontend/attract/identity_pages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "frontend/attract/page_furniture.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/game/post_race_pages.h"
#include "frontend/game/track_select_page.h"
#include "frontend/ui/ui_text_widgets.h"
#include "page_fixture.h"
#include "tests/refused_threads.h"

namespace {

class IdentityTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    AddCabinetWheel();
    calls = 0;
    release = false;
    SetPlayerLookup(nullptr);
    std::snprintf(gPlayerName, kPlayerNameSize, "Unknown");
    gPlayerCode = -1;
    gPlayerScore = 0;
    gNameAfterCode = 0;
  }
  void TearDown() override {
    release = true;
    // A look-up still waiting ends before the next case begins.
    while (running) std::this_thread::yield();
    SetPlayerLookup(nullptr);
    SetFramePacingNoWait(false);
    PageTest::TearDown();
  }

  static void Button(int button, bool down) {
    platform::JoystickState state = platform::JoystickScriptGetState(0);
    state.buttons[button] = down ? platform::kButtonDown : 0;
    platform::JoystickScriptSetState(0, state);
  }
  // One press of the insert (2) or delete (3) button.
  static void Tap(int button) {
    Button(button, true);
    Frames(2);
    Button(button, false);
    Frames(2);
  }
  // The wheel turned right and back: one step on.
  static void TurnOn() {
    platform::JoystickState state = platform::JoystickScriptGetState(0);
    state.x = 65535;
    platform::JoystickScriptSetState(0, state);
    Frames(6);
    state.x = 32768;
    platform::JoystickScriptSetState(0, state);
    Frames(20);
  }
  // Waits (a bounded while) for the look-up thread to be called.
  static bool LookupCalled() {
    for (int i = 0; i < 2000000 && calls == 0; ++i) std::this_thread::yield();
    return calls != 0;
  }
  static void PressStart() {
    Press('S');
    Frame();
  }
  // The Name page after the look-up's answer. The answer comes when the
  // look-up thread next runs, which on a busy machine can be later than any
  // fixed run of frames; the test clock stands still, so the page cannot
  // time out meanwhile.
  static bool NamePageComes() {
    for (int i = 0; i < 5000; ++i) {
      if (FramesUntilPage("Name Screen", 1)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The text of a label the page shows.
  static bool Shows(const char* text) {
    for (Widget* w : gWidgets)
      if (auto* b = dynamic_cast<TextButton*>(w); b && std::strcmp(b->GetText(), text) == 0) return true;
    return false;
  }

  static inline std::atomic<int> calls{0};
  static inline std::atomic<int> lookedUp{0};
  static inline std::atomic<bool> release{false};
  static inline std::atomic<bool> running{false};
  static inline std::thread::id lookupThread;
  static inline std::atomic<int32_t> gTableScore{0};

  // A score table that answers at once with gTableScore.
  static PlayerLookup TableLookup(int32_t) { return PlayerLookup{true, gTableScore, "ACE"}; }

  // A score table that answers only once the case releases it.
  static PlayerLookup HeldLookup(int32_t code) {
    running = true;
    ++calls;
    lookedUp = code;
    lookupThread = std::this_thread::get_id();
    while (!release) std::this_thread::yield();
    PlayerLookup answer{true, 7, "ACE"};
    running = false;
    return answer;
  }
};

TEST_F(IdentityTest, FiveDigitsAreLookedUpOnceWhileThePageGoesOn) {
  SetPlayerLookup(HeldLookup);
  StartScene(gCodeScreenPage);
  Frames(40);
  // 0, 0, 0, then the wheel turns to 1: 00011.
  Tap(2);
  Tap(2);
  Tap(2);
  TurnOn();
  Tap(2);
  Tap(2);
  ASSERT_TRUE(Shows("00011")) << gEditLength << " " << gCodeDigit;
  PressStart();
  ASSERT_TRUE(LookupCalled());
  // The look-up waits on its own thread; the frames go on meanwhile.
  Frames(30);
  EXPECT_STREQ(PageName(), "Code Screen");
  EXPECT_NE(lookupThread, std::this_thread::get_id());
  release = true;
  ASSERT_TRUE(NamePageComes());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lookedUp, 11);
  EXPECT_EQ(gPlayerCode, 11);
  EXPECT_EQ(gPlayerScore, 7);
  EXPECT_STREQ(gPlayerName, "ACE");
  EXPECT_EQ(gNameAfterCode, 1);
  EXPECT_EQ(gPlayerScoreFromTable, 1);
}

// A run that never waits for its frames (--fast) waits for the answer in
// the update of the START press, however long the look-up's thread takes,
// so that the Name page follows on the same frame every run.
TEST_F(IdentityTest, AFastRunTakesTheAnswerInTheUpdateThatAskedForIt) {
  SetPlayerLookup([](int32_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return PlayerLookup{true, 3, "ZED"};
  });
  SetFramePacingNoWait(true);
  StartScene(gCodeScreenPage);
  Frames(40);
  for (int i = 0; i < 5; ++i) Tap(2);
  PressStart();
  SetFramePacingNoWait(false);
  EXPECT_STREQ(gPlayerName, "ZED");
  EXPECT_EQ(gPlayerScore, 3);
  EXPECT_EQ(gNameAfterCode, 1);
  EXPECT_FALSE(UiIsPageShown());  // on its way to the Name page
  ASSERT_TRUE(FramesUntilPage("Name Screen", 100));
}

TEST_F(IdentityTest, AScoreTableThatDoesNotAnswerLeavesANewPlayer) {
  SetPlayerLookup(HeldLookup);
  StartScene(gCodeScreenPage);
  Frames(40);
  for (int i = 0; i < 5; ++i) Tap(2);
  PressStart();
  ASSERT_TRUE(LookupCalled());
  Frames(10);
  EXPECT_STREQ(PageName(), "Code Screen");
  clock_.Advance(int64_t(kPlayerLookupBoundMs) * 1000);
  ASSERT_TRUE(FramesUntilPage("Name Screen", 200));
  EXPECT_EQ(gPlayerCode, 0);
  EXPECT_EQ(gPlayerScore, 0);
  EXPECT_STREQ(gPlayerName, "Unknown");
  // The game-over write then adds his points to a row the table may have.
  EXPECT_EQ(gPlayerScoreFromTable, 0);
}

// A table that refuses the look-up (a table that is locked, or not there)
// leaves a new player too, known to the game-over write as one the table
// did not answer for, even when the answer names a row.
TEST_F(IdentityTest, ALookUpTheTableRefusedLeavesANewPlayerTheWriteKnowsOf) {
  SetPlayerLookup([](int32_t) { return PlayerLookup{true, 500, "ANN", false}; });
  gPlayerScoreFromTable = 1;
  StartScene(gCodeScreenPage);
  Frames(40);
  for (int i = 0; i < 5; ++i) Tap(2);
  PressStart();
  ASSERT_TRUE(NamePageComes());
  EXPECT_EQ(gPlayerScore, 0);
  EXPECT_STREQ(gPlayerName, "Unknown");
  EXPECT_EQ(gPlayerScoreFromTable, 0);
}

// A look-up that no thread can run (the process at its thread limit) is
// taken as the table not answering: a new player, and the page goes on to
// the Name page (in a child, which exits 0 when it did).
TEST_F(IdentityTest, ALookUpWithoutAThreadIsTakenAsNotAnswered) {
  SetPlayerLookup(HeldLookup);
  gPlayerScoreFromTable = 1;
  StartScene(gCodeScreenPage);
  Frames(40);
  const pid_t child = fork();
  if (child == 0) {
    if (!RefuseNewThreads()) _exit(3);
    for (int i = 0; i < 5; ++i) Tap(2);
    PressStart();
    const bool named = FramesUntilPage("Name Screen", 200);
    _exit(named && calls == 0 && gPlayerScoreFromTable == 0 && std::strcmp(gPlayerName, "Unknown") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// The players' table is the operator's database: a score that no game could
// have given is held to what the pages and the race's additions can take.
TEST_F(IdentityTest, AScoreOutsideWhatAGameGivesIsHeldToItsRange) {
  struct Case {
    int32_t stored, used;
    const char* shown;
  } cases[] = {
      {INT32_MAX, kMaxPlayerScore, "You have 2000000000 points."},
      {INT32_MIN, 0, "You have 0 point."},
      {-3, 0, "You have 0 point."},
      {1234, 1234, "You have 123400 points."},
  };
  for (const Case& c : cases) {
    gTableScore = c.stored;
    SetPlayerLookup(TableLookup);
    std::snprintf(gPlayerName, kPlayerNameSize, "Unknown");
    StartScene(gCodeScreenPage);
    Frames(40);
    for (int i = 0; i < 5; ++i) Tap(2);
    PressStart();
    ASSERT_TRUE(NamePageComes()) << c.stored;
    EXPECT_EQ(gPlayerScore, c.used) << c.stored;
    Frames(3);
    EXPECT_TRUE(Shows(c.shown)) << c.stored;
  }
}

TEST_F(IdentityTest, StartCountsOnlyAfterTheGuardAndWithNoneOrFiveDigits) {
  StartScene(gCodeScreenPage);
  Frames(3);
  // Within the first 30 updates START is ignored.
  PressStart();
  Frames(5);
  EXPECT_STREQ(PageName(), "Code Screen");
  Frames(40);
  Tap(2);
  Tap(2);
  Tap(2);
  // Three digits: START does nothing.
  PressStart();
  Frames(30);
  EXPECT_STREQ(PageName(), "Code Screen");
  // The countdown (10 s) ends the page: no code, a player without a name.
  ASSERT_TRUE(FramesUntilPage("Select Track Screen", 400));
  EXPECT_EQ(gPlayerCode, -1);
  EXPECT_STREQ(gPlayerName, "Unknown");
}

TEST_F(IdentityTest, NameEntryInsertsOncePerPressAndDeletesBackToADash) {
  gNameAfterCode = 1;
  StartScene(gNameScreenPage);
  Frames(40);
  // Held for many updates, the button inserts one letter.
  Button(2, true);
  Frames(20);
  Button(2, false);
  Frames(2);
  EXPECT_EQ(gEditLength, 1);
  TurnOn();
  Tap(2);
  TurnOn();
  Tap(2);
  EXPECT_TRUE(Shows("ABC--"));
  Tap(3);
  EXPECT_TRUE(Shows("AB---"));
  Tap(2);
  Tap(2);
  Tap(2);
  Tap(2);
  // Five letters: a sixth insert is ignored.
  EXPECT_EQ(gEditLength, 5);
  EXPECT_EQ(gCountdownSeconds, 15);
  PressStart();
  ASSERT_TRUE(FramesUntilPage("Select Track Screen", 100));
  EXPECT_STREQ(gPlayerName, "ABCCC");
}

TEST_F(IdentityTest, AKnownPlayerIsGreetedAndMovesOnAfterThreeSeconds) {
  gNameAfterCode = 1;
  std::snprintf(gPlayerName, kPlayerNameSize, "ACE");
  gPlayerScore = 0;
  StartScene(gNameScreenPage);
  Frames(3);
  EXPECT_TRUE(Shows("Welcome back"));
  EXPECT_TRUE(Shows("You have 0 point."));
  int used = 0;
  ASSERT_TRUE(FramesUntilPage("Select Track Screen", 200, &used));
  EXPECT_GE(used, 3 * 30);
  EXPECT_STREQ(gPlayerName, "ACE");
}

// Esc on the track page goes back to the identity page the player came
// from, and the game goes on from there to the track page again: never to
// the attract loop or to the record pages, whatever record an earlier game
// left the Name page set for.
TEST_F(IdentityTest, EscOnTheTrackPageGoesBackToTheIdentityPageAndOnToTheTrack) {
  struct Case {
    const char* what;
    bool code;              // five digits entered on the Code page
    const char* tableName;  // the score table's name for the code, "" none
    const char* back;       // the page Esc on the track page opens
    bool entry;             // that page asks for a name
  } cases[] = {
      {"no code", false, "", "Code Screen", false},
      {"a new code", true, "", "Name Screen", true},
      {"a known code", true, "ACE", "Name Screen", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const char* table;
    table = c.tableName;
    SetPlayerLookup([](int32_t) { return PlayerLookup{table[0] != 0, 0, table}; });
    SetFramePacingNoWait(true);
    // An earlier game's record holder gave his name on the Name page.
    gRecordNameNextPage = &gScorePage;
    gNameAfterCode = 0;
    std::snprintf(gPlayerName, kPlayerNameSize, "Unknown");
    StartScene(gCodeScreenPage);
    ASSERT_TRUE(FramesUntilPage("Code Screen", 10));
    Frames(40);
    if (c.code)
      for (int i = 0; i < 5; ++i) Tap(2);
    PressStart();
    // The Name page after a code: a letter for a new player, the greeting's
    // three seconds for a known one.
    const auto onToTheTrack = [&](bool entry) {
      if (entry) {
        Frames(40);
        Tap(2);
        PressStart();
      }
      return FramesUntilPage("Select Track Screen", 5 * 30);
    };
    if (c.code) {
      ASSERT_TRUE(FramesUntilPage("Name Screen", 60));
      ASSERT_TRUE(onToTheTrack(!c.tableName[0]));
    } else {
      ASSERT_TRUE(FramesUntilPage("Select Track Screen", 60));
    }
    Frames(40);
    Press(platform::kKeyEscape);
    ASSERT_TRUE(FramesUntilPage(c.back, 60));
    Frames(2);
    EXPECT_EQ(gNameEntry, c.entry ? 1 : 0);
    // From the Code page: START without digits; from the Name page as above.
    if (!c.code) {
      Frames(40);
      PressStart();
    }
    ASSERT_TRUE(onToTheTrack(c.entry)) << PageName();
    EXPECT_STREQ(gPlayerName, c.entry ? "A" : c.tableName[0] ? c.tableName : "Unknown");
    EXPECT_EQ(gPlayerCode, c.code ? 0 : -1);
  }
  SetFramePacingNoWait(false);
}

// Esc on the Code page ends the game before its race: the credit START took
// goes back to the machine, written as a coin's credit is. With free play
// nothing was taken and nothing is given.
TEST_F(IdentityTest, EscOnTheCodePageGivesTheCreditBack) {
  for (const bool freePlay : {false, true}) {
    SCOPED_TRACE(freePlay ? "free play" : "paid");
    gFreePlay = freePlay;
    gCreditInPlay = 0;
    gCredits = freePlay ? 0 : 1;
    ASSERT_TRUE(StartGameFromDemo());
    EXPECT_EQ(gCredits, 0);
    StartScene(gCodeScreenPage);
    ASSERT_TRUE(FramesUntilPage("Code Screen", 10));
    Frames(5);
    Press(platform::kKeyEscape);
    ASSERT_TRUE(FramesUntilPage("License Screen", 60));
    EXPECT_EQ(gCredits, freePlay ? 0 : 1);
    if (!freePlay) {
      EXPECT_EQ(RegGetInt("Credits", -1), 1);
    }
    // Only once: a second Esc gives nothing more.
    GiveBackUnracedCredit();
    EXPECT_EQ(gCredits, freePlay ? 0 : 1);
  }
}

TEST_F(IdentityTest, IdentityTextsTakeThirtyTwoCharactersAndKeepALongerStoredOne) {
  // 31 characters stored: the ring adds one more, then no more.
  std::memset(gLocalName, 'A', 31);
  gLocalName[31] = 0;
  // 40 characters stored in the next field: confirmed unedited, all stay.
  std::memset(gCityName, 'B', 40);
  gCityName[40] = 0;
  gInternetField = 0;
  StartScene(gInternetNameScreenPage);
  Frames(60);
  Tap(2);
  Tap(2);
  EXPECT_EQ(gEditLength, kInternetEntryMax);
  PressStart();
  // The page opens again for the next field once it has faded out.
  for (int i = 0; i < 100 && !UiIsPageShown(); ++i) Frame();
  ASSERT_TRUE(UiIsPageShown());
  ASSERT_EQ(gCurrentPage, &gInternetNameScreenPage);
  EXPECT_EQ(std::strlen(gLocalName), size_t(kInternetEntryMax));
  EXPECT_EQ(gInternetField, 1);
  // The next field's START counts after 30 updates without one, as on
  // every identity page.
  Frames(20);
  PressStart();
  Frames(5);
  EXPECT_EQ(gInternetField, 1);
  Frames(10);
  PressStart();
  Frames(5);
  EXPECT_EQ(gInternetField, 2);
  EXPECT_EQ(std::strlen(gCityName), 40u);
}

TEST_F(IdentityTest, TheCountdownCountsFastButtonsToo) {
  StartScene(gCodeScreenPage);
  Frames(2);
  BuildCountdown(80, 100, 2, true);
  // One plain update, then the fast buttons count three at a time: the
  // count passes 30 without meeting it, and the second still ends.
  UpdateCountdown();
  gJoyButtons = 0x04;
  for (int i = 0; i < 10; ++i) UpdateCountdown();
  gJoyButtons = 0;
  EXPECT_EQ(gCountdownSeconds, 1);
  for (int i = 0; i < 30; ++i) UpdateCountdown();
  EXPECT_EQ(gCountdownSeconds, 0);
  for (int i = 0; i < 26; ++i) UpdateCountdown();
  EXPECT_FALSE(CountdownRanOut());
  UpdateCountdown();
  EXPECT_TRUE(CountdownRanOut());
  for (int i = 0; i < 100; ++i) UpdateCountdown();
  EXPECT_EQ(gCountdownSeconds, 0);
}

}  // namespace
