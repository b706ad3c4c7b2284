// The coin thread with a scripted coin key and a registry in a temporary
// home folder.
#include "app/coin_thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "../small_disk.h"
#include "../temp_folder.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/credit_start.h"
#include "frontend/operator/operator_actions.h"
#include "gamedata/credit_lock.h"
#include "gamedata/game_config.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/keys.h"
#include "platform/registry.h"

namespace {

class CoinThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(home_.path()));
    ASSERT_TRUE(platform::SetHomeFolder(home_.path()));
    platform::KeyResetAll();
    gCredits = 0;
    gCoins = 0;
    gCoinsByCredit = 2;
    gCoinInserted = 0;
  }
  void TearDown() override {
    StopCoinThread();
    platform::KeyResetAll();
    gCoinsByCredit = 1;
    gCredits = gCoins = 0;
    platform::DebugOutputSetQuiet(false);
  }
  // Presses the coin key and waits until the thread has counted the coin
  // completely (it holds the credit lock for the whole update).
  void InsertCoin() {
    gCoinInserted = 0;
    platform::KeyPress(kCoinKey);
    WaitFor([] { return gCoinInserted != 0; });
    std::lock_guard<std::mutex> hold(CreditLock());
  }
  // Waits (at most 10 s, so a broken thread fails instead of hanging).
  template <typename Condition>
  static void WaitFor(Condition done) {
    for (int i = 0; i < 2000 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done());
  }
  // What a fresh start would read from the disk.
  int32_t OnDisk(const char* name) {
    platform::RegistryStore disk;
    platform::RegistryValue v;
    if (!disk.Open(home_.path()) ||
        !disk.GetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name, &v) ||
        v.data.size() != 4)
      return -1;
    return static_cast<int32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 |
                                static_cast<uint32_t>(v.data[3]) << 24);
  }
  TempFolder home_;
};

TEST_F(CoinThreadTest, TwoCoinsMakeOneCreditAndEveryCoinIsSaved) {
  ASSERT_TRUE(StartCoinThread());
  InsertCoin();
  EXPECT_EQ(gCoins, 1);
  EXPECT_EQ(gCredits, 0);
  // Both values are on disk as soon as the coin is counted.
  EXPECT_EQ(OnDisk("Coins"), 1);
  EXPECT_EQ(OnDisk("Credits"), 0);
  InsertCoin();
  EXPECT_EQ(gCoins, 0);
  EXPECT_EQ(gCredits, 1);
  EXPECT_EQ(OnDisk("Coins"), 0);
  EXPECT_EQ(OnDisk("Credits"), 1);
}

// Stopping the thread right after a coin neither loses nor doubles it, and
// the stop waits for the thread to end.
TEST_F(CoinThreadTest, StopRightAfterACoinKeepsIt) {
  gCoinsByCredit = 1;
  ASSERT_TRUE(StartCoinThread());
  InsertCoin();
  StopCoinThread();
  EXPECT_EQ(gCredits, 1);
  EXPECT_EQ(OnDisk("Credits"), 1);
  EXPECT_EQ(OnDisk("Coins"), 0);
  // A press while the thread is stopped stays latched for the next start.
  platform::KeyPress(kCoinKey);
  ASSERT_TRUE(StartCoinThread());
  WaitFor([this] { return OnDisk("Credits") == 2; });
  StopCoinThread();
  EXPECT_EQ(gCredits, 2);
}

// Coins inserted while the thread does not read (the game stopped, frozen
// or loading) each count once it reads again, from the source the start
// gives it.
TEST_F(CoinThreadTest, EveryCoinInsertedWhileTheThreadIsHeldUpCounts) {
  gCoinsByCredit = 1;
  for (int i = 0; i < 3; ++i) platform::KeyPress(kCoinKey);
  UseCoinKeySource(platform::KeyTableSource());
  ASSERT_TRUE(StartCoinThread());
  WaitFor([this] { return OnDisk("Credits") == 3; });
  StopCoinThread();
  EXPECT_EQ(gCredits, 3);
  EXPECT_EQ(gCoins, 0);
}

