// What the engine relies on beyond the look of a scene: palettes and pixels
// changed at run time, the gamma table, the second texture-coordinate set,
// statistics, bad input, and presenting through an SDL window.
#include <SDL.h>

#include <array>

#include "tests/devices/spindle_fixture.h"

namespace spindle_test {
namespace {

constexpr int kW = 320, kH = 240;

class SpindleDevice : public ::testing::Test {
 protected:
  SpindleDevice() : lib_("Spindle Glide") {}
  void SetUp() override {
    ASSERT_EQ(lib_.bound, N3D_DEVICE_OPERATION_COUNT) << dlerror();
    scene_ = std::make_unique<Scene>(lib_.api, kW, kH);
    ASSERT_TRUE(scene_->ok());
    api().BeginScene();
    api().ClearViewport(scene_->screen().get());
  }
  const N3D_DEVICEAPI& api() { return lib_.api; }
  Scene& scene() { return *scene_; }
  void FullQuad(float u0, float v0, float u1, float v1) {
    N3D_CACHEVERTEX q[4] = {scene().At(0, 0, 2), scene().At(kW, 0, 2), scene().At(kW, kH, 2),
                            scene().At(0, kH, 2)};
    q[0].u = u0, q[0].v = v1, q[1].u = u1, q[1].v = v1;
    q[2].u = u1, q[2].v = v0, q[3].u = u0, q[3].v = v0;
    scene().Quad(q);
  }

  Library lib_;
  std::unique_ptr<Scene> scene_;
};

TEST_F(SpindleDevice, ReloadPaletteRecoloursTexturesOfTheEntry) {
  PaletteTexture tex(4, 4, [](int, int) { return 7; });
  tex.SetColour(7, 255, 0, 0);
  api().CreateTexture(&tex.rec);
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  api().SetCurrentTexture(&tex.rec);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("palette1"), 100, 100, 255, 0, 0);
  // The shield animation changes the palette of a texture already made current.
  tex.SetColour(7, 0, 255, 0);
  api().ReloadPalette(&tex.entry);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("palette2"), 100, 100, 0, 255, 0);
}

TEST_F(SpindleDevice, ReloadTextureTakesNewPixels) {
  TextureRecord tex(8, 8, [](int, int) { return 0xFF0000FFu; });
  api().CreateTexture(&tex.rec);
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  api().SetCurrentTexture(&tex.rec);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("reload1"), 50, 50, 0, 0, 255);
  // A video frame written into the same buffer.
  TextureRecord::Fill32(tex.pixels, 8, 8, [](int, int) { return 0xFFFFFF00u; });
  api().ReloadTexture(&tex.rec);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("reload2"), 50, 50, 255, 255, 0);
}

TEST_F(SpindleDevice, TextureFilledAfterCreationIsDrawnComplete) {
  // The engine registers an empty record and fills it before first use.
  N3D_TEXTURE rec{};
  rec.refCount = 1;
  api().CreateTexture(&rec);
  std::vector<uint8_t> px(16 * 16 * 3);
  for (size_t i = 0; i < px.size(); i += 3) px[i + 2] = 255;  // blue, green, red: red
  rec.width = rec.height = 16;
  rec.pixels = px.data();
  rec.format = 8;
  rec.flags = 0x41;
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  api().SetCurrentTexture(&rec);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("late"), 10, 10, 255, 0, 0);
  api().DeleteTexture(&rec);
}

TEST_F(SpindleDevice, FormatsReadAsTheEngineWritesThem) {
  struct Case {
    uint32_t format;
    std::vector<uint8_t> texel;
    int rgb[3];
  } cases[] = {
      {5, {0x00, 0xF8}, {255, 0, 0}},            // 5-6-5 red
      {4, {0x1F, 0x00}, {0, 0, 255}},            // x-5-5-5 blue
      {7, {0xE0, 0x83}, {0, 255, 0}},            // 1-5-5-5 green, alpha set
      {6, {0x0F, 0xF0}, {0, 0, 255}},            // 4-4-4-4 opaque blue
      {3, {0xE0}, {255, 0, 0}},                  // 3-3-2 red
      {8, {0x00, 0xFF, 0x00}, {0, 255, 0}},      // blue, green, red bytes
      {9, {0xFF, 0x00, 0x00, 0xFF}, {0, 0, 255}},  // blue, green, red, alpha
      {10, {0x80}, {128, 128, 128}},
  };
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  int i = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> px;
    for (int k = 0; k < 4; ++k) px.insert(px.end(), c.texel.begin(), c.texel.end());
    N3D_TEXTURE rec{};
    rec.width = rec.height = 2;
    rec.pixels = px.data();
    rec.format = c.format;
    rec.flags = 0x41;
    api().CreateTexture(&rec);
    api().SetCurrentTexture(&rec);
    FullQuad(0, 0, 1, 1);
    SCOPED_TRACE("format " + std::to_string(c.format));
    ExpectColour(scene().Finish("format" + std::to_string(i++)), 10, 10, c.rgb[0], c.rgb[1], c.rgb[2]);
    api().DeleteTexture(&rec);
  }
}

