/*
 * Drives the rule that reboots a cabinet left idle: showings of the legal notice are noted with a
 * tick, and a later check decides from their number and the time since the first whether to quit
 * and request a reboot. Counts, quit flags, start page and power request are process-wide, so the
 * fixture clears the counts before a case and the flags and request on both sides of it. The last
 * case also follows the registry backup that the check makes.
 */
#include "frontend/attract/daily_reboot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"

#include "frontend/ui/ui_process.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/power.h"
#include "platform/registry.h"
#include "tests/temp_folder.h"

namespace {

class DailyReboot : public ::testing::Test {
 protected:
  void SetUp() override {
    gLicenseShows = 0;
    gFirstShownTick = 0;
    gQuitGame = gQuitPending = 0;
    platform::PowerClearRequest();
  }
  void TearDown() override {
    gQuitGame = gQuitPending = 0;
    platform::PowerClearRequest();
  }
  static void Show(int times, uint32_t tick) {
    for (int i = 0; i < times; ++i) DailyRebootNoteShown(tick);
  }
};

TEST_F(DailyReboot, DueAfterADayAndSixShowings) {
  struct Case {
    int shows;
    uint32_t first, now;
    bool due;
  } cases[] = {
      {6, 1000, 1000 + 86400001u, true},
      {6, 1000, 1000 + 86400000u, false},  // exactly a day is not enough
      {5, 1000, 1000 + 90000000u, false},  // played too often
      {10, 1000, 1000 + 90000000u, true},
      {6, 0xFFFFF000u, 0xFFFFF000u + 86400001u, true},  // across the tick wrap
  };
  // Ticks are milliseconds, 86400000 to the day. In the wrap case now becomes 86395905, and the
  // unsigned difference from the first tick is still 86400001.
  for (const Case& c : cases) {
    // Showings left by a case that was not due would add to the next one's count.
    SetUp();
    Show(c.shows, c.first);
    EXPECT_EQ(DailyRebootCheck(c.now), c.due) << c.shows << " " << c.now;
    EXPECT_EQ(gQuitGame, c.due ? 1 : 0);
    EXPECT_EQ(gQuitPending, c.due ? 1 : 0);
    EXPECT_EQ(platform::PowerRebootRequested(), c.due);
  }
}

TEST_F(DailyReboot, RebootResetsTheCountsAndNamesTheLicensePage) {
  static UiPage other = {nullptr, nullptr, nullptr, nullptr, nullptr, "Other"};
  SetStartPage(other);
  Show(7, 50);
  ASSERT_TRUE(DailyRebootCheck(50 + 86400001u));
  EXPECT_EQ(gLicenseShows, 0);
  EXPECT_EQ(gFirstShownTick, 0u);
  EXPECT_STREQ(gStartPage.name, "License Screen");
}

TEST_F(DailyReboot, StartCountsTheShowingsAgain) {
  Show(8, 50);
  DailyRebootStartPressed();
  Show(5, 99);
  // 25 hours have passed, but only the five showings since START count, one short of six.
  EXPECT_FALSE(DailyRebootCheck(50 + 90000000u));
  EXPECT_EQ(gFirstShownTick, 50u);  // the first showing stays noted
}

// A reboot command may end the game before its own shut-down: the backup
// is made before the command runs. The command here copies the backup it
// finds.
TEST_F(DailyReboot, TheBackupIsMadeBeforeTheRebootCommandRuns) {
  TempFolder home;
  const std::string savedHome = platform::HomeFolder();
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::SetHomeFolder(home.path()));
  ASSERT_TRUE(platform::RegistryOpenStore(home.path()));
  ASSERT_EQ(RegSetInt("Credits", 2), kRegResultOk);
  platform::PowerSetRebootCommand({"cp", home.path() + "/Blazecore.reg", home.path() + "/seen.reg"});
  Show(6, 50);
  EXPECT_TRUE(DailyRebootCheck(50 + 86400001u));
  // The copy command must not stay set for later cases.
  platform::PowerSetRebootCommand({});
  std::ifstream in(home.path() + "/seen.reg", std::ios::binary);
  const std::string seen((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(seen, BuildRegistryExport());
  // Two empty strings would also compare equal above; the stored credit shows that the backup has
  // content.
  EXPECT_NE(seen.find("\"Credits\"=dword:00000002"), std::string::npos) << seen;
  platform::SetHomeFolder(savedHome);
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