// A coin counted while the home's disk is full is not lost: the thread
// writes it again, with its backup, once the disk has room, long before the
// game ends.
TEST_F(CoinThreadTest, ACoinCountedOnAFullDiskReachesItOnceItHasRoom) {
  SmallDisk disk;
  std::string why;
  const std::string home = home_.path() + "/disk";
  if (!disk.Mount(home, 256 << 10, &why)) GTEST_SKIP() << "no small filesystem for the test: " << why;
  ASSERT_TRUE(platform::RegistryOpenStore(home));
  ASSERT_TRUE(platform::SetHomeFolder(home));
  gCoinsByCredit = 1;
  ASSERT_TRUE(StartCoinThread());
  disk.Fill();
  InsertCoin();
  EXPECT_EQ(gCredits, 1);
  auto onDisk = [&] {
    platform::RegistryStore reread;
    platform::RegistryValue v;
    return reread.Open(home) && reread.GetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, "Credits", &v) &&
           v.data.size() == 4 && v.data[0] == 1;
  };
  EXPECT_FALSE(onDisk());
  disk.Empty();
  WaitFor(onDisk);
  WaitFor([&] {
    std::ifstream in(home + "/Blazecore.reg");
    return std::string(std::istreambuf_iterator<char>(in), {}).find("\"Credits\"=dword:00000001") != std::string::npos;
  });
  StopCoinThread();
}

TEST_F(CoinThreadTest, AFullCabinetKeepsItsCreditsAndTheCoinsTowardsTheNextBelowTheirPrice) {
  // The coins towards the next stay below a credit's price, where the next
  // start keeps them: the coin that makes a credit the cabinet cannot hold
  // is said not kept on its ledger line.
  for (const int32_t price : {1, 2, 5}) {
    SCOPED_TRACE(price);
    gCoinsByCredit = price;
    gCredits = kMaxCredits;
    gCoins = 0;
    for (int i = 0; i < 3 * price; ++i) {
      CountCoin();
      EXPECT_LT(gCoins, price);
    }
    EXPECT_EQ(gCredits, kMaxCredits);
    EXPECT_EQ(gCoins, 0);
    EXPECT_EQ(OnDisk("Credits"), kMaxCredits);
    EXPECT_EQ(OnDisk("Coins"), 0);
    // A credit spent: the next credit the coins make is kept.
    gCredits -= 1;
    for (int i = 0; i < price; ++i) CountCoin();
    EXPECT_EQ(gCredits, kMaxCredits);
    EXPECT_EQ(gCoins, 0);
  }
  gCoinsByCredit = 1;
  // A count that reached the top of the type never wraps.
  gCredits = 0;
  gCoins = 0x7fffffff;
  CountCoin();
  EXPECT_EQ(gCredits, 1);
  EXPECT_EQ(gCoins, 0);
}

// The start-up imports the export file over the registry, so the credit a
// coin gave is in that file as well.
TEST_F(CoinThreadTest, TheExportFileHoldsTheCreditACoinGave) {
  gCoinsByCredit = 1;
  CountCoin();
  std::ifstream in(home_.path() + "/Blazecore.reg", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"Credits\"=dword:00000001\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Coins\"=dword:00000000\r\n"), std::string::npos) << text;
}

TEST_F(CoinThreadTest, StopBeforeTheFirstPollEndsTheThread) {
  ASSERT_TRUE(StartCoinThread());
  StopCoinThread();
  StopCoinThread();  // a second stop does nothing
  EXPECT_EQ(OnDisk("Coins"), -1);  // no coin, nothing written
}

}  // namespace

