/*
 * Checks typed reads and writes of registry values against a store kept in a temporary folder. The
 * fixture opens the store and fills one key with good and deliberately awkward values, so each
 * test starts from the same data. The tests then read through the RegRead functions and expect
 * either the full value or a false return. Outputs are preloaded with a known marker, which is how
 * a failed read that still wrote something would be caught.
 */
#include "kernel/registry_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/registry.h"
#include "tests/temp_folder.h"

namespace {

const char* kInput = "Software\\Tessel Studio\\Input";
const char* kDevice = "SOFTWARE\\Grayfield Forge\\TyroVast\\Device";
constexpr int kHKLM = 2;

class RegistryValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(folder_));
    Put("Joystick_00_Pad", platform::kRegDword, std::vector<uint8_t>{42, 0, 0, 0});
    Put("Name", platform::kRegString, Text("Pad One"));
    Put("ShortDword", platform::kRegDword, std::vector<uint8_t>{1, 2});
    Put("LongText", platform::kRegString, Text(std::string(260, 'x')));
    Put("FullText", platform::kRegString, Text(std::string(259, 'y')));
    Put("Blob", platform::kRegBinary, std::vector<uint8_t>{1, 2, 3});
  }
  void TearDown() override { platform::DebugOutputSetQuiet(false); }
  // The terminating zero is part of the stored data, so "Pad One" takes 8 bytes, not 7.
  static std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
  }
  // ASSERT_TRUE returns only from this helper; SetUp goes on to the next Put, though the test is
  // still marked as failed.
  static void Put(const char* name, uint32_t type, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(platform::RegistrySetValue(kHKLM, kInput, name, type, data.data(), data.size()));
  }
  // Must stay declared before folder_, which binds to this object's path; members are initialized
  // in declaration order.
  TempFolder temp_;
  const std::string& folder_ = temp_.path();
};

TEST_F(RegistryValuesTest, ReadersFindExactNamesOfTheirOwnType) {
  uint32_t dword = 7;
  // The key path is given in another case on purpose: key paths match regardless of case, while
  // value names must match exactly.
  EXPECT_TRUE(RegReadDword("software\\tessel studio\\INPUT", "Joystick_00_Pad", &dword, kHKLM));
  EXPECT_EQ(dword, 42u);
  char text[64] = "untouched";
  EXPECT_TRUE(RegReadString(kInput, "Name", text, kHKLM));
  EXPECT_STREQ(text, "Pad One");

  // Every failure leaves the output as it was.
  struct Miss {
    const char* key;
    const char* name;
    int root;
  } misses[] = {
      {kInput, "joystick_00_pad", kHKLM},  // names differ in case
      {kInput, "Name", kHKLM},             // a text, not a DWORD
      {kInput, "ShortDword", kHKLM},       // not 4 bytes
      {kInput, "Missing", kHKLM},
      {"Software\\Nowhere", "Joystick_00_Pad", kHKLM},
      {kInput, "Joystick_00_Pad", 1},  // another root
      {kInput, "Joystick_00_Pad", -1},
      {kInput, "Joystick_00_Pad", 4},
      {nullptr, "Joystick_00_Pad", kHKLM},
      {kInput, nullptr, kHKLM},
  };
  for (const Miss& m : misses) {
    dword = 7;
    EXPECT_FALSE(RegReadDword(m.key, m.name, &dword, m.root)) << (m.name ? m.name : "null");
    EXPECT_EQ(dword, 7u);
  }
  // In order: a DWORD, a name in the wrong case, a text of 261 bytes with its zero against a
  // 64-byte buffer, and a binary value.
  for (const char* name : {"Joystick_00_Pad", "name", "LongText", "Blob"}) {
    std::strcpy(text, "untouched");
    EXPECT_FALSE(RegReadString(kInput, name, text, kHKLM)) << name;
    EXPECT_STREQ(text, "untouched");
  }
}

TEST_F(RegistryValuesTest, TextsNeverRunPastTheOutput) {
  char small[16] = "untouched";
  EXPECT_FALSE(RegReadString(kInput, "FullText", small, kHKLM));
  EXPECT_STREQ(small, "untouched");
  char big[300];
  ASSERT_TRUE(RegReadString(kInput, "FullText", big, kHKLM));
  EXPECT_EQ(std::string(big), std::string(259, 'y'));
  char exact[8];
  EXPECT_TRUE(RegReadString(kInput, "Name", exact, kHKLM));  // 7 characters and the zero
  // The same 8-byte buffer, but with the size passed as 7, leaves no room for the zero.
  EXPECT_FALSE(RegReadString(kInput, "Name", exact, 7, kHKLM));
}

TEST_F(RegistryValuesTest, BinaryValuesAndTheirSizes) {
  std::vector<uint8_t> info(308);
  // The cast keeps the low byte, so index 20 gives 260 and stores 4. Neighbouring bytes differ,
  // which exposes shifted data.
  for (size_t i = 0; i < info.size(); ++i) info[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(RegWriteBinary(kDevice, "N3D_DeviceInfo", info.data(), info.size(), kHKLM));

  std::vector<uint8_t> out(400, 0xee);
  // One byte short of the 308 stored: the read is refused whole, not truncated.
  EXPECT_FALSE(RegReadBinary(kDevice, "N3D_DeviceInfo", out.data(), 307, kHKLM));
  EXPECT_EQ(out, std::vector<uint8_t>(400, 0xee));
  ASSERT_TRUE(RegReadBinary(kDevice, "N3D_DeviceInfo", out.data(), 400, kHKLM));
  EXPECT_TRUE(std::equal(info.begin(), info.end(), out.begin()));
  EXPECT_EQ(out[308], 0xee);  // a smaller value fills only its own bytes

  // What was written is on disk: a second store over the same folder sees it.
  platform::RegistryStore second;
  ASSERT_TRUE(second.Open(folder_));
  platform::RegistryValue value;
  ASSERT_TRUE(second.GetValue(kHKLM, kDevice, "N3D_DeviceInfo", &value));
  EXPECT_EQ(value.data, info);

  uint8_t three[3] = {};
  EXPECT_FALSE(RegReadBinary(kInput, "Joystick_00_Pad", three, 3, kHKLM));  // a DWORD
  EXPECT_TRUE(RegReadBinary(kInput, "Blob", three, 3, kHKLM));
  for (int root : {-1, 4}) {
    EXPECT_FALSE(RegWriteBinary(kDevice, "X", three, 3, root));
    EXPECT_FALSE(RegReadBinary(kDevice, "N3D_DeviceInfo", out.data(), 400, root));
  }
}

}  // namespace
