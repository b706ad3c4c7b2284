// An empty service or hook that the game calls is logged once per name, from
// any thread, and the caller is told to take its fall-back.
#include "platform/missing_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "tests/temp_folder.h"

namespace {

// Gives the test a non-null entry of the same type as the empty one.
void Hook() {}

TEST(MissingService, AnEmptyEntryIsLoggedOnceAndAnInstalledOneNever) {
  TempFolder folder;
  const std::string log = folder.path() + "/debug.log";
  // Logged names are remembered for the whole process, so one left by an earlier test would keep
  // its line out of this log.
  platform::ResetMissingServiceLog();
  platform::DebugOutputSetQuiet(true);
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  void (*empty)() = nullptr;
  std::vector<std::thread> threads;
  // Four threads make 400 calls on the empty entry, all racing for the one line allowed to it.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(platform::ServiceInstalled(empty, "race control", "hudMessage"));
        EXPECT_TRUE(platform::ServiceInstalled(&Hook, "race control", "openPause"));
      }
    });
  // Joining first fixes the order of the two log lines compared below.
  for (std::thread& t : threads) t.join();
  platform::LogMissingServiceOnce("the particle world");
  platform::LogMissingServiceOnce("the particle world");
  platform::DebugOutputSetFile("");
  platform::DebugOutputSetQuiet(false);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Comparing the whole text also proves that openPause, which is installed, left no line.
  EXPECT_EQ(text.str(),
            "the race control service hudMessage is not installed; the game goes on without it\n"
            "the particle world is not installed; the game goes on without it\n");
  // The names come back sorted, not in the order they were logged.
  EXPECT_EQ(platform::MissingServicesLogged(),
            (std::vector<std::string>{"the particle world", "the race control service hudMessage"}));
  platform::ResetMissingServiceLog();
  EXPECT_TRUE(platform::MissingServicesLogged().empty());
}

}  // namespace
