// Small scenes drawn through the Spindle Software library's operations and
// read back with DumpFrame: each is compared with its golden image in
// tests/golden/ (regenerate with TYROVAST_UPDATE_GOLDEN=1) and probed at a
// few pixels whose colour follows from the contract. Every scene is drawn
// with 1, 2 and 8 threads.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/devices/spindle_fixture.h"
#include "tests/refused_threads.h"

namespace spindle_test {
namespace {

constexpr int kW = 320, kH = 240;

// The device's thread count for the scenes that follow: its own setting,
// read when the device starts.
void UseThreads(int threads) { setenv("SPINDLE_THREADS", std::to_string(threads).c_str(), 1); }

class SpindleScene : public ::testing::TestWithParam<int> {
 protected:
  SpindleScene() : lib_("Spindle Software") {}
  void SetUp() override {
    ASSERT_EQ(lib_.bound, N3D_DEVICE_OPERATION_COUNT) << dlerror();
    UseThreads(GetParam());
    scene_ = std::make_unique<Scene>(lib_.api, kW, kH);
    ASSERT_TRUE(scene_->ok());
    api().BeginScene();
  }
  void TearDown() override {
    scene_.reset();
    unsetenv("SPINDLE_THREADS");
  }
  const N3D_DEVICEAPI& api() { return lib_.api; }
  Scene& scene() { return *scene_; }

  void Clear(float r, float g, float b) {
    Viewport& v = scene().screen();
    v.head.clear[0] = Bits(r);
    v.head.clear[1] = Bits(g);
    v.head.clear[2] = Bits(b);
    api().ClearViewport(v.get());
  }
  void Use(N3D_MATERIAL& m, N3D_TEXTURE* t = nullptr) {
    api().SetCurrentMaterial(&m);
    api().SetCurrentTexture(t);
  }
  static N3D_CACHEVERTEX Coloured(N3D_CACHEVERTEX v, float r, float g, float b) {
    v.r = r;
    v.g = g;
    v.b = b;
    return v;
  }
  static N3D_CACHEVERTEX Uv(N3D_CACHEVERTEX v, float u, float t) {
    v.u = u;
    v.v = t;
    return v;
  }
  void FlatQuad(float x0, float y0, float x1, float y1, float z, float r, float g, float b) {
    const N3D_CACHEVERTEX q[4] = {Coloured(scene().At(x0, y0, z), r, g, b),
                                  Coloured(scene().At(x1, y0, z), r, g, b),
                                  Coloured(scene().At(x1, y1, z), r, g, b),
                                  Coloured(scene().At(x0, y1, z), r, g, b)};
    scene().Quad(q);
  }

