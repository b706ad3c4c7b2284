// Shared helpers of the Spindle device library tests: loading a library as
// the engine does (dlopen and the 50 names), building the records the engine
// hands over, placing transformed vertices on screen, and reading frames back
// through DumpFrame.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/n3d_device.h"

namespace spindle_test {

struct Library {
  void* handle = nullptr;
  N3D_DEVICEAPI api{};
  int bound = 0;

  explicit Library(const std::string& name) {
    const std::string path = std::string(TYROVAST_DEVICE_DIR) + "/" + name + ".so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
#define SPINDLE_BIND(index, op, result, params)                          \
  api.op = reinterpret_cast<N3D_PFN_##op>(dlsym(handle, #op));          \
  if (api.op) ++bound;
    N3D_DEVICE_OPERATIONS(SPINDLE_BIND)
#undef SPINDLE_BIND
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The game's 640 x 480 x 16 display mode, with the window the device shows
// its frames in (an SDL_Window*, or null for none).
inline N3D_DISPLAYMODE WindowMode(void* window) {
  N3D_DISPLAYMODE mode{};
  mode.width = 640;
  mode.height = 480;
  mode.depth = 16;
  mode.window = window;
  return mode;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Pixel in the engine's coordinates: x from the left, y up from the bottom.
  const uint8_t* At(int x, int y) const { return &rgb[((size_t)(height - 1 - y) * width + x) * 3]; }
};

inline bool ReadPng(const std::string& path, Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = (int)image.width;
  out.height = (int)image.height;
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// A viewport record as the engine lays out its head.
struct Viewport {
  N3D_VIEWPORTHEAD head{};
  N3D_VIEWPORT* get() { return reinterpret_cast<N3D_VIEWPORT*>(&head); }
};

inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline Viewport MakeViewport(int x, int y, int w, int h, float r, float g, float b) {
  Viewport v;
  v.head.x = (uint16_t)x;
  v.head.y = (uint16_t)y;
  v.head.width = (uint16_t)w;
  v.head.height = (uint16_t)h;
  v.head.clear[0] = Bits(r);
  v.head.clear[1] = Bits(g);
  v.head.clear[2] = Bits(b);
  return v;
}

inline N3D_MATERIAL MakeMaterial(uint32_t mode, uint32_t flags = 0, float transparency = 0.0f) {
  N3D_MATERIAL m{};
  for (int c = 0; c < 4; ++c) m.diffuse[c] = 1.0f;
  m.shadingMode = mode;
  m.flags = flags;
  m.transparency = transparency;
  m.specularLog2 = -1;
  return m;
}

// A texture record with its own pixel buffer (format 9: blue, green, red,
// alpha bytes) filled by a function of (x, y) giving 0xAARRGGBB.
struct TextureRecord {
  N3D_TEXTURE rec{};
  std::vector<uint8_t> pixels;
  std::vector<std::vector<uint8_t>> mips;
  std::vector<void*> mipPointers;
  std::vector<uint8_t> palette;
  N3D_PALETTEENTRY entry{};

  template <typename F>
  static void Fill32(std::vector<uint8_t>& px, int w, int h, F colour) {
    px.resize((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        uint8_t* p = &px[((size_t)y * w + x) * 4];
        p[0] = (uint8_t)c;
        p[1] = (uint8_t)(c >> 8);
        p[2] = (uint8_t)(c >> 16);
        p[3] = (uint8_t)(c >> 24);
      }
  }

  template <typename F>
  TextureRecord(int w, int h, F colour) {
    Fill32(pixels, w, h, colour);
    rec.width = (uint32_t)w;
    rec.height = (uint32_t)h;
    rec.pixels = pixels.data();
    rec.format = 9;
    rec.flags = 0x41 | 0x400;
    rec.refCount = 1;
  }

  // Adds mip levels 1.. down to 1 x 1, each a flat colour of the function.
  template <typename F>
  void AddFlatMips(F colourOfLevel) {
    int w = (int)rec.width, h = (int)rec.height, level = 1;
    mips.clear();
    while ((w > 1 || h > 1) && level <= N3D_TEXTURE_MIPLEVELS) {
      w = std::max(w / 2, 1);
      h = std::max(h / 2, 1);
      mips.emplace_back();
      const uint32_t c = colourOfLevel(level);
      Fill32(mips.back(), w, h, [&](int, int) { return c; });
      ++level;
    }
    mipPointers.assign(N3D_TEXTURE_MIPLEVELS, nullptr);
    for (size_t i = 0; i < mips.size(); ++i) mipPointers[i] = mips[i].data();
    rec.mipLevels = mipPointers.data();
    rec.flags |= 0x10;
  }
};

// A palettised texture (format 2) whose pixel at (x, y) is index(x, y).
struct PaletteTexture {
  N3D_TEXTURE rec{};
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette = std::vector<uint8_t>(1024, 0);
  N3D_PALETTEENTRY entry{};

  template <typename F>
  PaletteTexture(int w, int h, F index) {
    pixels.resize((size_t)w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[(size_t)y * w + x] = (uint8_t)index(x, y);
    entry.palette = palette.data();
    rec.width = (uint32_t)w;
    rec.height = (uint32_t)h;
    rec.pixels = pixels.data();
    rec.palette = palette.data();
    rec.paletteEntry = &entry;
    rec.format = 2;
    rec.flags = 0x45;
    rec.refCount = 1;
  }
  void SetColour(int i, uint8_t r, uint8_t g, uint8_t b) {
    palette[i * 4 + 0] = r;
    palette[i * 4 + 1] = g;
    palette[i * 4 + 2] = b;
  }
};

// The transformed vertex that lands on screen point (sx, sy) (engine
// coordinates, y up) of viewport (vx, vy, vw, vh) at depth z.
inline N3D_CACHEVERTEX Place(float sx, float sy, float z, float vx, float vy, float vw, float vh) {
  N3D_CACHEVERTEX c{};
  c.x = (1.0f - 2.0f * (sx - vx) / vw) * z;
  c.y = (2.0f * (sy - vy) / vh - 1.0f) * z;
  c.z = z;
  c.r = c.g = c.b = 1.0f;
  return c;
}

// The transformed vertex of a point in view space (x right, y up, z ahead)
// seen with a 90-degree horizontal field of view on a 4:3 screen.
inline N3D_CACHEVERTEX View(float x, float y, float z, float u = 0.0f, float v = 0.0f) {
  N3D_CACHEVERTEX c{};
  c.x = -x;
  c.y = y * (4.0f / 3.0f);
  c.z = z;
  c.r = c.g = c.b = 1.0f;
  c.u = u;
  c.v = v;
  return c;
}

// A device opened headless in a mode, with a full-screen viewport.
class Scene {
 public:
  // Without a window (the device's headless output) unless one is given.
  Scene(const N3D_DEVICEAPI& api, int width, int height, void* window = nullptr)
      : api_(api), width_(width), height_(height) {
    mode_.window = window;
    mode_.width = (uint16_t)width;
    mode_.height = (uint16_t)height;
    mode_.depth = 16;
    mode_.settingA = 2;
    mode_.settingB = 60;
    mode_.options = 6;
    mode_.stats = &stats_;
    ok_ = api_.DeviceStartup(&mode_) && api_.Init(&mode_);
    screen_ = MakeViewport(0, 0, width, height, 0.0f, 0.0f, 0.0f);
    api_.CreateViewport(screen_.get());
    api_.SetCurrentViewport(screen_.get());
  }
  ~Scene() {
    api_.DeleteViewport(screen_.get());
    api_.Reset();
    api_.Term();
  }
  bool ok() const { return ok_; }
  const N3D_DEVICEAPI& api() const { return api_; }
  N3D_RENDERSTATS& stats() { return stats_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Viewport& screen() { return screen_; }

  // Depth test and write on, as the game's display request switches them.
  void DepthOn() {
    api_.SetRenderOption(0x1, 1);
    api_.SetRenderOption(0x2, 1);
  }

  // Draws triangles over vertices placed on the current full screen.
  void Triangles(std::vector<N3D_CACHEVERTEX> v, const std::vector<N3D_TRIANGLE>& t) {
    api_.RenderTrisetTL(t.data(), (uint32_t)t.size(), v.data(), (uint32_t)v.size(), 0);
  }

  // A quad of four placed corners (counter-clockwise from the bottom left).
  void Quad(const N3D_CACHEVERTEX (&c)[4]) {
    const std::vector<N3D_TRIANGLE> t = {{{0, 1, 2}, {0, 0, 0}}, {{0, 2, 3}, {0, 0, 0}}};
    Triangles({c[0], c[1], c[2], c[3]}, t);
  }

  N3D_CACHEVERTEX At(float sx, float sy, float z) const {
    return Place(sx, sy, z, 0.0f, 0.0f, (float)width_, (float)height_);
  }

  // Ends the frame and reads it back through DumpFrame.
  Image Finish(const std::string& name) {
    api_.EndScene(0);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("spindle_" + name + "_" + std::to_string(getpid()) + ".png"))
            .string();
    api_.DumpFrame(path.c_str());
    Image image;
    EXPECT_TRUE(ReadPng(path, image)) << path;
    last_path_ = path;
    return image;
  }
  const std::string& last_path() const { return last_path_; }

 private:
  const N3D_DEVICEAPI& api_;
  int width_, height_;
  N3D_DISPLAYMODE mode_{};
  N3D_RENDERSTATS stats_{};
  Viewport screen_;
  bool ok_ = false;
  std::string last_path_;
};

// Compares a frame with tests/golden/<name>.png. With TYROVAST_UPDATE_GOLDEN
// set in the environment the frame becomes the new golden image instead.
// Pixels may differ by a small amount; only a few may differ by more.
inline void ExpectGolden(const Scene& scene, const Image& frame, const std::string& name) {
  const std::filesystem::path golden =
      std::filesystem::path(TYROVAST_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
  if (std::getenv("TYROVAST_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(scene.last_path(), golden,
                               std::filesystem::copy_options::overwrite_existing);
    return;
  }
  Image want;
  ASSERT_TRUE(ReadPng(golden.string(), want))
      << golden << " missing: run the test with TYROVAST_UPDATE_GOLDEN=1 to make it";
  ASSERT_EQ(want.width, frame.width);
  ASSERT_EQ(want.height, frame.height);
  size_t far = 0;
  for (size_t i = 0; i < want.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)want.rgb[i + c] - (int)frame.rgb[i + c]));
    if (d > 12) ++far;
  }
  const size_t pixels = want.rgb.size() / 3;
  EXPECT_LE(far, pixels / 500) << name << ": " << far << " of " << pixels
                               << " pixels differ from the golden image";
}

inline void ExpectColour(const Image& image, int x, int y, int r, int g, int b, int tolerance = 10) {
  const uint8_t* p = image.At(x, y);
  EXPECT_NEAR(p[0], r, tolerance) << "red at " << x << "," << y;
  EXPECT_NEAR(p[1], g, tolerance) << "green at " << x << "," << y;
  EXPECT_NEAR(p[2], b, tolerance) << "blue at " << x << "," << y;
}

}  // namespace spindle_test