TEST_F(SpindleDevice, GammaTableShapesTheShownFrame) {
  N3D_MATERIAL m = MakeMaterial(3);
  api().SetCurrentMaterial(&m);
  N3D_CACHEVERTEX q[4] = {scene().At(0, 0, 2), scene().At(kW, 0, 2), scene().At(kW, kH, 2),
                          scene().At(0, kH, 2)};
  for (auto& v : q) v.r = 1.0f, v.g = 0.0f, v.b = 0.0f;
  scene().Quad(q);
  // Inverting ramps, as 1,536 little-endian bytes.
  std::vector<uint8_t> table(N3D_GAMMATABLE_BYTES);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const uint16_t v = (uint16_t)((255 - i) * 257);
      table[(c * 256 + i) * 2] = (uint8_t)v;
      table[(c * 256 + i) * 2 + 1] = (uint8_t)(v >> 8);
    }
  api().SetGammaTable(table.data());
  ExpectColour(scene().Finish("gamma"), 100, 100, 0, 255, 255);
  // Term and Init start the next user from the plain ramps.
  scene_.reset();
  scene_ = std::make_unique<Scene>(lib_.api, kW, kH);
  ASSERT_TRUE(scene_->ok());
  api().BeginScene();
  api().ClearViewport(scene().screen().get());
  api().SetCurrentMaterial(&m);
  scene().Quad(q);
  ExpectColour(scene().Finish("gamma_after_init"), 100, 100, 255, 0, 0);
}

TEST_F(SpindleDevice, SecondCoordinateSetTexturesTheCorners) {
  TextureRecord tex(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF00FF00u; });
  api().CreateTexture(&tex.rec);
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  api().SetCurrentTexture(&tex.rec);
  // The vertices say the left texel (red); the second set says the right one.
  std::vector<N3D_CACHEVERTEX> v = {scene().At(0, 0, 2), scene().At(kW, 0, 2), scene().At(0, kH, 2)};
  for (auto& c : v) c.u = 0.25f;
  const std::vector<N3D_TEXCOORD> second = {{0.75f, 0.5f}, {0.75f, 0.5f}};
  const std::vector<N3D_TRIANGLE> t = {{{0, 1, 2}, {1, 1, 0}}};
  api().RenderTrisetTL_TEXVERT(t.data(), 1, v.data(), 3, second.data(), 2, 0);
  ExpectColour(scene().Finish("texvert1"), 30, 30, 0, 255, 0);
  // Under an effect slot's material the generated vertex coordinates count.
  N3D_MATERIAL slot = MakeMaterial(9, 0xa00);
  api().SetCurrentMaterial(&slot);
  api().RenderTrisetTL_TEXVERT(t.data(), 1, v.data(), 3, second.data(), 2, 0);
  ExpectColour(scene().Finish("texvert2"), 30, 30, 255, 0, 0);
}

TEST_F(SpindleDevice, UsesOnlyTheGivenVertexRange) {
  N3D_MATERIAL m = MakeMaterial(3);
  api().SetCurrentMaterial(&m);
  // Vertices 10..12 of a cache; indices are absolute, the range starts at 10.
  std::vector<N3D_CACHEVERTEX> cache(13);
  cache[10] = scene().At(0, 0, 2);
  cache[11] = scene().At(kW, 0, 2);
  cache[12] = scene().At(0, kH, 2);
  const std::vector<N3D_TRIANGLE> t = {{{10, 11, 12}, {0, 0, 0}}};
  api().RenderTrisetTL(t.data(), 1, cache.data(), 3, 10);
  EXPECT_EQ(scene().stats().polygonsThisFrame, 0u);  // counted when the frame ends
  const Image frame = scene().Finish("range");
  ExpectColour(frame, 20, 20, 255, 255, 255);
  EXPECT_EQ(scene().stats().polygonsThisFrame, 1u);
  EXPECT_GT(scene().stats().pixelsA, 0u);
}

