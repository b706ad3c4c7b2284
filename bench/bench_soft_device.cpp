// Frames per second of the "Spindle Software" device on a race-like frame at
// 640x480: the track floor and about 5,000 textured, lit triangles with linear
// fog, depth, bilinear filtering, mip levels and dither, then 200 glyph-sized
// overlay rectangles, as a race frame with its HUD draws them. The parts of
// the frame are also timed alone to show where the time goes, and the
// attract pages' full-screen backdrop.
//
// The device is started with a window, as the game's display request hands
// it one (SDL's dummy video driver unless SDL_VIDEODRIVER names another), so
// that it draws every frame at its EndScene and presents it: the whole
// frame's time includes the present. Every benchmark counts the pixels the
// device drew in what it timed and refuses a run that drew none.
//
// The device draws on one thread here (SPINDLE_THREADS=1 unless set); the
// parts are timed only so, since with more threads the calls are kept until
// the scene's end. bench_soft_vs_llvmpipe measures whole frames at several
// thread counts. SPINDLE_BENCH_PNG=<file> writes the frame as a PNG picture.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/race_scene.h"
#include "engine/device/n3d_device.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

using bench_scene::Batch;
using bench_scene::Bits;
using bench_scene::Lcg;

struct Texture {
  N3D_TEXTURE rec{};
  std::vector<uint8_t> pixels;
  std::vector<std::vector<uint8_t>> mips;
  std::vector<void*> mipPointers;
};

// A 24-bit texture (blue, green, red bytes) with box-filtered mip levels.
std::unique_ptr<Texture> MakeTexture(int size, uint32_t seed) {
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

// SPINDLE_THREADS, or 1 when unset.
bool OneThread() {
  const char* threads = std::getenv("SPINDLE_THREADS");
  return !threads || std::strcmp(threads, "1") == 0;
}

class RaceFrame {
 public:
  RaceFrame() : window_("Spindle Software", kWidth, kHeight) {
    // One drawing thread unless SPINDLE_THREADS says otherwise.
    setenv("SPINDLE_THREADS", "1", 0);
    handle_ = bench_scene::LoadDevice("Spindle Software", api_);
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
  uint64_t TakeDrawn() { return bench_scene::TakePixelsDrawn(stats_); }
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
    bench_scene::FloorRows(floor, rng, 0, 25);
    batches_.push_back(std::move(floor));
    for (int o = 0; o < 100; ++o) batches_.push_back(bench_scene::Ridge(rng));
  }

  bench_scene::PresentWindow window_;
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

RaceFrame& Frame() {
  static RaceFrame frame;
  return frame;
}

// Frames (or parts) per second; with the pixels drawn in what was timed,
// also those a time. A run that drew none is refused.
bool Report(benchmark::State& state, uint64_t drawn, bool drawnWhileTimed = true) {
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  if (drawn == 0) {
    state.SkipWithError("the device drew no pixels: nothing was timed");
    return false;
  }
  if (drawnWhileTimed)
    state.counters["pixels"] = benchmark::Counter((double)drawn, benchmark::Counter::kAvgIterations);
  return true;
}

// The frame and the parts start from a device that has drawn what came
// before.
RaceFrame* Start(benchmark::State& state, bool part) {
  RaceFrame& f = Frame();
  if (!f.ok()) {
    state.SkipWithError("Spindle Software did not start");
    return nullptr;
  }
  if (part && !OneThread()) {
    state.SkipWithError("the parts are timed with SPINDLE_THREADS=1 only");
    return nullptr;
  }
  f.TakeDrawn();
  f.TakeHidden();
  return &f;
}

void BM_RaceFrame(benchmark::State& state) {
  RaceFrame* f = Start(state, false);
  if (!f) return;
  uint64_t drawn = 0, fewest = UINT64_MAX;
  for (auto _ : state) {
    f->Frame();
    const uint64_t frame = f->TakeDrawn();
    drawn += frame;
    fewest = std::min(fewest, frame);
  }
  const uint64_t hidden = f->TakeHidden();
  // Every frame timed must have drawn.
  if (!Report(state, fewest == 0 ? 0 : drawn)) return;
  state.counters["triangles"] = f->triangles();
  state.counters["hidden"] = benchmark::Counter((double)hidden, benchmark::Counter::kAvgIterations);
  if (const char* png = std::getenv("SPINDLE_BENCH_PNG")) f->Dump(png);
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clears count no pixels: the 3D scene drawn after the timed clears, in
// the same scene, shows that the device draws the calls as they come.
void BM_ClearOnly(benchmark::State& state) {
  RaceFrame* f = Start(state, true);
  if (!f) return;
  f->Begin();
  for (auto _ : state) f->Clear();
  f->Scene3D();
  f->End();
  Report(state, f->TakeDrawn(), false);
}
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrianglesOnly(benchmark::State& state) {
  RaceFrame* f = Start(state, true);
  if (!f) return;
  f->Begin();
  for (auto _ : state) {
    state.PauseTiming();
    f->Clear();
    state.ResumeTiming();
    f->Scene3D();
  }
  f->End();
  Report(state, f->TakeDrawn());
}
BENCHMARK(BM_TrianglesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// One part of the frame drawn again and again within one scene.
void TimePart(benchmark::State& state, void (RaceFrame::*part)()) {
  RaceFrame* f = Start(state, true);
  if (!f) return;
  f->Begin();
  for (auto _ : state) (f->*part)();
  f->End();
  Report(state, f->TakeDrawn());
}

void BM_OverlayOnly(benchmark::State& state) { TimePart(state, &RaceFrame::Overlay); }
BENCHMARK(BM_OverlayOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackdropOnly(benchmark::State& state) { TimePart(state, &RaceFrame::Backdrop); }
BENCHMARK(BM_BackdropOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// An empty scene's begin and end: the present of the frame.
void BM_EndSceneOnly(benchmark::State& state) {
  RaceFrame* f = Start(state, false);
  if (!f) return;
  for (auto _ : state) {
    f->Begin();
    f->End();
  }
  // Nothing is drawn here; a frame drawn after shows the device draws.
  f->Frame();
  Report(state, f->TakeDrawn(), false);
}
BENCHMARK(BM_EndSceneOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
