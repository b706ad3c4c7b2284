// Both Spindle libraries load and bind as the engine binds them, and report
// truthfully what the rasteriser does.
#include <cstring>

#include "tests/devices/spindle_fixture.h"

namespace spindle_test {
namespace {

struct Build {
  const char* name;
  uint32_t kind;
  const char* version;
};
constexpr Build kBuilds[] = {{"Spindle Glide", N3D_KIND_VOODOO, "Spindle Glide 1.0"},
                             {"Spindle Software", N3D_KIND_SOFTWARE, "Spindle Software 1.0"}};

class BuildTest : public ::testing::TestWithParam<Build> {};

TEST_P(BuildTest, ExportsAllFiftyOperations) {
  Library lib(GetParam().name);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
}

TEST_P(BuildTest, VersionBlockNamesTheDriverKind) {
  Library lib(GetParam().name);
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
  N3D_DEVICEVERSION version;
  std::memset(&version, 0xCC, sizeof version);
  ASSERT_TRUE(lib.api.GetVersionInfo(&version));
  EXPECT_EQ(version.driverKind, GetParam().kind);
  EXPECT_STREQ(version.versionText, GetParam().version);
  EXPECT_EQ(version.libraryTail[0], 0);
  const char* text = nullptr;
  lib.api.GetDeviceVersion(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::strstr(text, GetParam().name), nullptr);
  text = nullptr;
  lib.api.GetHardwareVersion(&text);
  EXPECT_NE(text, nullptr);
  EXPECT_FALSE(lib.api.GetVersionInfo(nullptr));
}

TEST_P(BuildTest, CapsReportWhatTheRasteriserDoes) {
  Library lib(GetParam().name);
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
  N3D_DISPLAYMODE mode{};
  ASSERT_TRUE(lib.api.DeviceStartup(&mode));
  N3D_DEVICECAPS caps;
  ASSERT_TRUE(lib.api.QueryCaps(&caps));
  // Depth buffer (the game keeps its depth option), filtered pictures.
  EXPECT_TRUE(caps.Has(0, N3D_CAP0_DEPTH, true));
  EXPECT_TRUE(caps.Has(0, N3D_CAP0_BILINEAR_IMAGES, true));
  // Only the kind-0 build is listed as the cabinet's card class.
  EXPECT_EQ(caps.Has(0, N3D_CAP0_VOODOO, false), GetParam().kind == N3D_KIND_VOODOO);
  // Alpha textures and the three blends the game chooses between.
  EXPECT_GT(caps.values[0], 0u);
  for (uint32_t bit : {N3D_CAP1_80, N3D_CAP1_100, N3D_CAP1_400, N3D_CAP1_800})
    EXPECT_TRUE(caps.Has(1, bit, true)) << bit;
  EXPECT_EQ(caps.disabled[0] | caps.disabled[1] | caps.disabled[2], 0u);
  EXPECT_GE(caps.FindMode(640, 480, 16), 0);
  EXPECT_EQ(caps.FindMode(640, 480, 32), -1);
  EXPECT_FALSE(lib.api.QueryCaps(nullptr));
}

TEST_P(BuildTest, InitTakesListedSixteenBitModesOnly) {
  Library lib(GetParam().name);
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
  N3D_DISPLAYMODE mode{};
  mode.width = 640;
  mode.height = 480;
  mode.depth = 32;
  ASSERT_TRUE(lib.api.DeviceStartup(&mode));
  EXPECT_FALSE(lib.api.Init(&mode));
  EXPECT_FALSE(lib.api.BeginScene());
  mode.depth = 16;
  mode.width = 641;
  EXPECT_FALSE(lib.api.Init(&mode));
  EXPECT_FALSE(lib.api.Init(nullptr));
  // A failed Init leaves the library ready for another mode.
  mode.width = 640;
  ASSERT_TRUE(lib.api.Init(&mode));
  EXPECT_TRUE(lib.api.BeginScene());
  lib.api.EndScene(0);
  EXPECT_TRUE(lib.api.Term());
  EXPECT_FALSE(lib.api.BeginScene());
}

TEST_P(BuildTest, RecommendsFormatsItDraws) {
  Library lib(GetParam().name);
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
  // 4-bit images are expanded to 8-bit indices; the rest stay as they are.
  struct Case {
    uint32_t kind, want;
  } cases[] = {{1, 2}, {2, 2}, {5, 5}, {7, 7}, {8, 8}, {9, 9}, {0, 0}};
  for (const Case& c : cases) {
    uint32_t out = c.kind;
    lib.api.RecommendTextureType(c.kind, &out);
    EXPECT_EQ(out, c.want) << c.kind;
  }
  lib.api.RecommendTextureType(2, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Spindle, BuildTest, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) {
                           return std::string(info.param.kind == 0 ? "Glide" : "Software");
                         });

TEST(SpindleLibraries, BothLoadSideBySide) {
  // The selection loads every library of the folder; each keeps its own state.
  Library glide("Spindle Glide"), software("Spindle Software");
  ASSERT_EQ(glide.bound, N3D_DEVICE_OPERATION_COUNT);
  ASSERT_EQ(software.bound, N3D_DEVICE_OPERATION_COUNT);
  N3D_DEVICEVERSION a{}, b{};
  glide.api.GetVersionInfo(&a);
  software.api.GetVersionInfo(&b);
  EXPECT_EQ(a.driverKind, N3D_KIND_VOODOO);
  EXPECT_EQ(b.driverKind, N3D_KIND_SOFTWARE);
  N3D_DISPLAYMODE mode{};
  mode.width = 320;
  mode.height = 240;
  mode.depth = 16;
  ASSERT_TRUE(glide.api.Init(&mode));
  EXPECT_FALSE(software.api.BeginScene());
  glide.api.Term();
}

}  // namespace
}  // namespace spindle_test
