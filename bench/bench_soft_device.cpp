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

#include "bench/race_frame.h"
#include "engine/device/n3d_device.h"

namespace {

using bench_scene::RaceFrame;

// SPINDLE_THREADS, or 1 when unset.
bool OneThread() {
  const char* threads = std::getenv("SPINDLE_THREADS");
  return !threads || std::strcmp(threads, "1") == 0;
}

RaceFrame& Frame() {
  // One drawing thread unless SPINDLE_THREADS says otherwise.
  setenv("SPINDLE_THREADS", "1", 0);
  static RaceFrame frame("Spindle Software");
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