namespace {

// "Clear credits" while coins arrive: every coin counted before the clear
// is cleared, every coin after it counts, and the registry always holds
// what memory holds.
TEST_F(CoinThreadTest, ClearCreditsRacingTheCoinsLeavesMemoryAndRegistryAgreeing) {
  gCoinsByCredit = 1;
  std::thread coins([] {
    for (int i = 0; i < 200; ++i) CountCoin();
  });
  for (int i = 0; i < 50; ++i) ClearCredits();
  coins.join();
  const int32_t afterRace = gCredits;
  EXPECT_GE(afterRace, 0);
  EXPECT_LE(afterRace, 200);
  EXPECT_EQ(OnDisk("Credits"), afterRace);
  // The coins towards the next credit stay.
  gCoins = 0;
  gCoinsByCredit = 2;
  CountCoin();
  ClearCredits();
  EXPECT_EQ(gCredits, 0);
  EXPECT_EQ(OnDisk("Credits"), 0);
  EXPECT_EQ(gCoins, 1);
  EXPECT_EQ(OnDisk("Coins"), 1);
}


// The start-up's load of the counters from a registry that holds these.
void LoadStored(int32_t credits, int32_t coins) {
  RegSetInt("Credits", credits);
  RegSetInt("Coins", coins);
  RegSetInt("CoinsByCredit", gCoinsByCredit);
  SetConfigRegistry(ConfigRegistry{RegGetInt, RegGetString});
  LoadGameConfig();
  SetConfigRegistry(ConfigRegistry{});
  TakeStoredCreditsIntoTheLedger();
}

// Every change of the credits or of the coins towards the next passes the
// credit ledger: each has its "Credit:" line with the counters it left,
// which the registry holds too. A lower price turns the coins counted into
// the credits they now make; a credit given back to a full cabinet, or made
// there by a coin, is said not kept; the start-up's load of counters the
// registry holds out of range says what the cabinet keeps.
TEST_F(CoinThreadTest, EveryChangeOfCreditsOrCoinsHasItsLedgerLineAndTheRegistryAgrees) {
  const std::string log = home_.path() + "/ledger.log";
  struct Step {
    const char* line;  // the start of its ledger line
    std::function<void()> change;
    int32_t credits, coins;
  } steps[] = {
      {"a coin is counted", [] { CountCoin(); }, 0, 1},
      {"a coin is counted", [] { CountCoin(); }, 1, 0},
      {"one spent on a game", [] { EXPECT_TRUE(SpendCredit("a game")); }, 0, 0},
      {"a coin is counted", [] { CountCoin(); }, 0, 1},
      {"the price is now 1 coin(s) a credit: the coins counted make 1 credit(s)", [] { SetCoinsByCredit(1); }, 1, 0},
      {"given back, the game was left before its race",
       [] {
         gCreditUnraced = 1;
         GiveBackUnracedCredit();
       },
       2, 0},
      {"the operator clears the credits", [] { ClearCredits(); }, 0, 0},
      {"the price is now 1 coin(s) a credit: the coins counted make 3 credit(s)",
       [] {
         SetCoinsByCredit(4);
         for (int i = 0; i < 3; ++i) CountCoin();
         SetCoinsByCredit(1);
       },
       3, 0},
      {"given back, the game was left before its race; the cabinet holds 9999 credits at most, 1 more are not kept",
       [] {
         gCredits = kMaxCredits;  // a full cabinet, as the day before left it
         gCreditUnraced = 1;
         GiveBackUnracedCredit();
       },
       kMaxCredits, 0},
      // The first coin into a full cabinet.
      {"a coin is counted; the cabinet holds 9999 credits at most, 1 more are not kept", [] { CountCoin(); },
       kMaxCredits, 0},
      {"a coin is counted",
       [] {
         SetCoinsByCredit(3);
         CountCoin();
       },
       kMaxCredits, 1},
      {"one spent on a continue", [] { EXPECT_TRUE(SpendCredit("a continue")); }, kMaxCredits - 1, 1},
      {"given back, the race cannot be given: its files cannot be opened (no track)",
       [] {
         gCreditRaceLoading = 1;
         GiveBackCreditOfARaceNotGiven("no track");
       },
       kMaxCredits, 1},
      // The start-up's load of counters the registry holds out of range.
      {"the registry holds 12000 credits and 1 coins towards the next, at 3 coin(s) a credit: the cabinet keeps "
       "9999 credits and 1 coins; the cabinet holds 9999 credits at most, 2001 more are not kept",
       [] { LoadStored(12000, 1); }, kMaxCredits, 1},
      {"the registry holds 4 credits and 7 coins towards the next, at 3 coin(s) a credit: the cabinet keeps 6 "
       "credits and 1 coins",
       [] { LoadStored(4, 7); }, 6, 1},
      {"the registry holds -3 credits and -2 coins towards the next, at 3 coin(s) a credit: the cabinet keeps 0 "
       "credits and 0 coins",
       [] { LoadStored(-3, -2); }, 0, 0},
      // The largest numbers the registry can hold add without overflowing.
      {"the registry holds 2147483647 credits and 2147483647 coins towards the next, at 3 coin(s) a credit: the "
       "cabinet keeps 9999 credits and 1 coins; the cabinet holds 9999 credits at most, 2147473648 more are not kept",
       [] { LoadStored(INT32_MAX, INT32_MAX); }, kMaxCredits, 1},
  };
  gCoinsByCredit = 2;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    platform::DebugOutputSetFile(log);
    step.change();
    platform::DebugOutputSetFile("");
    std::ifstream in(log);
    std::string last, line;
    while (std::getline(in, line))
      if (line.rfind("Credit: ", 0) == 0) last = line;
    std::filesystem::remove(log);
    EXPECT_EQ(last, "Credit: " + std::string(step.line) + " (" + std::to_string(step.credits) + " credits, " +
                        std::to_string(step.coins) + " coins towards the next)");
    EXPECT_EQ(gCredits, step.credits);
    EXPECT_EQ(gCoins, step.coins);
    EXPECT_EQ(OnDisk("Credits"), step.credits);
    EXPECT_EQ(OnDisk("Coins"), step.coins);
  }
  // No credit to spend: nothing changes, and no line.
  ClearCredits();
  platform::DebugOutputSetFile(log);
  EXPECT_FALSE(SpendCredit("a game"));
  platform::DebugOutputSetFile("");
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("Credit: "), std::string::npos);
}

}  // namespace
