/*
 * Exercises a registry store that keeps each root in its own text file inside a temporary folder.
 * Tests write through one RegistryStore and read back through a second one opened on the same
 * folder, so what the second finds must have come from the disk. Others plant a hive file by hand
 * first, well formed, damaged or very large, and then check what Open makes of it. Open has to
 * come before any write. The last test goes through the process-wide functions instead of a store
 * of its own.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "tests/small_disk.h"
#include "tests/temp_folder.h"

namespace {

using platform::RegistryStore;
using platform::RegistryValue;

class RegistryTest : public ::testing::Test {
 protected:
  // The quiet switch is global to the process, so TearDown turns it back; gtest runs TearDown even
  // after a failed ASSERT in the test body.
  void SetUp() override { platform::DebugOutputSetQuiet(true); }
  void TearDown() override { platform::DebugOutputSetQuiet(false); }
  void WriteFile(const std::string& name, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // store opened next sees the whole text. Binary mode keeps the \r\n line ends as given.
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
  }
  // Copies the terminating zero too, since registry strings count it in their size: Text("") is
  // one zero byte, which is not the same data as an empty vector.
  static std::vector<uint8_t> Text(const char* s) {
    return std::vector<uint8_t>(s, s + std::strlen(s) + 1);
  }
  TempFolder temp_;
  // Bound to temp_, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string& folder_ = temp_.path();
};

constexpr int kHKCU = platform::kRegistryCurrentUser;
constexpr int kHKLM = platform::kRegistryLocalMachine;
const char* kGameKey = "Software\\QUARIM\\Tyrovast";

TEST_F(RegistryTest, ValuesRoundTripThroughTheDisk) {
  struct Case {
    int root;
    const char* key;
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  // Data is in memory order, low byte first: 2a 00 00 00 is 0x0000002a, and 07 00 00 80 is
  // 0x80000007, which has the top bit set. "Credits" and "credits" must survive as two values, an
  // empty name is the key's default value, and an empty key path puts a value directly at the
  // root.
  const std::vector<Case> cases = {
      {kHKCU, kGameKey, "Credits", platform::kRegDword, Bytes({0x2a, 0, 0, 0})},
      {kHKCU, kGameKey, "credits", platform::kRegDword, Bytes({7, 0, 0, 0x80})},
      {kHKCU, kGameKey, "LocalName", platform::kRegString, Text("Unknown \"Place\" C:\\x")},
      {kHKCU, kGameKey, "Empty", platform::kRegString, Text("")},
      {kHKCU, kGameKey, "BL_0_0", platform::kRegBinary, Bytes({0x00, 0xa0, 0x0c, 0x47})},
      {kHKCU, kGameKey, "NoData", platform::kRegBinary, {}},
      {kHKCU, kGameKey, "", platform::kRegString, Text("default value")},
      // Texts that a quoted line could not carry, and DWORDs of the wrong size.
      {kHKCU, kGameKey, "Lines", platform::kRegString, Text("a\r\nb")},
      {kHKCU, kGameKey, "NoZero", platform::kRegString, Bytes({'a', 'b'})},
      {kHKCU, kGameKey, "ShortDword", platform::kRegDword, Bytes({1, 2})},
      {kHKCU, kGameKey, "Qword", 11, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {kHKLM, "SOFTWARE\\Grayfield Forge\\TyroVast\\Device", "N3D_DeviceInfo",
       platform::kRegBinary, std::vector<uint8_t>(308, 0xfe)},
      {platform::kRegistryClassesRoot, "x", "v", platform::kRegDword, Bytes({1, 0, 0, 0})},
      {platform::kRegistryUsers, "", "at root", platform::kRegDword, Bytes({2, 0, 0, 0})},
  };
  {
    // The inner block destroys this store before the second one opens, so nothing can be passed on
    // in memory.
    RegistryStore store;
    ASSERT_TRUE(store.Open(folder_));
    for (const Case& c : cases)
      ASSERT_TRUE(store.SetValue(c.root, c.key, c.name, c.type, c.data.data(), c.data.size()))
          << c.name;
  }
  RegistryStore second;
  ASSERT_TRUE(second.Open(folder_));
  for (const Case& c : cases) {
    RegistryValue value;
    ASSERT_TRUE(second.GetValue(c.root, c.key, c.name, &value)) << c.name;
    EXPECT_EQ(value.name, c.name);
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(value.data, c.data) << c.name;
  }
  // The file is the registry editor's text.
  std::string text = ReadFile("HKEY_CURRENT_USER.reg");
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"Credits\"=dword:0000002a\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"BL_0_0\"=hex:00,a0,0c,47\r\n"), std::string::npos);
  // Quotes and backslashes inside a string are escaped with a backslash, so C:\x stands in the
  // file as C:\\x.
  EXPECT_NE(text.find("\"LocalName\"=\"Unknown \\\"Place\\\" C:\\\\x\"\r\n"), std::string::npos);
}

TEST_F(RegistryTest, KeysIgnoreCaseValueNamesDoNot) {
  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  uint32_t one = 1, two = 2, three = 3;
  ASSERT_TRUE(store.SetValue(kHKCU, kGameKey, "Coins", platform::kRegDword, &one, 4));
  // The same key in another case: Credits has to land beside Coins, which the enumeration below
  // proves.
  ASSERT_TRUE(store.SetValue(kHKCU, "software\\quarim\\TYROVAST", "Credits", platform::kRegDword,
                             &two, 4));
  // Leading, doubled and trailing backslashes are dropped from a path, so this overwrites the
  // first Coins instead of making a new key.
  ASSERT_TRUE(store.SetValue(kHKCU, "\\Software\\\\QUARIM\\Tyrovast\\", "Coins",
                             platform::kRegDword, &three, 4));
  RegistryValue value;
  EXPECT_FALSE(store.GetValue(kHKCU, kGameKey, "coins", &value));
  // One key; rewriting a value keeps its place in the enumeration order.
  ASSERT_TRUE(store.EnumValue(kHKCU, "SOFTWARE\\QUARIM\\TYROVAST", 0, &value));
  // Coins was written first, then Credits, then Coins again. It still has index 0, with the new
  // data 3, and the failing index 2 shows that the rewrite added no second entry.
  EXPECT_EQ(value.name, "Coins");
  EXPECT_EQ(value.data, Bytes({3, 0, 0, 0}));
  ASSERT_TRUE(store.EnumValue(kHKCU, kGameKey, 1, &value));
  EXPECT_EQ(value.name, "Credits");
  EXPECT_FALSE(store.EnumValue(kHKCU, kGameKey, 2, &value));
  EXPECT_TRUE(store.KeyExists(kHKCU, "software\\QUARIM"));  // parents exist
  EXPECT_FALSE(store.KeyExists(kHKLM, kGameKey));           // roots are apart
}

TEST_F(RegistryTest, CreateKeyTellsNewFromExistingAndPersists) {
  {
    RegistryStore store;
    ASSERT_TRUE(store.Open(folder_));
    bool created = false;
    ASSERT_TRUE(store.CreateKey(kHKCU, kGameKey, &created));
    EXPECT_TRUE(created);
    // created is still true from the call before, so the false expected next proves that CreateKey
    // writes the flag for an existing key as well.
    ASSERT_TRUE(store.CreateKey(kHKCU, "SOFTWARE\\quarim\\tyrovast", &created));
    EXPECT_FALSE(created);
  }
  RegistryStore second;
  ASSERT_TRUE(second.Open(folder_));
  EXPECT_TRUE(second.KeyExists(kHKCU, kGameKey));
  // Starts as the opposite of the expected answer, so an untouched flag would fail the test.
  bool created = true;
  ASSERT_TRUE(second.CreateKey(kHKCU, kGameKey, &created));
  EXPECT_FALSE(created);
  RegistryValue value;
  // A key without values is still stored and found; only its enumeration ends at once, at index 0.
  EXPECT_FALSE(second.EnumValue(kHKCU, kGameKey, 0, &value));
}

// Hives hold the internet password: only their owner may read them, also a
// hive left readable by an older copy of the game.
TEST_F(RegistryTest, HiveFilesAreForTheirOwnerOnly) {
  // Keeps only the group and others bits of the mode, so a result of none means that nobody but
  // the owner has any access.
  auto othersBits = [&](const char* name) {
    return std::filesystem::status(folder_ + "/" + name).permissions() &
           (std::filesystem::perms::group_all | std::filesystem::perms::others_all);
  };
  WriteFile("HKEY_LOCAL_MACHINE.reg", "REGEDIT4\r\n");
  std::filesystem::permissions(folder_ + "/HKEY_LOCAL_MACHINE.reg", std::filesystem::perms::owner_read |
                                   std::filesystem::perms::owner_write | std::filesystem::perms::others_read);
  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  // Writes only under the current user's root. The planted machine hive gets no value here, so its
  // mode has to be narrowed without a write to that root. The size 2 is the letter and its zero.
  ASSERT_TRUE(store.SetValue(kHKCU, kGameKey, "InternetPassword", platform::kRegString, "x", 2));
  EXPECT_EQ(othersBits("HKEY_CURRENT_USER.reg"), std::filesystem::perms::none);
  EXPECT_EQ(othersBits("HKEY_LOCAL_MACHINE.reg"), std::filesystem::perms::none);
}

TEST_F(RegistryTest, RefusedCallsChangeNothing) {
  // Never opened, so it has no folder to write to; both calls must report failure.
  RegistryStore closed;
  uint32_t v = 5;
  EXPECT_FALSE(closed.SetValue(kHKCU, kGameKey, "Credits", platform::kRegDword, &v, 4));
  EXPECT_FALSE(closed.CreateKey(kHKCU, kGameKey));

  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  for (int root : {-1, 4, 100})
    EXPECT_FALSE(store.SetValue(root, kGameKey, "Credits", platform::kRegDword, &v, 4));
  // The hive format is made of lines, so a line break in a value name or key path would split its
  // entry; such names are refused rather than escaped.
  EXPECT_FALSE(store.SetValue(kHKCU, kGameKey, "bad\nname", platform::kRegDword, &v, 4));
  EXPECT_FALSE(store.SetValue(kHKCU, "bad\rkey", "Credits", platform::kRegDword, &v, 4));
  // A refused SetValue must not leave behind the key it would have created on the way.
  EXPECT_FALSE(store.KeyExists(kHKCU, kGameKey));

  // A hive that cannot be read is never overwritten.
  std::filesystem::create_directory(folder_ + "/HKEY_LOCAL_MACHINE.reg");
  // A directory under the hive's name makes reading it fail whatever rights the test runs with.
  // Open still succeeds, only writes to that root are refused, and the other roots go on working.
  RegistryStore blocked;
  ASSERT_TRUE(blocked.Open(folder_));
  EXPECT_FALSE(blocked.SetValue(kHKLM, "x", "y", platform::kRegDword, &v, 4));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_TRUE(blocked.SetValue(kHKCU, "x", "y", platform::kRegDword, &v, 4));
}

TEST_F(RegistryTest, HandWrittenHiveWithEditorForms) {
  WriteFile("HKEY_CURRENT_USER.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "; a comment\r\n"
            "[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\r\n"
            "\"Credits\" = dword:0000002A\r\n"
            "\"Long\"=hex:01,02,\\\r\n"
            "  03,04\r\n"
            "\"Gone\"=-\r\n"
            "@=\"root text\"\r\n"
            "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n"
            "\"Foreign\"=dword:00000001\r\n"
            "[-HKEY_CURRENT_USER\\Deleted]\r\n"
            "\"InDeleted\"=dword:00000001\r\n");
  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  RegistryValue value;
  ASSERT_TRUE(store.GetValue(kHKCU, kGameKey, "Credits", &value));
  EXPECT_EQ(value.data, Bytes({0x2a, 0, 0, 0}));
  ASSERT_TRUE(store.GetValue(kHKCU, kGameKey, "Long", &value));
  // The backslash at the line's end joins it to the next one, whose indent is skipped: 01,02 and
  // 03,04 become one value of four bytes.
  EXPECT_EQ(value.data, Bytes({1, 2, 3, 4}));
  ASSERT_TRUE(store.GetValue(kHKCU, kGameKey, "", &value));
  EXPECT_EQ(value.data, Text("root text"));
  EXPECT_FALSE(store.GetValue(kHKCU, kGameKey, "Gone", &value));
  // A hive file speaks only for its own root, so a section naming another root is skipped with its
  // values and does not turn up under this one.
  EXPECT_FALSE(store.KeyExists(kHKCU, "Elsewhere"));
  // A section with a minus before the root deletes its key, and the value line below it must not
  // bring the key back.
  EXPECT_FALSE(store.KeyExists(kHKCU, "Deleted"));
}

TEST_F(RegistryTest, DamagedHivesLoadWhatTheyCanAndNeverCrash) {
  std::string garbage;
  // Computed rather than random, so a failure repeats: the cast keeps the low byte, which gives
  // 0xef for i = 1 and 0x79 for i = 8.
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));
  const std::string good =
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"Coins\"=dword:00000003\n";
  // Entries built on good put the damage after or before a sound Coins value, which must come
  // through. Keep garbage and the single zero byte first, as the loop below tells them apart by
  // index.
  const std::vector<std::string> hostile = {
      garbage,
      std::string(1, '\0'),
      good + "\"Credits\"=dword:0000",      // truncated mid-line: still a short dword
      good + "\"Credits\"=dword:123456789",  // too many digits
      good + "\"Credits\"=hex:0",            // half a byte
      good + "\"Credits\"=hex:zz,01",
      good + "\"Credits\"=hex(zz):01",
      good + "\"Credits\"=\"unterminated",
      good + "\"Credits",
      good + "\"Credits\"=",
      good + "=dword:1\n@\n\"\n[\n]\n[HKEY_CURRENT_USER\n[HKEY_CURRENT_USERX\\a]\n",
      good + "\"Credits\"=hex:01,\\",  // continuation at the end of the file
      good + std::string(100000, '\\'),
      "\"Coins\"=dword:00000003\n" + good,  // a value before any key
      good + garbage,
  };
  for (size_t i = 0; i < hostile.size(); ++i) {
    WriteFile("HKEY_CURRENT_USER.reg", hostile[i]);
    RegistryStore store;
    ASSERT_TRUE(store.Open(folder_)) << i;
    RegistryValue value;
    // Indexes 0 and 1 hold no sound key, so Coins is expected only from index 2 on.
    if (i >= 2) {
      ASSERT_TRUE(store.GetValue(kHKCU, kGameKey, "Coins", &value)) << i;
      EXPECT_EQ(value.data, Bytes({3, 0, 0, 0})) << i;
    }
    // The store writes a clean hive over the damaged one and reads it back.
    uint32_t v = 9;
    ASSERT_TRUE(store.SetValue(kHKCU, kGameKey, "After", platform::kRegDword, &v, 4)) << i;
    RegistryStore again;
    ASSERT_TRUE(again.Open(folder_));
    EXPECT_TRUE(again.GetValue(kHKCU, kGameKey, "After", &value)) << i;
  }
}

TEST_F(RegistryTest, LargeHostileHivesLoadWithoutQuadraticWork) {
  // Thousands of deep keys, and one key of thirty thousand values: each
  // costs the store work in proportion to its size only.
  std::string text = "REGEDIT4\n";
  std::string deep;
  // Gives every header below 401 levels, so 1000 headers name 401,000 keys once the parents are
  // counted. No time is asserted: work that grows faster than the file would show as a very slow
  // run.
  for (int i = 0; i < 400; ++i) deep += "\\k";
  for (int i = 0; i < 1000; ++i)
    text += "[HKEY_CURRENT_USER\\d" + std::to_string(i) + deep + "]\n";
  text += "[HKEY_CURRENT_USER\\Wide]\n";
  for (int i = 0; i < 30000; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  // Repeats a name already read: the later line wins, so v7 becomes 2, and it adds no entry, so
  // the last valid index stays 29999.
  text += "\"v7\"=dword:00000002\n";
  WriteFile("HKEY_CURRENT_USER.reg", text);
  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  EXPECT_TRUE(store.KeyExists(kHKCU, "D999\\k\\k"));  // a parent of a key read
  // Parents match by whole path parts: \k\k exists, but \kk does not.
  EXPECT_FALSE(store.KeyExists(kHKCU, "d999\\kk"));
  RegistryValue value;
  ASSERT_TRUE(store.GetValue(kHKCU, "wide", "v7", &value));
  EXPECT_EQ(value.data, Bytes({2, 0, 0, 0}));
  EXPECT_TRUE(store.EnumValue(kHKCU, "wide", 29999, &value));
  EXPECT_FALSE(store.EnumValue(kHKCU, "wide", 30000, &value));
}

TEST_F(RegistryTest, WritesFromTwoThreadsAllReachTheDisk) {
  RegistryStore store;
  ASSERT_TRUE(store.Open(folder_));
  // Runs on both threads against one store. Its ASSERT leaves only the lambda, which is allowed
  // because the lambda returns nothing.
  auto writer = [&](const char* prefix) {
    for (uint32_t i = 0; i < 20; ++i) {
      std::string name = prefix + std::to_string(i);
      ASSERT_TRUE(store.SetValue(kHKCU, kGameKey, name, platform::kRegDword, &i, 4));
    }
  };
  std::thread coin(writer, "Coin");
  writer("Window");
  // Both writers must be done before the second store opens; it then has to find all 40 names, so
  // a write that overwrote the other thread's would show as a missing one.
  coin.join();
  RegistryStore second;
  ASSERT_TRUE(second.Open(folder_));
  for (uint32_t i = 0; i < 20; ++i) {
    RegistryValue value;
    EXPECT_TRUE(second.GetValue(kHKCU, kGameKey, "Coin" + std::to_string(i), &value));
    EXPECT_TRUE(second.GetValue(kHKCU, kGameKey, "Window" + std::to_string(i), &value));
  }
}

// A write a full disk refuses is held: every read sees it, and it reaches
// the hive file once the disk has room, in every root (the arcade key and
// the machine's own, where the device and the network settings live).
TEST_F(RegistryTest, AWriteAFullDiskRefusedIsHeldAndReachesTheHiveOnceItHasRoom) {
  SmallDisk disk;
  std::string why;
  if (!disk.Mount(folder_ + "/disk", 256 << 10, &why)) GTEST_SKIP() << "no small filesystem for the test: " << why;
  const std::string hives = folder_ + "/disk";
  RegistryStore store;
  ASSERT_TRUE(store.Open(hives));
  uint32_t one = 1, two = 2;
  ASSERT_TRUE(store.SetValue(kHKCU, kGameKey, "Credits", platform::kRegDword, &one, 4));
  disk.Fill();
  // Succeeds although the disk is full: the store takes the value and holds it, so callers see no
  // failure.
  EXPECT_TRUE(store.SetValue(kHKCU, kGameKey, "Credits", platform::kRegDword, &two, 4));
  EXPECT_TRUE(store.SetValue(kHKLM, "SOFTWARE\\Grayfield Forge\\TyroVast\\Network", "Ratio", platform::kRegDword,
                             &two, 4));
  RegistryValue value;
  ASSERT_TRUE(store.GetValue(kHKCU, kGameKey, "Credits", &value));
  EXPECT_EQ(value.data, Bytes({2, 0, 0, 0}));
  // Opens a fresh store on each call, so it reports what the hive file holds and not what the
  // first store holds in memory. A missing value comes back as an empty vector.
  auto onDisk = [&](int root, const char* key, const char* name) {
    RegistryStore reread;
    RegistryValue found;
    EXPECT_TRUE(reread.Open(hives));
    return reread.GetValue(root, key, name, &found) ? found.data : std::vector<uint8_t>();
  };
  // The refused write must leave the earlier hive whole: the file still says 1 while the store
  // already answers 2.
  EXPECT_EQ(onDisk(kHKCU, kGameKey, "Credits"), Bytes({1, 0, 0, 0}));
  disk.Empty();
  // Has to come after Empty and before the rereads, as the test relies on this call to bring the
  // held writes to the disk.
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  EXPECT_EQ(onDisk(kHKCU, kGameKey, "Credits"), Bytes({2, 0, 0, 0}));
  EXPECT_EQ(onDisk(kHKLM, "SOFTWARE\\Grayfield Forge\\TyroVast\\Network", "Ratio"), Bytes({2, 0, 0, 0}));
}

TEST_F(RegistryTest, ProcessStoreUsesTheFolderGiven) {
  ASSERT_TRUE(platform::RegistryOpenStore(folder_));
  uint32_t v = 4;
  ASSERT_TRUE(platform::RegistrySetValue(kHKLM, "Software\\Tessel Studio\\Input", "Joystick_00_x",
                                         platform::kRegDword, &v, 4));
  RegistryValue value;
  // Asks with the key in lower case, so the process-wide functions follow the same case rule as a
  // store.
  EXPECT_TRUE(platform::RegistryGetValue(kHKLM, "software\\tessel studio\\input", "Joystick_00_x",
                                         &value));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_STREQ(platform::RegistryRootName(kHKLM), "HKEY_LOCAL_MACHINE");
  // Root numbers end at 3; 4 has no name and gives null, and SetValue refuses it above.
  EXPECT_EQ(platform::RegistryRootName(4), nullptr);
}

}  // namespace
