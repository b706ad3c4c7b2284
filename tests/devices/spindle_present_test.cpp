// How the software device libraries show a frame and how many threads they
// draw with: straight into the window where no graphics card draws (a real
// X window on Xvfb, whose OpenGL is always Mesa's software one), the frame
// placed at 4:3 with black bars in any window, and one drawing thread per
// CPU the process may use (its affinity, its control group's CPU limit).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/soft/soft_cpus.h"
#include "devices/soft/soft_present.h"
#include "devices/soft/soft_raster.h"
#include "tests/devices/spindle_fixture.h"
#include "tests/temp_folder.h"
#include "tests/xvfb_server.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace spindle_test {
namespace {

namespace fs = std::filesystem;

// Mesa's OpenGL, which SDL loads for its offer of a renderer and unloads
// with its video, keeps buffers past its unloading: the X window's test
// leaves them to Mesa (the device's own memory is checked by the others).
struct MesaBuffersIgnored {
#ifdef __SANITIZE_ADDRESS__
  MesaBuffersIgnored() { __lsan_disable(); }
  ~MesaBuffersIgnored() { __lsan_enable(); }
#endif
};

spindle::GammaLut PlainLut() {
  spindle::GammaLut lut;
  spindle::BuildGammaLut(nullptr, lut);
  return lut;
}

// On an X server without a graphics card the frame goes straight into the
// window (SDL's offer of an OpenGL renderer there is Mesa drawing in
// software, a second rasteriser on the same processors), and the X server
// shows it: read back from the server, the window holds the frame at 4:3
// between black bars.
TEST(SpindlePresent, WithoutAGraphicsCardTheFrameGoesStraightIntoTheWindow) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  XvfbServer server("1024x480x24");
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  setenv("DISPLAY", server.Display().c_str(), 1);
  MesaBuffersIgnored mesa;
  ASSERT_EQ(SDL_VideoInit("x11"), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("spindle", 0, 0, 960, 480, SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const spindle::GammaLut lut = PlainLut();
  // A frame white on its left half and red on its right half.
  std::vector<uint16_t> frame(640 * 480);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (i % 640) < 320 ? 0xFFFF : 0xF800;
  std::vector<uint32_t> row(960);
  {
    spindle::Presenter presenter;
    ASSERT_TRUE(presenter.Open(window, 640, 480));
    EXPECT_TRUE(presenter.Direct()) << "the frame is drawn a second time by a renderer";
    presenter.Present(frame.data(), 640, 480, lut, false);
    Display* x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    XImage* shown = XGetImage(x, info.info.x11.window, 0, 240, 960, 1, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < 960; ++i) row[(size_t)i] = (uint32_t)XGetPixel(shown, i, 0) & 0xFFFFFFu;
    XDestroyImage(shown);
    XCloseDisplay(x);
  }
  SDL_DestroyWindow(window);
  SDL_VideoQuit();
  // 960 x 480 holds the 640 x 480 frame from x 160 to 800.
  for (int i : {0, 159, 800, 959}) EXPECT_EQ(row[(size_t)i], 0u) << "bar at " << i;
  for (int i : {160, 479}) EXPECT_EQ(row[(size_t)i], 0xFFFFFFu) << "frame's left at " << i;
  for (int i : {480, 799}) EXPECT_EQ(row[(size_t)i], 0xFF0000u) << "frame's right at " << i;
}

// In every window shape the frame fills the largest 4:3 place, centred, and
// everything else is black. A frame of one colour stays exactly that colour
// however it is scaled, and a frame that brightens from left to right
// brightens from left to right in the window too (never a step back, which
// a wrong pixel taken or a weight overflowing a channel would give).
TEST(SpindlePresent, TheFrameFillsTheLargest43PlaceOfAnyWindow) {
  const spindle::GammaLut lut = PlainLut();
  struct Case {
    int w, h;
    spindle::Placement place;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1280, 960, {0, 0, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}},
      {1024, 1024, {0, 128, 1024, 768}}, {320, 240, {0, 0, 320, 240}},  {801, 599, {1, 0, 798, 599}},
  };
  std::vector<uint16_t> grey(640 * 480, spindle::Raster::Pack565(120, 120, 120));
  std::vector<uint16_t> ramp(640 * 480);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = (uint16_t)(((i % 640) * 32 / 640) * 0x0841);
  spindle::FrameScaler scaler;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const spindle::Placement p = spindle::PlaceFrame(c.w, c.h, 640, 480);
    EXPECT_TRUE(p.x == c.place.x && p.y == c.place.y && p.w == c.place.w && p.h == c.place.h)
        << p.x << "," << p.y << " " << p.w << " x " << p.h;
    const int pitch = c.w * 4 + 12;
    std::vector<uint8_t> target((size_t)pitch * c.h, 0xAB);
    auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(&target[(size_t)y * pitch + x * 4]); };
    scaler.Write(grey.data(), 640, 480, lut, target.data(), c.w, c.h, pitch);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
        wrong += at(x, y) != (inside ? lut[grey[0]] : 0u);
      }
    EXPECT_EQ(wrong, 0) << "pixels neither the frame's grey nor black outside it";
    scaler.Write(ramp.data(), 640, 480, lut, target.data(), c.w, c.h, pitch);
    int back = 0;
    for (int y = p.y; y < p.y + p.h; y += 7)
      for (int x = p.x + 1; x < p.x + p.w; ++x) back += (at(x, y) & 0xFF) < (at(x - 1, y) & 0xFF);
    EXPECT_EQ(back, 0) << "steps back in a frame that only brightens";
    EXPECT_EQ(at(p.x, p.y) & 0xFF, lut[ramp[0]] & 0xFF);
    EXPECT_EQ(at(p.x + p.w - 1, p.y + p.h - 1) & 0xFF, lut[ramp[639]] & 0xFF);
  }
}

