// The whole race frame as the cabinet shows it: the race frame of
// race_frame.h drawn by each device library ("Spindle Glide" and "Spindle
// Software") and presented into a real window, full screen on an X server
// of 640 x 480 x 24 (an Xvfb the benchmark starts itself), at 1, 2 and 4
// drawing threads; beside it the same frames drawn headless (SDL's dummy
// video driver: the frame goes to memory) and the present alone into the
// real window. Each gives milliseconds a frame and frames a second; the
// window's runs split the frame into drawing (the frame less its present)
// and presenting. The budget of a frame at 60 frames a second is 16.7 ms;
// the cabinet's goal is half of it on two cores (taskset -c A,B).
//
// Without Xvfb (Debian's xvfb) there is no real window: the run is refused
// and says so. Every benchmark counts the pixels the device drew in what it
// timed and refuses a run that drew none.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/race_frame.h"
#include "devices/soft/soft_present.h"
#include "tests/xvfb_server.h"

namespace {

using bench_scene::kHeight;
using bench_scene::kWidth;
using bench_scene::RaceFrame;

// The frame's window full screen, as the game shows it on the cabinet.
void FullScreen(SDL_Window* window) {
  SDL_ShowWindow(window);
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// SDL's video on the driver named, held from one benchmark to the next so
// that each device's window opens on a video already started.
bool HoldVideo(const char* driver) {
  static std::string held;
  if (held == driver) return true;
  if (!held.empty()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  held.clear();
  setenv("SDL_VIDEODRIVER", driver, 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  held = driver;
  return true;
}

// One library at one thread count, in the real window (window) or headless.
void RaceFrameBench(benchmark::State& state, const char* library, bool window) {
  const std::string threads = std::to_string(state.range(0));
  setenv("SPINDLE_THREADS", threads.c_str(), 1);
  if (!HoldVideo(window ? "x11" : "dummy")) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  RaceFrame f(library);
  if (!f.ok()) {
    state.SkipWithError("the device library did not start");
    return;
  }
  if (window) FullScreen(f.window());
  f.Frame();  // textures made resident, the window's surface made
  f.TakeDrawn();
  uint64_t drawn = 0, fewest = UINT64_MAX;
  const Clock::time_point begin = Clock::now();
  for (auto _ : state) {
    f.Frame();
    const uint64_t frame = f.TakeDrawn();
    drawn += frame;
    fewest = std::min(fewest, frame);
  }
  const double frameMs = Ms(Clock::now() - begin) / (double)state.iterations();
  if (fewest == 0 || drawn == 0) {
    state.SkipWithError("the device drew no pixels: nothing was timed");
    return;
  }
  state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pixels"] = benchmark::Counter((double)drawn, benchmark::Counter::kAvgIterations);
  if (!window) return;
  // The present alone, into the same window, as the device presents: the
  // same frames' time less it is the drawing.
  spindle::Presenter presenter;
  if (!presenter.Open(f.window(), kWidth, kHeight)) {
    state.SkipWithError("no present into the window");
    return;
  }
  spindle::GammaLut lut;
  spindle::BuildGammaLut(nullptr, lut);
  std::vector<uint16_t> frame((size_t)kWidth * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (uint16_t)(i * 2654435761u >> 16);
  const int presents = 200;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < presents; ++i) presenter.Present(frame.data(), kWidth, kHeight, lut, false);
  const double present = Ms(Clock::now() - start) / presents;
  state.counters["present_ms"] = present;
  state.counters["draw_ms"] = frameMs - present;
  // 1 when the frames go straight into the window's surface (no graphics
  // card), 0 through a renderer on one.
  state.counters["direct"] = presenter.Direct() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  XvfbServer server("640x480x24");
  if (server.Display().empty()) {
    std::fprintf(stderr,
                 "bench_race_window: no real window: Xvfb (Debian's xvfb) did not start; the run is "
                 "refused\n");
    return 1;
  }
  setenv("DISPLAY", server.Display().c_str(), 1);
  for (const char* library : {"Spindle Glide", "Spindle Software"})
    for (bool window : {true, false}) {
      const std::string name = std::string(window ? "Window/" : "Headless/") + library;
      benchmark::RegisterBenchmark(name.c_str(), [library, window](benchmark::State& s) {
        RaceFrameBench(s, library, window);
      })->Arg(1)->Arg(2)->Arg(4)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The device's windows and SDL's video close before the server stops.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return 0;
}
