#include "platform/power.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(Power, WithoutACommandTheRequestIsOnlyRecorded) {
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
  EXPECT_FALSE(platform::PowerRebootRequested());
  EXPECT_TRUE(platform::PowerRequestReboot());
  EXPECT_TRUE(platform::PowerRebootRequested());
  platform::PowerClearRequest();
}

TEST(Power, ConfiguredCommandRunsWithoutAShell) {
  std::string marker = "/tmp/power_test_" + std::to_string(getpid()) + " $(x);";
  std::remove(marker.c_str());
  // The argument reaches the program as it stands: no shell expands it.
  platform::PowerSetRebootCommand({"touch", marker});
  EXPECT_TRUE(platform::PowerRequestReboot());
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
  std::remove(marker.c_str());
  platform::PowerSetRebootCommand({"false"});
  EXPECT_FALSE(platform::PowerRequestReboot());
  platform::PowerSetRebootCommand({"/no/such/program"});
  EXPECT_FALSE(platform::PowerRequestReboot());
  EXPECT_TRUE(platform::PowerRebootRequested());
  platform::PowerSetRebootCommand({});
  platform::PowerClearRequest();
}

TEST(Power, CommandSettingSplitsAtBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::PowerParseCommandSetting("  /usr/bin/systemctl   reboot "),
            (V{"/usr/bin/systemctl", "reboot"}));
  EXPECT_EQ(platform::PowerParseCommandSetting(""), V{});
}

}  // namespace