// Keeps this thread's CPUs and gives them back at the end.
class KeptAffinity {
 public:
  KeptAffinity() { sched_getaffinity(0, sizeof kept_, &kept_); }
  ~KeptAffinity() { sched_setaffinity(0, sizeof kept_, &kept_); }
  const cpu_set_t& Kept() const { return kept_; }

 private:
  cpu_set_t kept_;
};

int TasksOfThisProcess() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

// Without SPINDLE_THREADS the device draws with one thread per CPU it may
// run on: started on n CPUs of the machine it starts n - 1 workers beside
// the thread that calls it, whatever the machine's own count.
TEST(SpindleThreads, TheDefaultCountFollowsTheCpusTheProcessMayUse) {
  KeptAffinity affinity;
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &affinity.Kept())) allowed.push_back(cpu);
  const char* had = std::getenv("SPINDLE_THREADS");
  const std::string kept = had ? had : "";
  unsetenv("SPINDLE_THREADS");
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("spindle", 0, 0, 640, 480, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  for (size_t cpus : {size_t(1), size_t(2), size_t(3)}) {
    if (cpus > allowed.size()) break;
    SCOPED_TRACE(std::to_string(cpus) + " CPUs");
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < cpus; ++i) CPU_SET(allowed[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(spindle::UsableCpus(), (int)cpus);
    Library lib("Spindle Glide");
    ASSERT_EQ(lib.bound, N3D_DEVICE_OPERATION_COUNT);
    N3D_DISPLAYMODE mode = WindowMode(window);
    ASSERT_TRUE(lib.api.DeviceStartup(&mode));
    const int before = TasksOfThisProcess();
    ASSERT_TRUE(lib.api.Init(&mode));
    EXPECT_EQ(TasksOfThisProcess() - before, (int)cpus - 1) << "workers started";
    EXPECT_TRUE(lib.api.Term());
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (had) setenv("SPINDLE_THREADS", kept.c_str(), 1);
}

// A control group's CPU quota bounds the count, read as the kernel keeps it
// (cgroup v2's cpu.max, v1's cpu.cfs_quota_us over cpu.cfs_period_us), from
// the process's own group and every group above it; no quota, a quota of
// -1 or "max", and files that are missing or hold no number leave no limit.
TEST(SpindleThreads, AControlGroupsCpuQuotaBoundsTheCount) {
  struct Case {
    const char* what;
    const char* groups;  // the text of /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files;
    int cpus;
  };
  const Case cases[] = {
      {"v2 without a quota", "0::/game\n", {{"game/cpu.max", "max 100000\n"}}, 0},
      {"v2, one and a half CPUs", "0::/game\n", {{"game/cpu.max", "150000 100000\n"}}, 2},
      {"v2, two CPUs", "0::/game\n", {{"game/cpu.max", "200000 100000\n"}}, 2},
      {"v2, a parent's tighter quota",
       "0::/box/game\n",
       {{"box/cpu.max", "100000 100000\n"}, {"box/game/cpu.max", "400000 100000\n"}},
       1},
      {"v2, the root's quota", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
      {"v2, no number", "0::/game\n", {{"game/cpu.max", "lots 100000\n"}}, 0},
      {"v1 with cpu and cpuacct together",
       "4:memory:/x\n2:cpu,cpuacct:/game\n",
       {{"cpu,cpuacct/game/cpu.cfs_quota_us", "250000\n"}, {"cpu,cpuacct/game/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1 through its cpu link",
       "2:cpuacct,cpu:/game\n",
       {{"cpu/game/cpu.cfs_quota_us", "50000\n"}, {"cpu/game/cpu.cfs_period_us", "100000\n"}},
       1},
      {"v1 without a quota",
       "2:cpu:/game\n",
       {{"cpu/game/cpu.cfs_quota_us", "-1\n"}, {"cpu/game/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1 without a period", "2:cpu:/game\n", {{"cpu/game/cpu.cfs_quota_us", "200000\n"}}, 0},
      {"a quota on another controller", "3:memory:/game\n", {{"memory/game/cpu.cfs_quota_us", "100000\n"}}, 0},
      {"no groups", "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    for (const auto& [path, text] : c.files) {
      const fs::path file = fs::path(root.path()) / path;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
    EXPECT_EQ(spindle::CgroupCpuLimit(c.groups, root.path()), c.cpus);
  }
}

}  // namespace
}  // namespace spindle_test
