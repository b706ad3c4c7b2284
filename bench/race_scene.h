// The race-like scene the software device benchmarks draw: the engine's
// transformed vertices of a track floor and of ridge-shaped scenery objects,
// laid out by a fixed random stream so every run draws the same frame; a
// device library loaded as the engine loads it, and the window it shows its
// frames in.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/device/n3d_device.h"

namespace bench_scene {

inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A deterministic stream of 0..1 values for the scene's layout.
struct Lcg {
  uint32_t x = 12345;
  float Next() {
    x = x * 1664525u + 1013904223u;
    return (float)(x >> 8) / 16777216.0f;
  }
};

// The transformed vertex of a view-space point (x right, y up, z ahead) with
// a 90-degree field of view on the 4:3 screen.
inline N3D_CACHEVERTEX View(float x, float y, float z, float u, float v, float light) {
  N3D_CACHEVERTEX c{};
  c.x = -x;
  c.y = y * (4.0f / 3.0f);
  c.z = z;
  c.r = light;
  c.g = light;
  c.b = light * 0.95f;
  c.u = u;
  c.v = v;
  return c;
}

// One draw call's triangles, with the texture (an index) and whether they
// are translucent.
struct Batch {
  int texture = 0;
  bool translucent = false;
  std::vector<N3D_CACHEVERTEX> vertices;
  std::vector<N3D_TRIANGLE> triangles;
  void Quad(const N3D_CACHEVERTEX& a, const N3D_CACHEVERTEX& b, const N3D_CACHEVERTEX& c,
            const N3D_CACHEVERTEX& d) {
    const uint16_t base = (uint16_t)vertices.size();
    vertices.insert(vertices.end(), {a, b, c, d});
    triangles.push_back({{base, (uint16_t)(base + 1), (uint16_t)(base + 2)}, {0, 0, 0}});
    triangles.push_back({{base, (uint16_t)(base + 2), (uint16_t)(base + 3)}, {0, 0, 0}});
  }
};

// Rows [rowBegin, rowEnd) of the track floor: 20 x 25 cells from depth 1.2
// to 160, 40 triangles a row.
inline void FloorRows(Batch& floor, Lcg& rng, int rowBegin, int rowEnd) {
  const int cols = 20, rows = 25;
  auto depth = [&](int r) { return 1.2f * std::pow(160.0f / 1.2f, (float)r / rows); };
  for (int r = rowBegin; r < rowEnd; ++r)
    for (int c = 0; c < cols; ++c) {
      const float x0 = -30.0f + 60.0f * (float)c / cols, x1 = -30.0f + 60.0f * (float)(c + 1) / cols;
      const float z0 = depth(r), z1 = depth(r + 1);
      const float l = 0.6f + 0.4f * rng.Next();
      floor.Quad(View(x0, -1.5f, z0, x0 / 4, z0 / 4, l), View(x1, -1.5f, z0, x1 / 4, z0 / 4, l),
                 View(x1, -1.5f, z1, x1 / 4, z1 / 4, l), View(x0, -1.5f, z1, x0 / 4, z1 / 4, l));
    }
}

// A scenery object or car: a ridge of 10 faces of 4 triangles, 40 triangles.
inline Batch Ridge(Lcg& rng) {
  Batch box;
  const float z = 4.0f + 120.0f * rng.Next() * rng.Next();
  const float x = (rng.Next() - 0.5f) * 1.6f * z;
  const float s = 0.6f + 1.5f * rng.Next();
  const float y = -1.5f + s * 0.5f * rng.Next();
  for (int f = 0; f < 10; ++f) {
    // Faces of a ridge-shaped object: slices across its width.
    const float a = (float)f / 10.0f, b = (float)(f + 1) / 10.0f;
    const float xa = x - s + 2 * s * a, xb = x - s + 2 * s * b;
    const float h = s * (0.5f + 0.5f * std::sin(3.14159f * (a + b) * 0.5f));
    const float l = 0.4f + 0.6f * rng.Next();
    const N3D_CACHEVERTEX p0 = View(xa, y, z, a, 1, l), p1 = View(xb, y, z, b, 1, l);
    const N3D_CACHEVERTEX p2 = View(xb, y + h, z + s * 0.3f, b, 0, l);
    const N3D_CACHEVERTEX p3 = View(xa, y + h, z + s * 0.3f, a, 0, l);
    const N3D_CACHEVERTEX p4 = View(xb, y + h, z + s, b, 0.5f, l * 0.8f);
    const N3D_CACHEVERTEX p5 = View(xa, y + h, z + s, a, 0.5f, l * 0.8f);
    box.Quad(p0, p1, p2, p3);
    box.Quad(p3, p2, p4, p5);
  }
  return box;
}

// Opens "Device Libraries/<name>.so" of the build and binds its 50
// operations; null (and the loader's message on stderr) when it cannot.
inline void* LoadDevice(const std::string& name, N3D_DEVICEAPI& api) {
  const std::string path = std::string(TYROVAST_DEVICE_DIR) + "/" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "%s\n", dlerror());
    return nullptr;
  }
#define BENCH_BIND(index, op, result, params) \
  api.op = reinterpret_cast<N3D_PFN_##op>(dlsym(handle, #op));
  N3D_DEVICE_OPERATIONS(BENCH_BIND)
#undef BENCH_BIND
  return handle;
}

// The window a device library is started with, as the game's display
// request hands it one: with a window the library draws every frame at its
// EndScene and shows it, where without one it would keep a frame's calls and
// draw only a frame written out, and a benchmark would time nothing. The
// window comes from SDL's dummy video driver (the frames go to memory)
// unless SDL_VIDEODRIVER names another, such as x11 to watch them. One
// window per library started: a library's end takes its renderer with it.
class PresentWindow {
 public:
  PresentWindow(const char* title, int width, int height) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "no video for the device's window: %s\n", SDL_GetError());
      return;
    }
    video_ = true;
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
    if (!window_) std::fprintf(stderr, "no window for the device: %s\n", SDL_GetError());
  }
  ~PresentWindow() {
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  PresentWindow(const PresentWindow&) = delete;
  PresentWindow& operator=(const PresentWindow&) = delete;
  SDL_Window* get() const { return window_; }

 private:
  bool video_ = false;
  SDL_Window* window_ = nullptr;
};

// Pixels a device library drew since the last call: what its statistics
// block counted, which is then cleared (the block counts 32-bit, a frame at
// a time).
inline uint64_t TakePixelsDrawn(N3D_RENDERSTATS& stats) {
  const uint64_t drawn = stats.pixelsA;
  stats.pixelsA = 0;
  return drawn;
}

}  // namespace bench_scene
