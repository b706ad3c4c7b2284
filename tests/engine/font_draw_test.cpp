// The fonts the build writes into the game folder load with their
// textures, and their text draws through the software device.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/render_stats.h"
#include "engine/texture.h"
#include "tests/engine/device_fixture.h"

namespace {

// The fonts the HUD and the front end load, and their colour-keyed twins.
const char* const kGameFonts[] = {"QZ_Title_Font", "QZ_Main_Font", "QZ_Small_Font",
                                  "QZ_HSSmall_Font", "bignumbers1"};

class GameFontTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::filesystem::copy(std::string(TYROVAST_GAME_DIR) + "/Data", root_ + "/Data",
                          std::filesystem::copy_options::recursive);
    N3D_SetTextScreenScale(1.0f, 1.0f);
  }
  void TearDown() override {
    N3D_ReleaseAll();
    DeviceTest::TearDown();
  }
};

TEST_F(GameFontTest, EveryGameFontLoadsWithItsTexture) {
  for (const char* base : kGameFonts) {
    for (const std::string& name : {std::string(base), std::string(base) + "_CK"}) {
      SCOPED_TRACE(name);
      N3D_FONT font(name.c_str());
      ASSERT_TRUE(font.loaded);
      ASSERT_NE(font.GetTexture(), nullptr);
      EXPECT_EQ(font.GetTexture()->width, 256u);
      EXPECT_EQ(font.GetTexture()->height, 256u);
      EXPECT_TRUE(font.glyphs[0].present);  // the glyph for what the font lacks
      N3D_TEXTSTATE state = {0, 0, 0, 1e9f, {}};
      N3D_SetTextSize(&state.size, 20);
      const float digits = font.TextWidth("0123456789", &state);
      EXPECT_GT(digits, 10 * 20 * 0.3f);
      EXPECT_LT(digits, 10 * 20 * 1.0f);
    }
  }
}

// Pixels of the frame shown, top row first, as red, green, blue.
std::vector<uint8_t> ReadFrame(const std::string& path, uint32_t* width, uint32_t* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return rgb;
}

TEST_F(GameFontTest, TextDrawsThroughTheSoftwareDevice) {
  std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                             libraries_ + "/Spindle Software.so");
  ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));

  // As the front end loads them: with alpha on a device that has alpha
  // textures, else the "_CK" twin keyed on black.
  for (const char* name : {"QZ_Main_Font", "QZ_Main_Font_CK"}) {
    SCOPED_TRACE(name);
    N3D_FONT font(name);
    ASSERT_NE(font.GetTexture(), nullptr);
    const bool keyed = std::strstr(name, "_CK") != nullptr;
    const float black[4] = {0, 0, 0, 0};
    if (keyed) N3D_SetTextureColourKey(font.GetTexture(), black, true);
    N3D_MATERIAL templ = {};
    templ.diffuse[0] = 1.0f;
    templ.diffuse[1] = 0.5f;
    templ.diffuse[2] = 0.0f;
    templ.diffuse[3] = 1.0f;
    templ.shadingMode = 9;
    N3D_MATERIAL* material = nullptr;
    ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, false));

    // "HI" at height 60 with the pen at (100, 200): the H's two stems and
    // the I stand apart, the background stays black.
    N3D_TEXTSTATE state = {100, 200, 0, 640, {}};
    N3D_SetTextSize(&state.size, 60);
    ASSERT_TRUE(N3D_BeginFrame());
    gDeviceApi.SetCurrentMaterial(material);
    font.DrawText("HI", &state, nullptr, nullptr);
    N3D_EndFrame(0);
    const std::string frame = root_ + "/frame.png";
    gDeviceApi.DumpFrame(frame.c_str());
    EXPECT_GT(state.penX, 130.0f);

    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb = ReadFrame(frame, &width, &height);
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    // Screen y runs up from the bottom row; the frame's rows run down.
    auto lit = [&](int x, int y) {
      const uint8_t* p = &rgb[(size_t(height - 1 - y) * width + size_t(x)) * 3];
      return p[0] > 128 && p[1] > 40 && p[2] < 60;
    };
    // Count the lit runs along a row through the capitals above the H's bar.
    const int row = 200 + 35;
    int runs = 0, litPixels = 0;
    bool inside = false;
    for (int x = 90; x < 200; ++x) {
      const bool on = lit(x, row);
      litPixels += on;
      if (on && !inside) ++runs;
      inside = on;
    }
    EXPECT_EQ(runs, 3);  // H, H, I
    EXPECT_GT(litPixels, 12);
    // Nothing above the capitals or left of the pen.
    for (int x = 0; x < 640; x += 3) EXPECT_FALSE(lit(x, 300)) << x;
    for (int y = 190; y < 270; ++y) EXPECT_FALSE(lit(95, y)) << y;
  }
  N3D_ReleaseAll();
}

}  // namespace
