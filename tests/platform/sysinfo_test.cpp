/*
 * Checks how total memory is read from meminfo text, and that installed facts replace the
 * machine's own until they are taken out again.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

namespace {

TEST(SysInfo, MemTotalIsReadFromMeminfoText) {
  // Anything but digits followed by kB under the exact label gives 0, as does a number too large
  // for 64 bits; 2048 kB gives 2097152.
  struct Case {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"MemTotal:       16315648 kB\nMemFree:  1 kB\n", 16315648ull * 1024},
      {"MemFree: 5 kB\nMemTotal: 2048 kB\n", 2048ull * 1024},
      {"MemTotal: kB\n", 0},
      {"MemTotal: 12 MB\n", 0},
      {"XMemTotal: 12 kB\n", 0},
      {"MemTotal: 99999999999999999999 kB\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SysInfoParseMemTotal(c.text), c.bytes) << c.text;
}

TEST(SysInfo, InstalledFactsReplaceTheMachinesAndRealOnesAreFilled) {
  const platform::SystemFacts real = platform::SysInfo();
  EXPECT_GT(real.totalMemoryBytes, 0u);
  EXPECT_LE(real.computerName.size(), 15u);
  EXPECT_FALSE(real.osName.empty());

  platform::SystemFacts fake;
  fake.totalMemoryBytes = 64u << 20;
  fake.computerName = "CABINET";
  platform::SysInfoInstall(&fake);
  EXPECT_EQ(platform::SysInfo().computerName, "CABINET");
  EXPECT_EQ(platform::SysInfo().totalMemoryBytes, 64u << 20);
  // Null brings the machine's own facts back, compared with the copy taken first.
  platform::SysInfoInstall(nullptr);
  EXPECT_EQ(platform::SysInfo().osName, real.osName);
}

}  // namespace
