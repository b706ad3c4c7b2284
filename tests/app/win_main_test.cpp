#include "app/win_main.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_line.h"
#include "engine/device/device_info.h"
#include "kernel/registry_values.h"
#include "platform/registry.h"
#include "platform/home.h"
#include "platform/instance.h"
#include "shell_fixture.h"
#include "sound/audio_front.h"
#include "tests/temp_folder.h"

namespace {

class WinMainTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    home_ = folder_.path();
    ASSERT_TRUE(platform::SetHomeFolder(home_));
    ASSERT_TRUE(platform::RegistryOpenStore(home_));
    savedGameFolder_ = platform::GameFolder();
  }
  void TearDown() override {
    platform::SetGameFolder(savedGameFolder_);
    ShellTest::TearDown();
  }
  // A device chosen at an earlier start, so that no selection runs; its
  // library is in the game folder, as a stored choice must be to be taken.
  void StoreDeviceChoice() {
    const std::string libraries = home_ + "/game/Device Libraries";
    std::filesystem::create_directories(libraries);
    std::filesystem::copy_file(RECORDING_DEVICE_PATH, libraries + "/soft.so");
    std::ofstream(libraries + "/soft.so.cfg") << "kind 2\nmode 640x480x16\nversion Soft\n";
    ASSERT_TRUE(platform::SetGameFolder(home_ + "/game"));
    N3D_DeviceInfo info{};
    std::snprintf(info.libraryName, sizeof info.libraryName, "soft.so");
    uint8_t bytes[kDeviceInfoBytes];
    N3D_DeviceInfoToBytes(info, bytes);
    ASSERT_TRUE(RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes,
                               sizeof bytes, 2));
  }
  TempFolder folder_;
  std::string home_;
  std::string savedGameFolder_;
};

TEST_F(WinMainTest, SecondInstanceExitsAtOnceWithoutAMessage) {
  platform::InstanceLock running;
  ASSERT_TRUE(running.Acquire("tyrovast_semaphore"));
  EXPECT_EQ(WinMain({"/game/tyrovast"}, nullptr, "", 1), 1);  // a failure, said on stderr
  EXPECT_EQ(gMainWindow, nullptr);
  EXPECT_EQ(platform::DialogShownCount(), 0);
}

// What the fake game saw of the window when it started.
platform::WindowState gSeenState;
bool gSawPicture = true;
int gGameStarts = 0;

void FakeQuitGame() {
  gQuitGame = 1;
  gQuitPending = 1;
}

// Starts, is closed by the user, and quits.
int FakeGameMain() {
  ++gGameStarts;
  gSeenState = platform::WindowGetState(gMainWindow);
  gSawPicture = !GetStartupPicture().pixels.empty();
  platform::WindowPost(gMainWindow, platform::MessageKind::kClose, 0, 0);
  while (!gQuitGame && PumpMessages()) {
  }
  return 0;
}

TEST_F(WinMainTest, StartsTheGameFromTheStartMessageAndEndsAfterTheQuit) {
  StoreDeviceChoice();
  SetWindowGameHooks({FakeGameMain, FakeQuitGame});
  gReducedSound = 0;
  gGameStarts = 0;
  EXPECT_EQ(WinMain({"/game/tyrovast"}, nullptr, "/NO_MAXIMIZE /W", 1), 0);
  EXPECT_EQ(gGameStarts, 1);
  EXPECT_EQ(gMainWindow, nullptr);
  EXPECT_EQ(gAppRunning, 0);
  // The window was centred at 640x480 and on top; the picture was gone.
  EXPECT_EQ(gSeenState.mode, platform::ShowMode::kNormal);
  EXPECT_TRUE(gSeenState.centred);
  EXPECT_EQ(gSeenState.clientWidth, 640);
  EXPECT_EQ(gSeenState.clientHeight, 480);
  EXPECT_TRUE(gSeenState.topmost);
  EXPECT_EQ(gSeenState.title, "Blazecore");
  EXPECT_FALSE(gSawPicture);
  // The second pass ran during window creation.
  EXPECT_EQ(gReducedSound, 1);
  gReducedSound = 0;
  // The instance lock is free again for the next start.
  platform::InstanceLock next;
  EXPECT_TRUE(next.Acquire("tyrovast_semaphore"));
}

}  // namespace