TEST_F(SpindleDevice, DepthSwitchesAndDepthOnlyClear) {
  N3D_MATERIAL m = MakeMaterial(3);
  api().SetCurrentMaterial(&m);
  auto quad = [&](float x0, float x1, float z, float r, float g, float b) {
    N3D_CACHEVERTEX q[4] = {scene().At(x0, 20, z), scene().At(x1, 20, z), scene().At(x1, 220, z),
                            scene().At(x0, 220, z)};
    for (auto& v : q) v.r = r, v.g = g, v.b = b;
    scene().Quad(q);
  };
  scene().DepthOn();
  quad(0, 320, 2, 1, 0, 0);       // near red everywhere
  quad(250, 320, 8, 0, 1, 0);     // farther green: hidden
  // Without depth writes a near shape leaves the depth as it was.
  api().SetRenderOption(0x2, 0);
  quad(100, 200, 1.5f, 0, 0, 1);  // nearer blue, drawn but not written
  api().SetRenderOption(0x2, 1);
  quad(100, 150, 1.8f, 1, 1, 0);  // behind blue, before red: drawn
  // A depth-only clear keeps the colours and lets anything draw again.
  api().ClearViewportDepthBuffer(scene().screen().get());
  quad(200, 240, 50, 1, 1, 1);
  // Overlay shapes are tested at the overlay depth 1/d (render value 7).
  quad(0, 100, 2, 0.5f, 0.5f, 0.5f);
  api().SetRenderValue(7, Bits(0.25f));  // d = 4: behind the grey
  api().RenderRectColor(10, 150, 40, 180, std::array<float, 4>{0, 1, 1, 1}.data());
  api().SetRenderValue(7, Bits(1.0f));   // the near plane: in front of everything
  api().RenderRectColor(50, 150, 80, 180, std::array<float, 4>{0, 1, 1, 1}.data());
  const Image frame = scene().Finish("depthswitch");
  ExpectColour(frame, 285, 100, 255, 0, 0);    // green stayed behind red
  ExpectColour(frame, 175, 100, 0, 0, 255);    // blue over red, kept by the depth clear
  ExpectColour(frame, 125, 100, 255, 255, 0);  // yellow over blue: blue wrote no depth
  ExpectColour(frame, 220, 100, 255, 255, 255);  // far white after the depth clear
  ExpectColour(frame, 25, 165, 128, 128, 128);
  ExpectColour(frame, 65, 165, 0, 255, 255);
  ExpectColour(frame, 260, 230, 0, 0, 0);      // outside every quad: the clear colour
}

TEST_F(SpindleDevice, BadInputDrawsNothingAndNeverCrashes) {
  N3D_MATERIAL m = MakeMaterial(3);
  api().SetCurrentMaterial(&m);
  std::vector<N3D_CACHEVERTEX> v = {scene().At(0, 0, 2), scene().At(kW, 0, 2), scene().At(0, kH, 2)};
  // Indices outside the range, a vertex behind the eye, not-a-number.
  api().RenderTrisetTL(std::vector<N3D_TRIANGLE>{{{0, 1, 3}, {0, 0, 0}}}.data(), 1, v.data(), 3, 0);
  std::vector<N3D_CACHEVERTEX> behind = v;
  behind[2].z = -1.0f;
  api().RenderTrisetTL(std::vector<N3D_TRIANGLE>{{{0, 1, 2}, {0, 0, 0}}}.data(), 1, behind.data(), 3, 0);
  std::vector<N3D_CACHEVERTEX> nan = v;
  nan[1].x = std::nanf("");
  api().RenderTrisetTL(std::vector<N3D_TRIANGLE>{{{0, 1, 2}, {0, 0, 0}}}.data(), 1, nan.data(), 3, 0);
  std::vector<N3D_CACHEVERTEX> huge = v;
  huge[1].x = -1e30f;
  api().RenderTrisetTL(std::vector<N3D_TRIANGLE>{{{0, 1, 2}, {0, 0, 0}}}.data(), 1, huge.data(), 3, 0);
  api().RenderTrisetTL(nullptr, 5, v.data(), 3, 0);
  api().RenderRectColor(std::nanf(""), 0, 1e30f, -1e30f, nullptr);
  // Rectangles wholly past either side of every frame (the glyphs of a font
  // whose height is almost 0): their near edges too lie far beyond the int
  // range of pixels.
  for (float far : {6e31f, -7e31f}) {
    api().RenderRect(far, far, far + 1e31f, far + 1e31f, 0, 0, 256, 256);
    api().RenderRect(far, 0, far + 1e31f, kH, 0, 0, 256, 256);
    api().RenderRectColor(0, far, kW, far + 1e31f, nullptr);
  }
  api().RenderLine(-1e30f, 0, 1e30f, 5, 0);
  api().RenderTriangleColor2D(0, 0, 1e30f, 0, 0, 1e30f, nullptr, nullptr, nullptr, 0, 0, 0);
  // A texture that cannot be drawn (48 is no power of two) draws untextured.
  TextureRecord odd(8, 8, [](int, int) { return 0xFF00FF00u; });
  odd.rec.height = 48;
  api().CreateTexture(&odd.rec);
  N3D_MATERIAL textured = MakeMaterial(9);
  api().SetCurrentMaterial(&textured);
  api().SetCurrentTexture(&odd.rec);
  api().SetRenderValue(99, 0);
  api().SetRenderOption(0x1000, 1);
  const Image frame = scene().Finish("bad");
  for (int y : {5, 120, 230})
    for (int x : {5, 160, 315}) ExpectColour(frame, x, y, 0, 0, 0, 0);
  api().DeleteTexture(&odd.rec);
}

