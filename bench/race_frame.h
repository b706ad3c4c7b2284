// The race frame the software device benchmarks draw: the scene of
// race_scene.h with four 256 x 256 textures, in the race's render state,
// and a HUD of 200 glyph-sized rectangles, through a device library loaded
// as the engine loads it and started with a window.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/race_scene.h"
#include "engine/device/n3d_device.h"

namespace bench_scene {

constexpr int kWidth = 640, kHeight = 480;

struct Texture {
  N3D_TEXTURE rec{};
  std::vector<uint8_t> pixels;
  std::vector<std::vector<uint8_t>> mips;
  std::vector<void*> mipPointers;
};

// A 24-bit texture (blue, green, red bytes) with box-filtered mip levels.
inline std::unique_ptr<Texture> MakeTexture(int size, uint32_t seed) {
  auto t = std::make_unique<Texture>();
  Lcg rng;
  rng.x = seed;
  t->pixels.resize((size_t)size * size * 3);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool cell = ((x / 16) + (y / 16)) & 1;
      uint8_t* p = &t->pixels[((size_t)y * size + x) * 3];
      const float n = rng.Next() * 40.0f;
      p[0] = (uint8_t)(cell ? 60 + n : 150 + n);
      p[1] = (uint8_t)(cell ? 90 + n : 170 + n);
      p[2] = (uint8_t)(cell ? 100 + n : 180 + n);
    }
  const std::vector<uint8_t>* prev = &t->pixels;
  int s = size;
  while (s > 1 && t->mips.size() < N3D_TEXTURE_MIPLEVELS) {
    const int h = s / 2;
    std::vector<uint8_t> level((size_t)h * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < h; ++x)
        for (int c = 0; c < 3; ++c) {
          const auto at = [&](int xx, int yy) { return (int)(*prev)[((size_t)yy * s + xx) * 3 + c]; };
          level[((size_t)y * h + x) * 3 + c] =
              (uint8_t)((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                         at(2 * x + 1, 2 * y + 1)) / 4);
        }
    t->mips.push_back(std::move(level));
    prev = &t->mips.back();
    s = h;
  }
  t->mipPointers.assign(N3D_TEXTURE_MIPLEVELS, nullptr);
  for (size_t i = 0; i < t->mips.size(); ++i) t->mipPointers[i] = t->mips[i].data();
  t->rec.width = t->rec.height = (uint32_t)size;
  t->rec.pixels = t->pixels.data();
  t->rec.format = 8;
  t->rec.flags = 0x41 | 0x10;
  t->rec.mipLevels = t->mipPointers.data();
  t->rec.refCount = 1;
  return t;
}

