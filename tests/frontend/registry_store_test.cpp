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

// The write sequence tells the start-up whether the backup is newer than
// the registry: each value the game sets raises it in the same write (what
// reaches the disk has its number), a getter's default does not.
TEST_F(ArcadeRegistry, EveryValueSetRaisesTheWriteSequenceInTheSameWrite) {
  platform::RegistryValue v;
  EXPECT_EQ(RegGetInt("Credits", 0), 0);
  EXPECT_EQ(RegGetString("LocalName", "Unknown"), std::string("Unknown"));
  EXPECT_EQ(RegWriteSequence(), 0u);
  EXPECT_TRUE(RegHoldsOnlyItsDefault("Credits"));
  ASSERT_EQ(RegSetInt("Credits", 1), kRegResultOk);
  ASSERT_EQ(RegSetFloat("BL_5_0", 37.0f), kRegResultOk);
  ASSERT_EQ(RegSetString("BLN_5_0", "AB"), kRegResultOk);
  EXPECT_FALSE(RegHoldsOnlyItsDefault("Credits"));
  EXPECT_TRUE(RegHoldsOnlyItsDefault("LocalName"));
  ASSERT_TRUE(OnDisk(kWriteSequenceValue, &v));
  EXPECT_EQ(Dword(v), 3);
  EXPECT_EQ(RegWriteSequence(), 3u);
  // Values of all three types set together: one write, one number.
  ASSERT_EQ(RegSetValues({{"Credits", 2}, {"BL_5_1", 38.0f}, {"BLN_5_1", "CD"}, {"LocalName", "Hall 7"}}),
            kRegResultOk);
  EXPECT_EQ(RegWriteSequence(), 4u);
  EXPECT_FALSE(RegHoldsOnlyItsDefault("LocalName"));
  ASSERT_TRUE(OnDisk("Credits", &v));
  EXPECT_EQ(Dword(v), 2);
  EXPECT_EQ(RegGetFloat("BL_5_1", 0.0f), 38.0f);
  EXPECT_STREQ(RegGetString("BLN_5_1", ""), "CD");
}

TEST_F(ArcadeRegistry, SetIntIsOnDiskAndReadBack) {
  EXPECT_EQ(RegSetInt("Credits", -7), kRegResultOk);
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("Credits", &v));
  EXPECT_EQ(Dword(v), -7);
  EXPECT_EQ(RegGetInt("Credits", 0), -7);
}

// The three getters alike: a value stored with another type, or with a size
// the getter does not take, counts as missing and its default is written
// over it, with the getter's type.
TEST_F(ArcadeRegistry, AValueOfAnotherTypeOrSizeIsReplacedWithTheDefault) {
  const std::string longText(400, 'x');
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  const uint8_t four[4] = {0, 0, 0x80, 0x3f};
  struct Case {
    const char* name;
    uint32_t storedType;
    const void* data;
    size_t size;
    char getter;  // 'i' RegGetInt (default 5), 'f' RegGetFloat (2.5), 's' RegGetString ("dflt")
  } cases[] = {
      {"Difficulty", platform::kRegString, "9", 2, 'i'},
      {"CarAI", platform::kRegBinary, four, 4, 'i'},
      {"Units", platform::kRegDword, six, 6, 'i'},
      {"BL_0_0", platform::kRegDword, four, 4, 'f'},
      {"BL_0_1", platform::kRegBinary, six, 6, 'f'},
      {"BL_0_2", platform::kRegString, "abc", 4, 'f'},
      {"LocalName", platform::kRegDword, four, 4, 's'},
      {"CityName", platform::kRegBinary, "abc", 4, 's'},
      {"CountryName", platform::kRegString, longText.c_str(), longText.size() + 1, 's'},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::RegistrySetValue(kHKCU, kArcadeRegistryKey, c.name, c.storedType, c.data,
                                           c.size));
    platform::RegistryValue v;
    switch (c.getter) {
      case 'i':
        EXPECT_EQ(RegGetInt(c.name, 5), 5) << c.name;
        ASSERT_TRUE(OnDisk(c.name, &v));
        EXPECT_EQ(v.type, platform::kRegDword) << c.name;
        EXPECT_EQ(Dword(v), 5) << c.name;
        break;
      case 'f':
        EXPECT_EQ(RegGetFloat(c.name, 2.5f), 2.5f) << c.name;
        ASSERT_TRUE(OnDisk(c.name, &v));
        EXPECT_EQ(v.type, platform::kRegBinary) << c.name;
        EXPECT_EQ(Dword(v), 0x40200000) << c.name;
        break;
      default:
        EXPECT_STREQ(RegGetString(c.name, "dflt"), "dflt") << c.name;
        ASSERT_TRUE(OnDisk(c.name, &v));
        EXPECT_EQ(v.type, platform::kRegString) << c.name;
        EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("dflt", 5)) << c.name;
        break;
    }
  }
}

TEST_F(ArcadeRegistry, StringsDefaultsAndTheLongestText) {
  EXPECT_STREQ(RegGetString("LocalName", "Unknown Place"), "Unknown Place");
  platform::RegistryValue v;
  ASSERT_TRUE(OnDisk("LocalName", &v));
  EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("Unknown Place", 14));
  EXPECT_STREQ(RegGetString("LocalName", "other"), "Unknown Place");

  // 255 characters fill the buffer and are read as they stand.
  std::string longest(255, 'x');
  ASSERT_TRUE(platform::RegistrySetValue(kHKCU, kArcadeRegistryKey, "CityName",
                                         platform::kRegString, longest.c_str(),
                                         longest.size() + 1));
  EXPECT_EQ(std::string(RegGetString("CityName", "")), longest);
}

}  // namespace
