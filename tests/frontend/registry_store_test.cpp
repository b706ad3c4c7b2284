#include "frontend/arcade/registry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/debug_output.h"
#include "platform/registry.h"

namespace {

constexpr int kHKCU = platform::kRegistryCurrentUser;

class ArcadeRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tyrovast_arcade_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(folder_));
  }
  void TearDown() override {
    platform::DebugOutputSetQuiet(false);
    std::filesystem::remove_all(folder_);
  }
  // What a fresh start of the game would read from the disk.
  bool OnDisk(const char* name, platform::RegistryValue* out) {
    platform::RegistryStore disk;
    return disk.Open(folder_) && disk.GetValue(kHKCU, kArcadeRegistryKey, name, out);
  }
  static int32_t Dword(const platform::RegistryValue& v) {
    uint32_t x = 0;
    for (int i = 0; i < 4; ++i) x |= static_cast<uint32_t>(v.data[i]) << (8 * i);
    return static_cast<int32_t>(x);
  }
  std::string folder_;
};

TEST_F(ArcadeRegistry, MissingIntGetsItsDefaultWrittenBack) {
  EXPECT_EQ(RegGetInt("CoinsByCredit", 1), 1);
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("CoinsByCredit", &v));
  EXPECT_EQ(v.type, platform::kRegDword);
  EXPECT_EQ(Dword(v), 1);
  // A stored value wins over a later default.
  EXPECT_EQ(RegGetInt("CoinsByCredit", 4), 1);
}

TEST_F(ArcadeRegistry, SetIntIsOnDiskAndReadBack) {
  EXPECT_EQ(RegSetInt("Credits", -7), kRegResultOk);
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("Credits", &v));
  EXPECT_EQ(Dword(v), -7);
  EXPECT_EQ(RegGetInt("Credits", 0), -7);
}

TEST_F(ArcadeRegistry, ValueOfAnotherTypeGivesTheDefaultAndIsKept) {
  ASSERT_TRUE(platform::RegistrySetValue(kHKCU, kArcadeRegistryKey, "Difficulty",
                                         platform::kRegString, "9", 2));
  EXPECT_EQ(RegGetInt("Difficulty", 5), 5);
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("Difficulty", &v));
  EXPECT_EQ(v.type, platform::kRegString);
}

TEST_F(ArcadeRegistry, StringsDefaultsAndLongTexts) {
  EXPECT_STREQ(RegGetString("LocalName", "Unknown Place"), "Unknown Place");
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("LocalName", &v));
  EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("Unknown Place", 14));
  EXPECT_STREQ(RegGetString("LocalName", "other"), "Unknown Place");

  std::string longText(400, 'x');
  ASSERT_TRUE(platform::RegistrySetValue(kHKCU, kArcadeRegistryKey, "CityName",
                                         platform::kRegString, longText.c_str(),
                                         longText.size() + 1));
  EXPECT_EQ(std::string(RegGetString("CityName", "")), std::string(255, 'x'));
}

}  // namespace