class RaceFrame {
 public:
  // The library's name in "Device Libraries/"; the window from SDL's video
  // driver that SDL_VIDEODRIVER names (dummy when unset); the device draws
  // with the threads SPINDLE_THREADS gives.
  explicit RaceFrame(const char* library) : window_(library, kWidth, kHeight) {
    handle_ = bench_scene::LoadDevice(library, api_);
    if (!handle_ || !window_.get()) return;
    mode_.width = kWidth;
    mode_.height = kHeight;
    mode_.depth = 16;
    mode_.options = 6;
    mode_.window = window_.get();
    mode_.stats = &stats_;
    ok_ = api_.DeviceStartup(&mode_) && api_.Init(&mode_);
    if (!ok_) return;
    viewport_.x = 0;
    viewport_.y = 0;
    viewport_.width = kWidth;
    viewport_.height = kHeight;
    viewport_.clear[0] = Bits(0.45f);
    viewport_.clear[1] = Bits(0.6f);
    viewport_.clear[2] = Bits(0.85f);
    api_.CreateViewport(Vp());
    api_.SetCurrentViewport(Vp());
    // The race's render state: depth, dither, filtering, mip levels, fog.
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x2000u, 0x20u, 0x800u, 0x1000u}) api_.SetRenderOption(bit, 1);
    api_.SetRenderValue(0, Bits(150.0f / 16.0f));
    api_.SetRenderValue(1, Bits(150.0f));
    api_.SetRenderValue(3, Bits(0.45f));
    api_.SetRenderValue(4, Bits(0.6f));
    api_.SetRenderValue(5, Bits(0.85f));

    for (uint32_t i = 0; i < 4; ++i) {
      textures_.push_back(MakeTexture(256, 77 + i));
      api_.CreateTexture(&textures_.back()->rec);
    }
    font_ = MakeTexture(256, 5);
    font_->rec.flags |= 0x8;  // keyed on the darker cells' colour: mostly opaque glyphs
    api_.CreateTexture(&font_->rec);
    material_.diffuse[0] = material_.diffuse[1] = material_.diffuse[2] = material_.diffuse[3] = 1.0f;
    material_.shadingMode = 9;
    hud_ = material_;
    hud_.flags = 0x10;
    BuildScene();
  }
  ~RaceFrame() {
    if (ok_) {
      api_.DeleteViewport(Vp());
      api_.Reset();
      api_.Term();
    }
    if (handle_) dlclose(handle_);
  }
  bool ok() const { return ok_; }
  SDL_Window* window() const { return window_.get(); }
  int triangles() const {
    int n = 0;
    for (const Batch& b : batches_) n += (int)b.triangles.size();
    return n;
  }

  void Clear() { api_.ClearViewport(Vp()); }

  void Scene3D() {
    api_.SetCurrentMaterial(&material_);
    for (size_t i = 0; i < batches_.size(); ++i) {
      api_.SetCurrentTexture(&textures_[i % textures_.size()]->rec);
      const Batch& b = batches_[i];
      api_.RenderTrisetTL(b.triangles.data(), (uint32_t)b.triangles.size(), b.vertices.data(),
                          (uint32_t)b.vertices.size(), 0);
    }
  }

  // 200 glyph-sized rectangles, as the HUD's texts draw them.
  void Overlay() {
    api_.SetCurrentMaterial(&hud_);
    api_.SetCurrentTexture(&font_->rec);
    for (int i = 0; i < 200; ++i) {
      const float x = 10.0f + (float)(i % 40) * 15.0f, y = 20.0f + (float)(i / 40) * 90.0f;
      const float u = (float)(i % 16) * 16.0f, v = (float)(i / 16 % 16) * 16.0f;
      api_.RenderRect(x, y, x + 12.0f, y + 16.0f, u, v + 16.0f, u + 12.0f, v);
    }
  }

  // The attract pages' full-screen backdrop: six 256 x 256 tiles of a
  // picture, one texel to a pixel, opaque and untinted, in the race's state.
  void Backdrop() {
    api_.SetCurrentMaterial(&material_);
    api_.SetCurrentTexture(&textures_[0]->rec);
    for (int tile = 0; tile < 6; ++tile) {
      const float x = (float)(tile % 3) * 256.0f, y = tile < 3 ? 224.0f : -32.0f;
      api_.RenderRect(x, y + 256.0f, x + 256.0f, y, 0, 256, 256, 0);
    }
  }

  void Frame() {
    api_.BeginScene();
    Clear();
    Scene3D();
    Overlay();
    api_.EndScene(0);
  }
  void Begin() { api_.BeginScene(); }
  void End() { api_.EndScene(0); }
  // Pixels drawn since the last call, and those left hidden behind nearer
  // ones.
  uint64_t TakeDrawn() { return TakePixelsDrawn(stats_); }
  uint64_t TakeHidden() {
    const uint64_t hidden = stats_.pixelsB;
    stats_.pixelsB = 0;
    return hidden;
  }
  void Dump(const char* path) { api_.DumpFrame(path); }

 private:
  N3D_VIEWPORT* Vp() { return reinterpret_cast<N3D_VIEWPORT*>(&viewport_); }

  void BuildScene() {
    Lcg rng;
    // The track: a floor of 1,000 triangles; scenery and cars: 100 ridges
    // of 40 triangles, 4,000 triangles.
    Batch floor;
    FloorRows(floor, rng, 0, 25);
    batches_.push_back(std::move(floor));
    for (int o = 0; o < 100; ++o) batches_.push_back(Ridge(rng));
  }

  PresentWindow window_;
  void* handle_ = nullptr;
  N3D_DEVICEAPI api_{};
  N3D_DISPLAYMODE mode_{};
  N3D_RENDERSTATS stats_{};
  N3D_VIEWPORTHEAD viewport_{};
  N3D_MATERIAL material_{}, hud_{};
  std::vector<std::unique_ptr<Texture>> textures_;
  std::unique_ptr<Texture> font_;
  std::vector<Batch> batches_;
  bool ok_ = false;
};

}  // namespace bench_scene