  Library lib_;
  std::unique_ptr<Scene> scene_;
};

uint32_t Checker(int x, int y, int cell, uint32_t a, uint32_t b) {
  return ((x / cell + y / cell) & 1) ? b : a;
}

TEST_P(SpindleScene, FlatTriangles) {
  Clear(0.1f, 0.1f, 0.3f);
  scene().DepthOn();
  N3D_MATERIAL flat = MakeMaterial(3);
  Use(flat);
  scene().Triangles({Coloured(scene().At(20, 20, 2), 1, 0, 0), Coloured(scene().At(150, 30, 2), 1, 0, 0),
                     Coloured(scene().At(60, 200, 2), 1, 0, 0)},
                    {{{0, 1, 2}, {0, 0, 0}}});
  FlatQuad(170, 40, 300, 200, 3, 0, 1, 0);
  // The material's diffuse colour tints the vertex colours.
  N3D_MATERIAL yellow = MakeMaterial(3);
  yellow.diffuse[2] = 0.0f;
  Use(yellow);
  FlatQuad(200, 100, 260, 140, 2, 1, 1, 1);
  const Image frame = scene().Finish("flat");
  ExpectColour(frame, 70, 80, 255, 0, 0);
  ExpectColour(frame, 180, 60, 0, 255, 0);
  ExpectColour(frame, 230, 120, 255, 255, 0);
  ExpectColour(frame, 5, 235, 25, 25, 76);
  ExpectGolden(scene(), frame, "spindle_flat");
}

TEST_P(SpindleScene, GouraudAndSpecular) {
  Clear(0, 0, 0);
  N3D_MATERIAL gouraud = MakeMaterial(3);
  Use(gouraud);
  scene().Triangles({Coloured(scene().At(10, 10, 2), 1, 0, 0), Coloured(scene().At(150, 10, 2), 0, 1, 0),
                     Coloured(scene().At(80, 230, 2), 0, 0, 1)},
                    {{{0, 1, 2}, {0, 0, 0}}});
  // Mode 4: untextured with specular; the highlight adds the specular colour.
  N3D_MATERIAL shiny = MakeMaterial(4);
  shiny.specular[0] = shiny.specular[1] = shiny.specular[2] = 1.0f;
  shiny.specularPower = 8.0f;
  Use(shiny);
  N3D_CACHEVERTEX a = Coloured(scene().At(170, 10, 2), 0.2f, 0.2f, 0.6f);
  N3D_CACHEVERTEX b = Coloured(scene().At(310, 10, 2), 0.2f, 0.2f, 0.6f);
  N3D_CACHEVERTEX c = Coloured(scene().At(240, 230, 2), 0.2f, 0.2f, 0.6f);
  c.specular = 1.0f;
  scene().Triangles({a, b, c}, {{{0, 1, 2}, {0, 0, 0}}});
  const Image frame = scene().Finish("gouraud");
  ExpectColour(frame, 20, 14, 230, 20, 0, 30);
  ExpectColour(frame, 240, 12, 51, 51, 153, 12);
  ExpectColour(frame, 240, 220, 255, 255, 255, 20);
  ExpectGolden(scene(), frame, "spindle_gouraud");
}

TEST_P(SpindleScene, TexturedWithAndWithoutPerspective) {
  Clear(0, 0, 0);
  TextureRecord checker(32, 32, [](int x, int y) { return Checker(x, y, 8, 0xFFFFFFFF, 0xFF2040C0); });
  api().CreateTexture(&checker.rec);
  N3D_MATERIAL textured = MakeMaterial(9);
  Use(textured, &checker.rec);
  // Facing the eye: one depth, the checker laid out evenly.
  const N3D_CACHEVERTEX flat[4] = {Uv(scene().At(10, 130, 3), 0, 1), Uv(scene().At(138, 130, 3), 1, 1),
                                   Uv(scene().At(138, 230, 3), 1, 0), Uv(scene().At(10, 230, 3), 0, 0)};
  scene().Quad(flat);
  // A floor going away to the right, from depth 1.2 to 20.
  const N3D_CACHEVERTEX floor[4] = {View(0.2f, -1.0f, 1.2f, 0, 4), View(1.5f, -1.0f, 1.2f, 1, 4),
                                    View(1.5f, -1.0f, 20.0f, 1, 0), View(0.2f, -1.0f, 20.0f, 0, 0)};
  scene().Quad(floor);
  const Image frame = scene().Finish("textured");
  // Flat quad: texel rows from v = 0 at the top; the top-left cell is white.
  ExpectColour(frame, 14, 226, 255, 255, 255);
  ExpectColour(frame, 54, 226, 32, 64, 192);
  // Floor: the point at depth 4.14, 1.34 to the right, is texel (28, 108).
  ExpectColour(frame, 211, 81, 255, 255, 255);
  ExpectGolden(scene(), frame, "spindle_textured");
}

TEST_P(SpindleScene, BilinearAndMipLevels) {
  Clear(0, 0, 0);
  api().SetRenderOption(0x20, 1);
  api().SetRenderOption(0x800, 1);
  TextureRecord tex(64, 64, [](int x, int y) { return Checker(x, y, 8, 0xFFFFFFFF, 0xFF000000); });
  // Each smaller level is one flat colour, so the chosen level can be seen.
  tex.AddFlatMips([](int level) {
    const uint32_t colours[] = {0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                0xFF00FFFF, 0xFFFF00FF, 0xFF804000};
    return colours[std::min(level, 7)];
  });
  api().CreateTexture(&tex.rec);
  N3D_MATERIAL textured = MakeMaterial(9);
  Use(textured, &tex.rec);
  const N3D_CACHEVERTEX floor[4] = {View(-2, -1, 1.2f, 0, 16), View(2, -1, 1.2f, 4, 16),
                                    View(2, -1, 60, 4, 0), View(-2, -1, 60, 0, 0)};
  scene().Quad(floor);
  const Image frame = scene().Finish("mip");
  // Far away one texel covers many pixels: a small level, not the checker.
  const uint8_t* far = frame.At(160, 110);
  EXPECT_FALSE(far[0] == far[1] && far[1] == far[2]) << "far floor should show a mip level";
  ExpectGolden(scene(), frame, "spindle_mip");
}

TEST_P(SpindleScene, ColourKeyShowsWhatIsBehind) {
  Clear(0.2f, 0.2f, 0.2f);
  N3D_MATERIAL flat = MakeMaterial(3);
  Use(flat);
  FlatQuad(0, 0, 320, 240, 5, 0.3f, 0.3f, 0.9f);
  // A red ring on pure green, the game's key colour.
  TextureRecord ring(32, 32, [](int x, int y) {
    const int dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
    return (d2 < 15 * 15 && d2 > 8 * 8) ? 0xFFFF0000u : 0xFF00FF00u;
  });
  ring.rec.flags |= 0x8;
  ring.rec.colourKey[1] = ring.rec.colourKey[3] = 1.0f;
  api().CreateTexture(&ring.rec);
  api().SetTextureChromaColour(&ring.rec);
  N3D_MATERIAL keyed = MakeMaterial(9, 0x8);
  Use(keyed, &ring.rec);
  const N3D_CACHEVERTEX q[4] = {Uv(scene().At(60, 20, 2), 0, 1), Uv(scene().At(260, 20, 2), 1, 1),
                                Uv(scene().At(260, 220, 2), 1, 0), Uv(scene().At(60, 220, 2), 0, 0)};
  scene().Quad(q);
  const Image frame = scene().Finish("colourkey");
  ExpectColour(frame, 160, 120, 76, 76, 230);  // keyed centre: the quad behind
  ExpectColour(frame, 160, 120 + 72, 255, 0, 0);  // the ring
  ExpectColour(frame, 65, 25, 76, 76, 230);      // keyed corner
  ExpectGolden(scene(), frame, "spindle_colourkey");
}

TEST_P(SpindleScene, LinearAndExponentialFog) {
  Clear(0, 0, 0);
  api().SetRenderOption(0x1000, 1);
  api().SetRenderValue(3, Bits(0.5f));
  api().SetRenderValue(4, Bits(0.6f));
  api().SetRenderValue(5, Bits(0.7f));
  api().SetRenderValue(0, Bits(2.0f));
  api().SetRenderValue(1, Bits(20.0f));
  N3D_MATERIAL white = MakeMaterial(3);
  Use(white);
  // A floor from depth 1 to 40, one half of the screen wide.
  auto floor = [&](float x0, float x1) {
    const N3D_CACHEVERTEX q[4] = {View(x0, -0.7f, 1), View(x1, -0.7f, 1), View(x1 * 40, -0.7f, 40),
                                  View(x0 * 40, -0.7f, 40)};
    scene().Quad(q);
  };
  floor(-1.0f, -0.05f);
  // Density so that 8 % of the colour is left at depth 40.
  api().SetRenderValue(2, Bits(2.5257287f / 40.0f));
  floor(0.05f, 1.0f);
  const Image frame = scene().Finish("fog");
  ExpectColour(frame, 75, 10, 255, 255, 255, 12);  // depth 1.02, nearer than the fog start
  ExpectColour(frame, 75, 116, 128, 153, 178);     // depth 32, beyond the fog end
  // Exponential: 87 % fog at depth 32, little near the eye.
  ExpectColour(frame, 245, 116, 145, 167, 188, 14);
  const uint8_t* nearExp = frame.At(245, 10);
  EXPECT_GT(nearExp[0], 235);
  ExpectGolden(scene(), frame, "spindle_fog");
}

TEST_P(SpindleScene, BlendModes) {
  Clear(0.5f, 0.5f, 0.5f);
  struct Case {
    uint32_t flags;
    float transparency;
    float colour[3];
    int want[3];
  } cases[] = {
      {0x1, 0.5f, {1, 0, 0}, {191, 64, 64}},          // alpha
      {0x81, 0.0f, {0.5f, 0.5f, 0.5f}, {255, 255, 255}},  // additive
      {0x80001, 0.0f, {0.5f, 0.5f, 0.5f}, {192, 192, 192}},  // screen
      {0x40001, 0.0f, {0.5f, 1.0f, 0.25f}, {64, 128, 32}},  // modulating
  };
  std::vector<N3D_MATERIAL> materials;
  for (const Case& c : cases) materials.push_back(MakeMaterial(3, c.flags, c.transparency));
  for (size_t i = 0; i < 4; ++i) {
    Use(materials[i]);
    const float x0 = 10.0f + 77.0f * (float)i;
    FlatQuad(x0, 40, x0 + 70, 200, 2, cases[i].colour[0], cases[i].colour[1], cases[i].colour[2]);
  }
  const Image frame = scene().Finish("blend");
  for (size_t i = 0; i < 4; ++i)
    ExpectColour(frame, 45 + 77 * (int)i, 120, cases[i].want[0], cases[i].want[1], cases[i].want[2]);
  ExpectGolden(scene(), frame, "spindle_blend");
}

TEST_P(SpindleScene, DepthOrderDoesNotDependOnDrawOrder) {
  Clear(0, 0, 0);
  scene().DepthOn();
  N3D_MATERIAL flat = MakeMaterial(3);
  Use(flat);
  // Two slabs crossing each other: red is near on the left, blue on the right.
  auto slab = [&](float y0, float y1, float zl, float zr, float r, float b) {
    const N3D_CACHEVERTEX q[4] = {Coloured(scene().At(20, y0, zl), r, 0, b),
                                  Coloured(scene().At(300, y0, zr), r, 0, b),
                                  Coloured(scene().At(300, y1, zr), r, 0, b),
                                  Coloured(scene().At(20, y1, zl), r, 0, b)};
    scene().Quad(q);
  };
  slab(130, 230, 2, 8, 1, 0);
  slab(130, 230, 8, 2, 0, 1);
  slab(10, 110, 8, 2, 0, 1);
  slab(10, 110, 2, 8, 1, 0);
  const Image frame = scene().Finish("depth");
  for (int y : {60, 180}) {
    ExpectColour(frame, 60, y, 255, 0, 0);
    ExpectColour(frame, 260, y, 0, 0, 255);
  }
  ExpectGolden(scene(), frame, "spindle_depth");
}

// Render option 0x4000 draws behind the scene (the software device's sky,
// drawn after the scene without the depth test): a backdrop fills only the
// pixels nothing was drawn into, however near its own corners lie, and an
// overlay rectangle drawn with it does the same. See-through shapes drawn
// before it without depth writing (as the explosion ball is) count as drawn:
// an alpha-blended and an additive quad, a half-transparent rectangle and a
// band of half-transparent lines keep their colours over the clear black.
TEST_P(SpindleScene, ABackdropBehindTheSceneFillsOnlyWhatTheSceneLeftEmpty) {
  Clear(0, 0, 0);
  scene().DepthOn();
  N3D_MATERIAL flat = MakeMaterial(3);
  Use(flat);
  FlatQuad(0, 0, 160, 240, 5, 1, 0, 0);
  api().SetRenderOption(0x2, 0);
  N3D_MATERIAL seeThrough = MakeMaterial(3, 0x1, 0.5f);
  Use(seeThrough);
  FlatQuad(170, 20, 210, 80, 2, 0, 1, 0);
  N3D_MATERIAL additive = MakeMaterial(3, 0x81);
  Use(additive);
  FlatQuad(220, 20, 260, 80, 2, 0.5f, 0.5f, 0.5f);
  Use(flat);
  api().RenderRectColor(270, 20, 310, 80, std::array<float, 4>{1, 1, 0, 0.5f}.data());
  api().SetLineColour(std::array<float, 4>{1, 1, 1, 0.5f}.data());
  for (int y = 130; y <= 170; ++y) api().RenderLine(170, (float)y, 310, (float)y, 0);
  api().SetRenderOption(0x1, 0);
  api().SetRenderOption(0x2, 0);
  api().SetRenderOption(0x4000, 1);
  TextureRecord sky(8, 8, [](int, int) { return 0xFF0000FFu; });
  api().CreateTexture(&sky.rec);
  N3D_MATERIAL textured = MakeMaterial(9);
  Use(textured, &sky.rec);
  const N3D_CACHEVERTEX q[4] = {Uv(scene().At(0, 0, 1), 0, 0), Uv(scene().At(320, 0, 1), 1, 0),
                                Uv(scene().At(320, 200, 1), 1, 1), Uv(scene().At(0, 200, 1), 0, 1)};
  scene().Quad(q);
  Use(flat);
  api().RenderRectColor(0, 200, 320, 240, std::array<float, 4>{0, 1, 0, 1}.data());
  // A second layer of the backdrop still draws over the first.
  api().RenderRectColor(170, 180, 310, 195, std::array<float, 4>{0, 1, 0, 1}.data());
  const Image frame = scene().Finish("behind");
  ExpectColour(frame, 80, 100, 255, 0, 0);
  ExpectColour(frame, 240, 100, 0, 0, 255);
  ExpectColour(frame, 80, 220, 255, 0, 0);
  ExpectColour(frame, 240, 220, 0, 255, 0);
  ExpectColour(frame, 190, 50, 0, 128, 0);
  ExpectColour(frame, 240, 50, 128, 128, 128);
  ExpectColour(frame, 290, 50, 128, 128, 0);
  ExpectColour(frame, 240, 150, 128, 128, 128);
  ExpectColour(frame, 240, 188, 0, 255, 0);
}

TEST_P(SpindleScene, ClippedToTheViewport) {
  Clear(0.1f, 0.1f, 0.1f);
  Viewport inner = MakeViewport(80, 60, 160, 120, 0.0f, 0.3f, 0.0f);
  api().CreateViewport(inner.get());
  api().SetCurrentViewport(inner.get());
  api().ClearViewport(inner.get());
  N3D_MATERIAL flat = MakeMaterial(3);
  Use(flat);
  // A triangle reaching well past the viewport's left, bottom and right edges.
  auto at = [](float x, float y, float z) { return Place(x, y, z, 80, 60, 160, 120); };
  std::vector<N3D_CACHEVERTEX> v = {Coloured(at(0, 0, 2), 1, 1, 0), Coloured(at(320, 30, 2), 1, 1, 0),
                                    Coloured(at(160, 170, 2), 1, 1, 0)};
  scene().Triangles(v, {{{0, 1, 2}, {0, 0, 0}}});
  // Overlay shapes are limited to the viewport too.
  api().RenderRectColor(200, 150, 300, 230, std::array<float, 4>{1, 0, 1, 1}.data());
  api().DeleteViewport(inner.get());
  const Image frame = scene().Finish("clip");
  ExpectColour(frame, 80, 70, 255, 255, 0);    // first column inside
  ExpectColour(frame, 79, 70, 25, 25, 25);     // last column outside
  ExpectColour(frame, 239, 70, 255, 255, 0);
  ExpectColour(frame, 240, 70, 25, 25, 25);
  ExpectColour(frame, 160, 60, 255, 255, 0);   // bottom row inside
  ExpectColour(frame, 160, 59, 25, 25, 25);
  ExpectColour(frame, 235, 175, 255, 0, 255);  // rectangle inside
  ExpectColour(frame, 250, 175, 25, 25, 25);   // rectangle cut off
  ExpectGolden(scene(), frame, "spindle_clip");
}

TEST_P(SpindleScene, OverlayRectsTrianglesAndLines) {
  Clear(0.05f, 0.05f, 0.1f);
  // A picture whose top half is red and bottom half blue, drawn the way the
  // front end draws pictures: v = 256 at the bottom corner (y0 < y1).
  TextureRecord picture(64, 32, [](int x, int y) { return y < 16 ? 0xFFFF0000u : 0xFF0000FFu; });
  api().CreateTexture(&picture.rec);
  N3D_MATERIAL image = MakeMaterial(9);
  Use(image, &picture.rec);
  api().RenderRect(10, 150, 138, 214, 0, 128, 256, 0);
  // The same picture half transparent, and tinted by a yellow material.
  N3D_MATERIAL faded = MakeMaterial(9, 0x1, 0.5f);
  Use(faded, &picture.rec);
  api().RenderRect(150, 150, 214, 182, 0, 128, 256, 0);
  N3D_MATERIAL tint = MakeMaterial(9);
  tint.diffuse[2] = 0.0f;
  Use(tint, &picture.rec);
  api().RenderRect(230, 150, 294, 182, 0, 128, 256, 0);
  // Coloured shapes: a filled rectangle, a gradient triangle, lines.
  N3D_MATERIAL shape = MakeMaterial(3);
  Use(shape);
  api().RenderRectColor(10, 10, 60, 60, std::array<float, 4>{0, 1, 0, 1}.data());
  api().RenderRectColor(40, 40, 100, 100, std::array<float, 4>{1, 1, 1, 0.5f}.data());
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  api().RenderTriangleColor2D(120, 10, 220, 10, 170, 110, red, green, blue, 0, 0, 0);
  const float white[4] = {1, 1, 1, 1};
  api().SetLineColour(white);
  for (int i = 0; i < 8; ++i) {
    const float a = (float)i * 3.14159265f / 8.0f;
    const uint32_t word = 0x1234u + (uint32_t)i;
    EXPECT_EQ(api().RenderLine(270 - 40 * std::cos(a), 60 - 40 * std::sin(a), 270 + 40 * std::cos(a),
                               60 + 40 * std::sin(a), word),
              word);
  }
  const Image frame = scene().Finish("overlay");
  ExpectColour(frame, 70, 205, 255, 0, 0);   // picture top
  ExpectColour(frame, 70, 160, 0, 0, 255);   // picture bottom
  ExpectColour(frame, 180, 176, 133, 6, 12);  // half over the dark background
  ExpectColour(frame, 260, 176, 255, 0, 0);  // red x yellow
  ExpectColour(frame, 260, 155, 0, 0, 0);    // blue x yellow
  ExpectColour(frame, 20, 20, 0, 255, 0);
  ExpectColour(frame, 50, 50, 128, 255, 128);
  ExpectColour(frame, 270, 60, 255, 255, 255);  // where the lines cross
  ExpectGolden(scene(), frame, "spindle_overlay");
}

// A picture drawn one to one, opaque and untinted (a backdrop), shows every
// texel as it is, whether filtered or not; tinted, it is the texel scaled.
TEST_P(SpindleScene, PictureDrawnOneToOneShowsEveryTexel) {
  Clear(0, 0, 0);
  auto texel = [](int x, int y) { return 0xFF000000u | (uint32_t)((x * 37 + y * 11) & 0xFF) << 16 |
                                         (uint32_t)((x * 5 + y * 71) & 0xFF) << 8 |
                                         (uint32_t)((x * y + 3 * x) & 0xFF); };
  TextureRecord picture(128, 64, texel);
  api().CreateTexture(&picture.rec);
  N3D_MATERIAL plain = MakeMaterial(9);
  Use(plain, &picture.rec);
  // 256 across the longer side: the 128 x 64 texels at (10, 20) .. (138, 84),
  // the texture's top row at the top.
  for (int bilinear = 0; bilinear < 2; ++bilinear) {
    api().SetRenderOption(0x20, (uint32_t)bilinear);
    api().RenderRect(10.0f + 150 * bilinear, 20, 138.0f + 150 * bilinear, 84, 0, 128, 256, 0);
  }
  N3D_MATERIAL tinted = MakeMaterial(9);
  tinted.diffuse[0] = 0.5f;
  Use(tinted, &picture.rec);
  api().RenderRect(10, 100, 138, 164, 0, 128, 256, 0);
  const Image frame = scene().Finish("picture");
  size_t wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint32_t t = texel(x, y);
      const int r = (int)(t >> 16) & 0xF8, g = (int)(t >> 8) & 0xFC, b = (int)t & 0xF8;
      const int tr = ((int)((t >> 16) & 0xFF) * 129 >> 8) & 0xF8;  // red x (128 + 1) / 256
      for (int copy = 0; copy < 2; ++copy) {
        const uint8_t* p = frame.At(10 + 150 * copy + x, 83 - y);
        wrong += (p[0] & 0xF8) != r || (p[1] & 0xFC) != g || (p[2] & 0xF8) != b;
      }
      const uint8_t* p = frame.At(10 + x, 163 - y);
      wrong += (p[0] & 0xF8) != tr || (p[1] & 0xFC) != g || (p[2] & 0xF8) != b;
    }
  EXPECT_EQ(wrong, 0u);
}

// A dithered picture drawn one to one gives every pixel the same colour
// whether its neighbours are drawn with it or hidden behind nearer pixels.
TEST_P(SpindleScene, DitheredPictureIsTheSameWhateverItsNeighbours) {
  auto texel = [](int x, int y) { return 0xFF000000u | (uint32_t)((x * 37 + y * 11) & 0xFF) << 16 |
                                         (uint32_t)((x * 5 + y * 71) & 0xFF) << 8 |
                                         (uint32_t)((x * y + 3 * x) & 0xFF); };
  TextureRecord picture(64, 64, texel);
  api().CreateTexture(&picture.rec);
  N3D_MATERIAL plain = MakeMaterial(9), shape = MakeMaterial(3);
  api().SetRenderOption(0x2000, 1);
  api().SetRenderOption(0x1, 1);
  api().SetRenderOption(0x2, 1);
  auto draw = [&](bool holes) {
    Clear(0, 0, 0);
    if (holes) {
      // Single nearer pixels scattered over the picture's place.
      api().SetRenderValue(7, Bits(2.0f));
      Use(shape);
      for (int i = 0; i < 300; ++i) {
        const float x = (float)(8 + (i * 37) % 70), y = (float)(18 + (i * 53) % 70);
        api().RenderRectColor(x, y, x + 1, y + 1, std::array<float, 4>{1, 0, 1, 1}.data());
      }
    }
    api().SetRenderValue(7, Bits(1.0f));
    Use(plain, &picture.rec);
    // Starting left of the frame: the first columns clamp to the texture.
    api().RenderRect(-3, 20, 61, 84, 0, 256, 256, 0);
    api().RenderRect(71, 20, 135, 84, 0, 256, 256, 0);
    return scene().Finish(holes ? "dither_holes" : "dither_plain");
  };
  const Image plainFrame = draw(false);
  api().BeginScene();
  const Image holed = draw(true);
  size_t compared = 0, differ = 0;
  for (int y = 20; y < 84; ++y)
    for (int x = 0; x < 135; ++x) {
      const uint8_t* h = holed.At(x, y);
      if (h[0] == 255 && h[1] == 0 && h[2] == 255) continue;  // a hole
      ++compared;
      differ += std::memcmp(h, plainFrame.At(x, y), 3) != 0;
    }
  EXPECT_GT(compared, 7000u);
  EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, SpindleScene, ::testing::Values(1, 2, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Threads";
                         });

// A busy frame of every kind of call (triangles of each blend mode, with and
// without depth writes, textured, filtered and fogged, a smaller viewport's
// clear, overlay rectangles, triangles and lines, a texture changed between
// two of its draws), drawn with 1 and with 8 threads, and with 8 asked for
// where the system refuses the workers: the frames and the pixel counts are
// the same to the byte.
TEST(SpindleThreads, AFrameIsTheSameBytesForAnyThreadCount) {
  Library lib("Spindle Software");
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT) << dlerror();
  const N3D_DEVICEAPI& api = lib.api;
  struct Drawn {
    Image image;
    uint32_t pixels = 0, hidden = 0, polygons = 0;
  };
  auto draw = [&](int threads) {
    UseThreads(threads);
    Drawn out;
    Scene scene(api, 640, 480);
    EXPECT_TRUE(scene.ok());
    TextureRecord tex(64, 64, [](int x, int y) { return Checker(x, y, 8, 0xFFE0D0C0, 0xFF304080); });
    tex.AddFlatMips([](int level) { return 0xFF000000u | (uint32_t)(level * 0x1F2F3F); });
    TextureRecord keyed(32, 32, [](int x, int y) { return ((x ^ y) & 4) ? 0x00000000u : 0xFFFFFF00u; });
    api.CreateTexture(&tex.rec);
    api.CreateTexture(&keyed.rec);
    N3D_MATERIAL opaque = MakeMaterial(9), alpha = MakeMaterial(9, 0x1, 0.5f);
    N3D_MATERIAL add = MakeMaterial(9, 0x80), modulate = MakeMaterial(9, 0x40000);
    N3D_MATERIAL keyedAlpha = MakeMaterial(5, 0x10), flat = MakeMaterial(4);
    flat.specular[0] = flat.specular[1] = flat.specular[2] = 1.0f;
    N3D_MATERIAL* materials[] = {&opaque, &alpha, &add, &modulate, &keyedAlpha, &flat};
    api.BeginScene();
    for (uint32_t bit : {0x1u, 0x2u, 0x20u, 0x800u, 0x1000u, 0x2000u}) api.SetRenderOption(bit, 1);
    api.SetRenderValue(0, Bits(2.0f));
    api.SetRenderValue(1, Bits(40.0f));
    api.SetRenderValue(3, Bits(0.5f));
    api.ClearViewport(scene.screen().get());
    uint32_t seed = 99;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return (float)(seed >> 8) / 16777216.0f;
    };
    for (int batch = 0; batch < 60; ++batch) {
      api.SetCurrentMaterial(materials[batch % 6]);
      api.SetCurrentTexture(batch % 5 == 4 ? &keyed.rec : &tex.rec);
      api.SetRenderOption(0x2, batch % 7 != 3);
      std::vector<N3D_CACHEVERTEX> v;
      std::vector<N3D_TRIANGLE> t;
      for (int k = 0; k < 12; ++k) {
        const float x = next() * 800 - 80, y = next() * 600 - 60, z = 1.0f + next() * 50;
        for (int c = 0; c < 3; ++c) {
          N3D_CACHEVERTEX p = scene.At(x + next() * 200 - 100, y + next() * 200 - 100, z + next() * 4);
          p.r = next();
          p.g = next();
          p.b = next();
          p.specular = next();
          p.u = next() * 4;
          p.v = next() * 4;
          v.push_back(p);
        }
        t.push_back({{(uint16_t)(k * 3), (uint16_t)(k * 3 + 1), (uint16_t)(k * 3 + 2)}, {0, 0, 0}});
      }
      scene.Triangles(v, t);
      if (batch == 30) {
        // New texels for the rest of the frame; what was drawn keeps the old.
        for (size_t i = 0; i < tex.pixels.size(); i += 4) tex.pixels[i] ^= 0xFF;
        api.ReloadTexture(&tex.rec);
        Viewport inner = MakeViewport(100, 100, 300, 200, 0.2f, 0.0f, 0.0f);
        api.CreateViewport(inner.get());
        api.SetCurrentViewport(inner.get());
        api.ClearViewport(inner.get());
        api.SetCurrentViewport(scene.screen().get());
        api.DeleteViewport(inner.get());
      }
    }
    api.SetRenderOption(0x1, 0);
    api.SetCurrentMaterial(&alpha);
    api.SetCurrentTexture(&tex.rec);
    for (int i = 0; i < 40; ++i) {
      const float x = next() * 600, y = next() * 440;
      api.RenderRect(x, y, x + 40, y + 30, 0, 128, 256, 0);
    }
    const float white[4] = {1, 1, 1, 0.7f}, red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 0.5f};
    api.SetCurrentMaterial(&flat);
    api.RenderRectColor(300, 20, 620, 60, white);
    api.RenderTriangleColor2D(20, 20, 600, 100, 200, 460, red, blue, white, 0, 0, 0);
    api.SetLineColour(white);
    for (int i = 0; i < 30; ++i) api.RenderLine(next() * 640, next() * 480, next() * 640, next() * 480, 0);
    out.image = scene.Finish("threads" + std::to_string(threads));
    out.pixels = scene.stats().pixelsA;
    out.hidden = scene.stats().pixelsB;
    out.polygons = scene.stats().polygonsThisFrame;
    api.DeleteTexture(&tex.rec);
    api.DeleteTexture(&keyed.rec);
    return out;
  };
  const Drawn one = draw(1);
  const Drawn eight = draw(8);
  // Eight asked for where the system refuses every worker thread: the
  // calling thread draws the frame alone (in a child, which passes its
  // frame back).
  int frame[2];
  ASSERT_EQ(pipe(frame), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(frame[0]);
    if (!RefuseNewThreads()) _exit(3);
    const Drawn refused = draw(8);
    const std::vector<uint8_t>& rgb = refused.image.rgb;
    for (size_t at = 0; at < rgb.size();) {
      const ssize_t n = write(frame[1], rgb.data() + at, rgb.size() - at);
      if (n <= 0) _exit(4);
      at += size_t(n);
    }
    _exit(0);
  }
  close(frame[1]);
  std::vector<uint8_t> refused;
  uint8_t buffer[65536];
  for (ssize_t n; (n = read(frame[0], buffer, sizeof buffer)) > 0;) refused.insert(refused.end(), buffer, buffer + n);
  close(frame[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_TRUE(refused == one.image.rgb) << "the frame drawn without workers differs";
  unsetenv("SPINDLE_THREADS");
  ASSERT_EQ(one.image.rgb.size(), eight.image.rgb.size());
  size_t differ = 0;
  for (size_t i = 0; i < one.image.rgb.size(); ++i) differ += one.image.rgb[i] != eight.image.rgb[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(one.pixels, 640u * 480u);
  EXPECT_EQ(one.pixels, eight.pixels);
  EXPECT_EQ(one.hidden, eight.hidden);
  EXPECT_EQ(one.polygons, eight.polygons);
}

// Without a window a frame is drawn only when it is written out: a run of
// frames (one drawn over the last, a whole clear, a texture changed between
// frames and within one, new texels for a frame drawn over one not written,
// a depth-only clear, a smaller viewport's clear and a frame with nothing
// drawn, each over a frame not written) gives the same bytes at every frame
// written out as the same run drawn into a window frame by frame, with one
// thread or several, and the frames no one saw cost no pixels.
TEST(SpindleThreads, WithoutAWindowOnlyTheFramesWrittenOutAreDrawnAndTheyAreTheSame) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("spindle", 0, 0, 640, 480, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  Library lib("Spindle Software");
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT) << dlerror();
  const N3D_DEVICEAPI& api = lib.api;
  struct Run {
    std::vector<Image> written;
    uint32_t pixels = 0;
  };
  auto run = [&](SDL_Window* into, int threads) {
    UseThreads(threads);
    Run out;
    Scene scene(api, 640, 480, into);
    EXPECT_TRUE(scene.ok());
    TextureRecord tex(64, 64, [](int x, int y) { return Checker(x, y, 8, 0xFFE0D0C0, 0xFF304080); });
    api.CreateTexture(&tex.rec);
    N3D_MATERIAL opaque = MakeMaterial(9), alpha = MakeMaterial(9, 0x1, 0.5f);
    uint32_t seed = 7;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return (float)(seed >> 8) / 16777216.0f;
    };
    auto batch = [&](N3D_MATERIAL& m) {
      api.SetCurrentMaterial(&m);
      api.SetCurrentTexture(&tex.rec);
      std::vector<N3D_CACHEVERTEX> v;
      std::vector<N3D_TRIANGLE> t;
      for (int k = 0; k < 20; ++k) {
        const float x = next() * 640, y = next() * 480, z = 1.0f + next() * 50;
        for (int c = 0; c < 3; ++c) {
          N3D_CACHEVERTEX p = scene.At(x + next() * 300 - 150, y + next() * 300 - 150, z + next() * 4);
          p.r = next();
          p.g = next();
          p.b = next();
          p.u = next() * 4;
          p.v = next() * 4;
          v.push_back(p);
        }
        t.push_back({{(uint16_t)(k * 3), (uint16_t)(k * 3 + 1), (uint16_t)(k * 3 + 2)}, {0, 0, 0}});
      }
      scene.Triangles(v, t);
    };
    auto changeTexels = [&] {
      for (size_t i = 0; i < tex.pixels.size(); i += 4) tex.pixels[i] ^= 0x5A;
      api.ReloadTexture(&tex.rec);
    };
    auto write = [&](const std::string& name) {
      out.written.push_back(scene.Finish(name + std::to_string(threads) + (into ? "w" : "h")));
    };
    for (uint32_t bit : {0x1u, 0x2u}) api.SetRenderOption(bit, 1);
    Viewport inner = MakeViewport(100, 100, 300, 200, 0.2f, 0.0f, 0.0f);
    api.CreateViewport(inner.get());
    // 1: cleared and drawn, not written; 2: drawn over it, written.
    api.BeginScene();
    api.ClearViewport(scene.screen().get());
    batch(opaque);
    api.EndScene(0);
    api.BeginScene();
    batch(alpha);
    write("over");
    // Drawn, not written; new texels, drawn over it, written.
    api.BeginScene();
    batch(opaque);
    api.EndScene(0);
    api.BeginScene();
    changeTexels();
    batch(alpha);
    write("texels");
    // 3: cleared, drawn, new texels, drawn; 4: depth-only clear, drawn.
    changeTexels();
    api.BeginScene();
    api.ClearViewport(scene.screen().get());
    batch(opaque);
    changeTexels();
    batch(alpha);
    api.EndScene(0);
    api.BeginScene();
    api.ClearViewportDepthBuffer(scene.screen().get());
    batch(opaque);
    write("depth");
    // 5: drawn, not written; 6: the smaller viewport cleared, then drawn on
    // the screen, written.
    api.BeginScene();
    batch(opaque);
    api.EndScene(0);
    api.BeginScene();
    api.SetCurrentViewport(inner.get());
    api.ClearViewport(inner.get());
    api.SetCurrentViewport(scene.screen().get());
    batch(alpha);
    write("inner");
    // 7: drawn, not written; 8: nothing drawn, written.
    api.BeginScene();
    batch(opaque);
    api.EndScene(0);
    api.BeginScene();
    write("empty");
    // 9 to 11: each cleared and drawn, only the last written.
    for (int frame = 0; frame < 3; ++frame) {
      api.BeginScene();
      api.ClearViewport(scene.screen().get());
      batch(frame == 1 ? alpha : opaque);
      if (frame < 2) api.EndScene(0);
    }
    write("last");
    out.pixels = scene.stats().pixelsA;
    api.DeleteViewport(inner.get());
    api.DeleteTexture(&tex.rec);
    return out;
  };
  const Run shown = run(window, 1);
  const Run one = run(nullptr, 1);
  const Run four = run(nullptr, 4);
  unsetenv("SPINDLE_THREADS");
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  ASSERT_EQ(shown.written.size(), 6u);
  for (const Run* headless : {&one, &four}) {
    ASSERT_EQ(headless->written.size(), shown.written.size());
    for (size_t k = 0; k < shown.written.size(); ++k) {
      ASSERT_EQ(headless->written[k].rgb.size(), shown.written[k].rgb.size());
      size_t differ = 0;
      for (size_t i = 0; i < shown.written[k].rgb.size(); ++i)
        differ += headless->written[k].rgb[i] != shown.written[k].rgb[i];
      EXPECT_EQ(differ, 0u) << "frame written " << k;
    }
  }
  EXPECT_GT(one.pixels, 0u);
  EXPECT_LT(one.pixels, shown.pixels);
  EXPECT_EQ(one.pixels, four.pixels);
}

// A thread setting that is no count is reported and the device draws with
// its default.
TEST(SpindleThreads, ASettingThatIsNoCountIsReportedAndTheDefaultUsed) {
  Library lib("Spindle Software");
  ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT) << dlerror();
  for (const char* bad : {"many", "0", "65", "4x"}) {
    setenv("SPINDLE_THREADS", bad, 1);
    ::testing::internal::CaptureStderr();
    {
      Scene scene(lib.api, 320, 240);
      EXPECT_TRUE(scene.ok()) << bad;
      lib.api.BeginScene();
      scene.screen().head.clear[1] = Bits(1.0f);
      lib.api.ClearViewport(scene.screen().get());
      ExpectColour(scene.Finish("badthreads"), 10, 10, 0, 255, 0, 0);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Said once per library load at most.
    if (std::string(bad) == "many") {
      EXPECT_NE(said.find("SPINDLE_THREADS=many"), std::string::npos) << said;
    }
  }
  unsetenv("SPINDLE_THREADS");
}

}  // namespace
}  // namespace spindle_test
