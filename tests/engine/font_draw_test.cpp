// The fonts the build writes into the game folder load with their
// textures, and their text, flat and as Text3D, draws through the software
// device.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/render_stats.h"
#include "engine/render_state.h"
#include "engine/text3d.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "tests/engine/device_fixture.h"

namespace {

// The fonts the HUD and the front end load, and their colour-keyed twins.
const char* const kGameFonts[] = {"QZ_Title_Font", "QZ_Main_Font", "QZ_Small_Font",
                                  "QZ_HSSmall_Font", "bignumbers1"};

class GameFontTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::filesystem::create_directories(root_ + "/Data");
    std::filesystem::copy(std::string(TYROVAST_GAME_DIR) + "/Data/Fonts", root_ + "/Data/Fonts",
                          std::filesystem::copy_options::recursive);
    N3D_SetTextScreenScale(1.0f, 1.0f);
  }
  void TearDown() override {
    N3D_ReleaseAll();
    DeviceTest::TearDown();
  }
  void StartSoftwareDevice() {
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
    mode_ = GameMode();
    ASSERT_TRUE(N3D_StartDeviceMode(&mode_));
  }

  // The device keeps the display request while it is open.
  N3D_DISPLAYMODE mode_ = {};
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
  StartSoftwareDevice();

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

// A Text3D seen by a camera draws its characters where the camera puts them.
TEST_F(GameFontTest, Text3DDrawsThroughTheSoftwareDevice) {
  StartSoftwareDevice();

  N3D_VIEWPORTDESC desc;
  desc.width = 640;
  desc.height = 480;
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_CAMERA templ;
  templ.fov = 60.0f;
  templ.nearClip = 1.0f;
  templ.farClip = 1000.0f;
  const float up[3] = {0, 1, 0};
  std::memcpy(templ.up, up, sizeof up);
  N3D_CAMERA* camera = nullptr;
  ASSERT_TRUE(N3D_CreateCamera(&camera, &templ));
  N3D_SetViewportCamera(viewport, camera);
  // Straight down onto the text plane.
  const float eye[3] = {40, 10, 80}, target[3] = {40, 10, 0};
  camera->SetPosition(eye);
  camera->LookAt(target);

  N3D_FONT font("QZ_Main_Font");
  ASSERT_NE(font.GetTexture(), nullptr);
  Text3D* text = nullptr;
  ASSERT_TRUE(N3D_CreateText3D(&text, 30, &font, nullptr));
  text->flags |= kEntityPrelit;  // as the front end draws it: the quads' own colour
  text->SetText("H I");
  ASSERT_EQ(text->component->rangeCount, 1);

  N3D_SetRenderStateBits(kRenderStateDepthTest | kRenderStateDepthWrite, true);
  ASSERT_TRUE(N3D_BeginFrame());
  N3D_UpdateAllEntities();
  Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
  N3D_ClearViewport(viewport);
  text->RenderSubtree(nullptr);
  N3D_EndFrame(0);
  const std::string path = root_ + "/text3d.png";
  gDeviceApi.DumpFrame(path.c_str());

  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb = ReadFrame(path, &width, &height);
  ASSERT_EQ(width, 640u);
  // The red of the pixel a point of the text plane lands on.
  auto seen = [&](float x, float y) {
    const float p[3] = {x, y, 0};
    float sx = 0, sy = 0;
    EXPECT_TRUE(N3D_ProjectPoint(viewport, p, &sx, &sy, nullptr)) << x << " " << y;
    return rgb[(size_t(height - 1 - uint32_t(sy)) * width + uint32_t(sx)) * 3];
  };
  // The I's quad (the third character) holds one stem down its middle; the
  // space between the letters and the plane around them stay dark.
  const N3D_VERTEX* v = text->component->triangleSet->vertices;
  const float iMidX = (v[4].x + v[5].x) / 2, midY = (v[4].y + v[6].y) / 2;
  EXPECT_GT(seen(iMidX, midY), 200);
  const float gapX = (v[1].x + v[4].x) / 2;
  EXPECT_LT(seen(gapX, midY), 40);
  EXPECT_LT(seen(iMidX, v[6].y + 8), 40);
  // The H: two stems and the hollow between them above its bar.
  const float hTop = v[2].y - 3;
  int runs = 0;
  bool inside = false;
  for (float x = v[0].x; x <= v[1].x; x += 0.25f) {
    const bool on = seen(x, hTop) > 128;
    if (on && !inside) ++runs;
    inside = on;
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