TEST_F(SpindleDevice, StateSurvivesReset) {
  // Reset comes after the engine deleted everything; later drawing needs new
  // current objects and must not touch the old ones.
  TextureRecord tex(4, 4, [](int, int) { return 0xFFFFFFFFu; });
  api().CreateTexture(&tex.rec);
  api().SetCurrentTexture(&tex.rec);
  api().Reset();
  api().SetCurrentViewport(scene().screen().get());
  N3D_MATERIAL m = MakeMaterial(9);
  api().SetCurrentMaterial(&m);
  FullQuad(0, 0, 1, 1);
  ExpectColour(scene().Finish("reset"), 30, 30, 255, 255, 255);
}

TEST(SpindleWindow, PresentsIntoAnSdlWindow) {
  // No display here: SDL's dummy driver stands in for the screen.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("spindle", 0, 0, 800, 600, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    Library lib("Spindle Software");
    ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
    N3D_DISPLAYMODE mode = WindowMode(window);
    ASSERT_TRUE(lib.api.DeviceStartup(&mode));
    ASSERT_TRUE(lib.api.Init(&mode));
    Viewport screen = MakeViewport(0, 0, 640, 480, 0.0f, 0.5f, 1.0f);
    lib.api.SetCurrentViewport(screen.get());
    for (uint32_t vsync : {0u, 1u, 0u}) {
      ASSERT_TRUE(lib.api.BeginScene());
      lib.api.ClearViewport(screen.get());
      lib.api.EndScene(vsync);
    }
    lib.api.OnSize();
    lib.api.OnActivate(0);
    const std::string path = (std::filesystem::temp_directory_path() / "spindle_window.png").string();
    lib.api.DumpFrame(path.c_str());
    Image frame;
    ASSERT_TRUE(ReadPng(path, frame));
    ExpectColour(frame, 320, 240, 0, 128, 255);
    EXPECT_TRUE(lib.api.Term());
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A window twice the frame's size (a full screen) shows the frame filtered:
// a frame of one-pixel black and white columns becomes grey steps between
// them in the window, not doubled black and white columns.
TEST(SpindleWindow, AWindowLargerThanTheFrameShowsItFiltered) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Whatever SDL's own scaling hint says (an earlier window may have set it).
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Window* window = SDL_CreateWindow("spindle", 0, 0, 1280, 960, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  int between = 0, row = 0;
  {
    Library lib("Spindle Software");
    ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
    N3D_DISPLAYMODE mode = WindowMode(window);
    ASSERT_TRUE(lib.api.DeviceStartup(&mode));
    ASSERT_TRUE(lib.api.Init(&mode));
    Viewport screen = MakeViewport(0, 0, 640, 480, 0.0f, 0.0f, 0.0f);
    lib.api.SetCurrentViewport(screen.get());
    ASSERT_TRUE(lib.api.BeginScene());
    lib.api.ClearViewport(screen.get());
    const float white[4] = {1, 1, 1, 1};
    for (int x = 0; x < 640; x += 2) lib.api.RenderRectColor(float(x), 0, float(x + 1), 480, white);
    lib.api.EndScene(0);
    // The software renderer of SDL's dummy driver draws into the window's
    // surface.
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(shown, nullptr) << SDL_GetError();
    ASSERT_EQ(shown->format->BytesPerPixel, 4);
    ASSERT_EQ(SDL_LockSurface(shown), 0);
    const auto* line = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shown->pixels) +
                                                         size_t(shown->h / 2) * shown->pitch);
    for (int x = 200; x < 1000; ++x, ++row) {
      uint8_t r, g, b;
      SDL_GetRGB(line[x], shown->format, &r, &g, &b);
      between += r > 16 && r < 240;
    }
    SDL_UnlockSurface(shown);
    EXPECT_TRUE(lib.api.Term());
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_GT(between, row / 4) << "the window shows the frame's pixels repeated, unfiltered";
}

}  // namespace
}  // namespace spindle_test
