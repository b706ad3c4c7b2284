// Both Spindle libraries load, bind and start through the engine's own
// binding, from the game folder's "Device Libraries", as the game starts its
// display device.
#include <gtest/gtest.h>

#include <string>

#include "engine/device/device_api.h"
#include "platform/cpu.h"
#include "platform/debug_output.h"
#include "platform/home.h"

namespace {

// A processor whose one-second clock measurement takes no time.
class QuickCpu : public platform::CpuSource {
 public:
  bool Cpuid(uint32_t, platform::CpuidRegisters*) override { return false; }
  bool Emms() override { return true; }
  uint64_t ReadTimeStamp() override { return tsc; }
  int64_t TimedWait(uint32_t ms) override {
    tsc += 400000ull * ms;
    return int64_t(ms) * 1000;
  }
  uint64_t tsc = 1000;
};

class SpindleBinding : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
    platform::CpuInstall(&cpu_);
    N3D_ForgetDevice();
  }
  void TearDown() override {
    N3D_ForgetDevice();
    platform::CpuInstall(nullptr);
    platform::SetGameFolder(saved_);
    platform::DebugOutputSetQuiet(false);
  }
  std::string saved_;
  QuickCpu cpu_;
};

TEST_P(SpindleBinding, OpensStartsAndClosesInTheGamesMode) {
  const std::string name = GetParam();
  // Without a chosen name the engine loads its default, "Spindle Glide".
  if (name != "Spindle Glide") {
    ASSERT_TRUE(N3D_SetDeviceLibraryName(name.c_str()));
  }
  // The game's display request: 640 x 480 x 16, settings 2 and 60, option word 6.
  N3D_DISPLAYMODE mode{};
  mode.width = 640;
  mode.height = 480;
  mode.depth = 16;
  mode.settingA = 2;
  mode.settingB = 60;
  mode.options = N3D_OPTION_DEPTH | N3D_OPTION_4;
  N3D_DEVICECAPS caps;
  ASSERT_TRUE(N3D_OpenDevice(&caps, &mode));
  EXPECT_TRUE(N3D_IsDeviceLoaded());
  EXPECT_TRUE(caps.Has(0, N3D_CAP0_DEPTH, true));  // the depth option stays
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  EXPECT_TRUE(N3D_IsDeviceInitialised());
  EXPECT_NE(mode.stats, nullptr);
  N3D_DEVICEVERSION version{};
  ASSERT_TRUE(gDeviceApi.GetVersionInfo(&version));
  EXPECT_EQ(version.driverKind, name == "Spindle Glide" ? N3D_KIND_VOODOO : N3D_KIND_SOFTWARE);
  EXPECT_EQ(N3D_RecommendTextureType(1), 2u);
  EXPECT_EQ(N3D_RecommendTextureType(8), 8u);
  ASSERT_TRUE(gDeviceApi.BeginScene());
  gDeviceApi.EndScene(1);
  EXPECT_FALSE(N3D_DeviceOnSize());
  EXPECT_TRUE(N3D_CloseDevice());
  EXPECT_FALSE(N3D_IsDeviceLoaded());
}

INSTANTIATE_TEST_SUITE_P(Spindle, SpindleBinding,
                         ::testing::Values("Spindle Glide", "Spindle Software"),
                         [](const auto& info) {
                           return std::string(info.param) == "Spindle Glide" ? "Glide" : "Software";
                         });

}  // namespace
