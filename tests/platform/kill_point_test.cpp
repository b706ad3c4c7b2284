// The test runs' stop points: which setting is taken, and that the signal
// comes at the chosen write and no other.
#include "platform/kill_point.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/debug_output.h"

namespace {

// The type a signal handler may write while the test's own code reads it.
volatile sig_atomic_t gSignals = 0;

void CountSignal(int) { gSignals = gSignals + 1; }

TEST(KillPoint, SettingsNameAWriteItsCountAndASignal) {
  std::string problem;
  // Each point reads kind:name:count:signal, and commas join several. This test only sets points
  // and makes no writes, so even KILL is harmless here.
  for (const char* good : {"value:Credits:1:KILL", "rename:Blazecore.reg:3:TERM", "value:BL_5_0:12:INT", "",
                           "set:Credits:2:STOP", "save:qz.db:1:STOP", "refused:qz.db:1:STOP",
                           "value:Coins:2:HUP", "rename:qz.db:1:PIPE",
                           "set:Credits:1:STOP,save:Blazecore.reg:3:STOP,refused:qz.db:1:KILL"})
    EXPECT_TRUE(platform::KillPointSet(good, &problem)) << good;
  // These fail for a zero or malformed count, a signal outside the accepted ones, an empty name, a
  // missing field, an unknown kind, or an empty item in the list. In the last one a single bad
  // point spoils a list that starts well.
  for (const char* bad : {"value:Credits:0:KILL", "value:Credits:1:USR1", "value::1:KILL", "value:Credits:1",
                          "write:Credits:1:KILL", "value:Credits:x:KILL", "value:Credits:1x:KILL", "Credits",
                          "set:Credits:1:STOP,", "set:Credits:1:STOP,,save:qz.db:1:STOP",
                          "set:Credits:1:STOP,rename:qz.db:1:USR1"}) {
    // Cleared so that each refusal has to give its own problem, not one left by the setting
    // before.
    problem.clear();
    EXPECT_FALSE(platform::KillPointSet(bad, &problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
  EXPECT_TRUE(platform::KillPointSet("", &problem));
}

TEST(KillPoint, SignalsAtTheNthWriteOfItsNameOnly) {
  platform::DebugOutputSetQuiet(true);
  struct sigaction count = {}, old = {};
  // SIGTERM would end the process by default; the counting handler lets the test carry on and see
  // each one.
  count.sa_handler = CountSignal;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &count, &old), 0);
  std::string problem;
  gSignals = 0;
  ASSERT_TRUE(platform::KillPointSet("value:Credits:2:TERM", &problem));
  // Neither of these counts: Coins is another name, and the rename is another kind although its
  // file is called Credits. The write after them is the first of two, so nothing is signalled yet.
  platform::KillPointAfterValueWrite("Coins");
  platform::KillPointBeforeRename("/home/Credits");
  platform::KillPointAfterValueWrite("Credits");
  EXPECT_EQ(gSignals, 0);
  // The second matching write signals. The count is read right after the call, so the signal must
  // be handled before it returns. The third write shows that a point fires once, not from then on.
  platform::KillPointAfterValueWrite("Credits");
  EXPECT_EQ(gSignals, 1);
  platform::KillPointAfterValueWrite("Credits");
  EXPECT_EQ(gSignals, 1);
  // A rename is named by the file's own name.
  ASSERT_TRUE(platform::KillPointSet("rename:Blazecore.reg:1:TERM", &problem));
  platform::KillPointAfterValueWrite("Blazecore.reg");
  EXPECT_EQ(gSignals, 1);
  // Only the last part of the path is compared, and the value write of the same name above did not
  // use up the count.
  platform::KillPointBeforeRename("/home/cabinet/Blazecore.reg");
  EXPECT_EQ(gSignals, 2);
  ASSERT_TRUE(platform::KillPointSet("", &problem));
  platform::KillPointBeforeRename("/home/cabinet/Blazecore.reg");
  EXPECT_EQ(gSignals, 2);
  // Several points, each counting its own: before a setting, as a write of a
  // file begins, after the disk refused one.
  ASSERT_TRUE(platform::KillPointSet("set:Credits:1:TERM,save:qz.db:2:TERM,refused:qz.db:1:TERM", &problem));
  // No signal from these three: a finished value write is not the "set" kind, the file write is
  // only the first of the two that "save" needs, and no point names a rename.
  platform::KillPointAfterValueWrite("Credits");
  platform::KillPointBeforeWrite("/game/Data/qz.db");
  platform::KillPointBeforeRename("/game/Data/qz.db");
  EXPECT_EQ(gSignals, 2);
  platform::KillPointBeforeValueWrite("Credits");
  EXPECT_EQ(gSignals, 3);
  platform::KillPointBeforeWrite("/game/Data/qz.db");
  EXPECT_EQ(gSignals, 4);
  platform::KillPointAfterRefusal("/game/Data/qz.db");
  EXPECT_EQ(gSignals, 5);
  // All three points are spent, so repeating their events leaves the count at 5.
  platform::KillPointBeforeValueWrite("Credits");
  platform::KillPointBeforeWrite("/game/Data/qz.db");
  platform::KillPointAfterRefusal("/game/Data/qz.db");
  EXPECT_EQ(gSignals, 5);
  ASSERT_TRUE(platform::KillPointSet("", &problem));
  // The points are cleared before the old handler returns, so no late signal can meet the default
  // action.
  sigaction(SIGTERM, &old, nullptr);
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
