#include "app/display_select.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/device/device_list.h"
#include "kernel/registry_values.h"
#include "platform/durable_file.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "shell_fixture.h"
#include "tests/temp_folder.h"

namespace {

// A game folder whose "Device Libraries" holds what a test puts there, and a
// registry of its own.
class DisplaySelect : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedGameFolder_ = platform::GameFolder();
    root_ = folder_.path();
    std::filesystem::create_directories(root_ + "/game/Device Libraries");
    ASSERT_TRUE(platform::SetGameFolder(root_ + "/game"));
    ASSERT_TRUE(platform::RegistryOpenStore(root_ + "/home"));
    gDeviceList.Reset();
    gDeviceInfo = N3D_DeviceInfo{};
  }
  void TearDown() override {
    gDeviceList.Reset();
    platform::SetGameFolder(savedGameFolder_);
    ShellTest::TearDown();
  }
  void AddSoftwareLibrary() {
    std::string path = root_ + "/game/Device Libraries/soft.so";
    std::filesystem::copy_file(RECORDING_DEVICE_PATH, path);
    std::ofstream(path + ".cfg") << "kind 2\nmode 640x480x16\nmode 800x600x16\nversion Soft\n";
  }
  bool StoredRecord(N3D_DeviceInfo* info) {
    uint8_t bytes[kDeviceInfoBytes] = {};
    size_t length = 0;
    return RegReadBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, 2,
                         &length) &&
           N3D_DeviceInfoFromBytes(bytes, length, info);
  }
  TempFolder folder_;
  std::string root_;
  std::string savedGameFolder_;
};

TEST_F(DisplaySelect, FirstStartChoosesAndStoresThenLaterStartsReadTheStoredChoice) {
  AddSoftwareLibrary();
  ASSERT_TRUE(SelectDisplayDevice());
  EXPECT_STREQ(gDeviceInfo.libraryName, "soft.so");
  EXPECT_EQ(gDeviceInfo.width, 640u);
  EXPECT_EQ(gDeviceInfo.height, 480u);
  EXPECT_EQ(gDeviceInfo.depth, 16u);
  N3D_DeviceInfo stored;
  ASSERT_TRUE(StoredRecord(&stored));
  EXPECT_STREQ(stored.libraryName, "soft.so");
  EXPECT_EQ(platform::DialogShownCount(), 0);

  // The next start takes the stored record without listing the libraries.
  std::filesystem::remove_all(root_ + "/game/Device Libraries");
  gDeviceInfo = N3D_DeviceInfo{};
  ASSERT_TRUE(SelectDisplayDevice());
  EXPECT_STREQ(gDeviceInfo.libraryName, "soft.so");
  EXPECT_EQ(gDeviceInfo.width, 640u);
}

TEST_F(DisplaySelect, NoDeviceToChooseIsReportedNotSilent) {
  EXPECT_FALSE(SelectDisplayDevice());
  // The device layer's error through the engine's hook, then the reason.
  EXPECT_EQ(platform::DialogShownCount(), 2);
  EXPECT_EQ(platform::DialogLastShown().title, "Blazecore");
  EXPECT_NE(platform::DialogLastShown().text.find("cannot start"), std::string::npos);
}

// A choice the disk refuses for now (here the home folder is gone) is kept:
// the game starts with it, and it is stored once the home can be written.
// One the registry itself refuses (its hive could not be read) is reported.
TEST_F(DisplaySelect, AChoiceTheDiskRefusesIsKeptAndOneTheRegistryRefusesIsReported) {
  AddSoftwareLibrary();
  std::filesystem::remove_all(root_ + "/home");
  EXPECT_TRUE(SelectDisplayDevice());
  EXPECT_EQ(platform::DialogShownCount(), 0);
  std::filesystem::create_directories(root_ + "/home");
  EXPECT_EQ(platform::WriteKeptFiles(), 0u);
  platform::RegistryStore reread;
  ASSERT_TRUE(reread.Open(root_ + "/home"));
  EXPECT_TRUE(reread.GetValue(platform::kRegistryLocalMachine, kDeviceInfoRegistryKey, kDeviceInfoRegistryValue,
                              nullptr));
  std::filesystem::create_directories(root_ + "/unreadable/HKEY_LOCAL_MACHINE.reg");
  ASSERT_TRUE(platform::RegistryOpenStore(root_ + "/unreadable"));
  gDeviceInfo = N3D_DeviceInfo{};
  EXPECT_FALSE(SelectDisplayDevice());
  EXPECT_EQ(platform::DialogShownCount(), 1);
  EXPECT_NE(platform::DialogLastShown().text.find("could not be stored"), std::string::npos);
}

TEST_F(DisplaySelect, DamagedStoredRecordLeadsToANewChoice) {
  AddSoftwareLibrary();
  struct Case {
    const char* what;
    size_t size;
    bool terminated;
  } cases[] = {{"a name without its terminator", kDeviceInfoBytes, false},
               {"a record cut short", kDeviceInfoBytes - 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t bytes[kDeviceInfoBytes];
    std::memset(bytes, 'x', sizeof bytes);
    if (c.terminated) std::strcpy(reinterpret_cast<char*>(bytes), "soft.so");
    ASSERT_TRUE(RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, c.size, 2));
    gDeviceInfo = N3D_DeviceInfo{};
    ASSERT_TRUE(SelectDisplayDevice());
    EXPECT_STREQ(gDeviceInfo.libraryName, "soft.so");
    N3D_DeviceInfo stored;
    ASSERT_TRUE(StoredRecord(&stored));  // chosen again and stored whole
    EXPECT_STREQ(stored.libraryName, "soft.so");
  }
}

}  // namespace
