// The standard frame drawn by the Spindle device libraries and by Mesa's
// llvmpipe (through OSMesa) in the same run, interleaved round by round, at
// 1, 2 and all threads; prints frames per second of both and their ratio.
//
// The standard frame: 640x480 in 16-bit colour; 5,000 transformed, lit,
// textured and fogged triangles in 8 bilinear 256x256 textures without mip
// levels, 20% of them translucent at opacity 128 without depth writes; then
// 200 blended rectangles without depth test.
//
// The device libraries are loaded with dlopen as the engine loads them; their
// thread count is the device's own setting (SPINDLE_THREADS, read at Init).
// Each is started with a window of its own (SDL's dummy video driver unless
// SDL_VIDEODRIVER names another), so that it draws and presents every frame
// as in the game; the pixels it draws in the timed frames are counted, and
// a run in which a timed frame drew none is refused.
// llvmpipe reads LP_NUM_THREADS once, when OSMesa first starts, so each
// thread count runs it in a child process of this program that draws on
// request. An occlusion query counts the pixels llvmpipe really draws.
//
//   bench_soft_vs_llvmpipe [--rounds N] [--frames N] [--threads N]... [--png PREFIX]
// --threads measures only the thread counts given; --png writes each side's
// frame as PREFIX<side>.png to compare by eye.
#include <dlfcn.h>
#include <malloc.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/race_scene.h"
#include "engine/device/n3d_device.h"

#ifdef TYROVAST_HAVE_OSMESA
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#endif

extern char** environ;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTextureCount = 8, kTextureSide = 256;
constexpr int kRects = 200;
constexpr float kFogStart = 150.0f / 16.0f, kFogEnd = 150.0f;
constexpr float kFogColour[3] = {0.45f, 0.6f, 0.85f};
constexpr float kTranslucentOpacity = 128.0f / 256.0f;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Freed memory stays with the process between frames on both sides, so no
// frame pays for the system handing pages back and forth.
void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
}

using bench_scene::Batch;
using bench_scene::Bits;
using bench_scene::Lcg;

struct RectSpec {
  float x0, y0, x1, y1;  // the engine's screen coordinates, y up
  float u0, v0, u1, v1;  // 0..256 across the texture
  int texture;
};

// Everything both sides draw, built once from a fixed seed.
struct StandardFrame {
  std::vector<std::vector<uint8_t>> textures;  // 24-bit blue, green, red
  std::vector<Batch> batches;                  // opaque first, then translucent
  std::vector<RectSpec> rects;

  StandardFrame() {
    for (int i = 0; i < kTextureCount; ++i) {
      Lcg rng;
      rng.x = 77 + (uint32_t)i;
      std::vector<uint8_t> px((size_t)kTextureSide * kTextureSide * 3);
      for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x) {
          const bool cell = ((x / 16) + (y / 16)) & 1;
          uint8_t* p = &px[((size_t)y * kTextureSide + x) * 3];
          const float n = rng.Next() * 40.0f;
          p[0] = (uint8_t)(cell ? 60 + n : 150 + n + 8 * i);
          p[1] = (uint8_t)(cell ? 90 + n : 170 + n);
          p[2] = (uint8_t)(cell ? 100 + n + 10 * i : 180 + n);
        }
      textures.push_back(std::move(px));
    }
    Lcg rng;
    // The track: the floor's 1,000 triangles in 5 strips of rows, one
    // texture each.
    for (int strip = 0; strip < 5; ++strip) {
      Batch floor;
      floor.texture = strip % kTextureCount;
      bench_scene::FloorRows(floor, rng, strip * 5, strip * 5 + 5);
      batches.push_back(std::move(floor));
    }
    // Scenery and cars: 100 ridges of 40 triangles, the last 25 of them
    // translucent (1,000 of the 5,000 triangles).
    for (int o = 0; o < 100; ++o) {
      Batch box = bench_scene::Ridge(rng);
      box.texture = o % kTextureCount;
      box.translucent = o >= 75;
      batches.push_back(std::move(box));
    }
    // The overlay: 200 rectangles of 30 x 20 pixels in a grid of 20 x 10.
    for (int i = 0; i < kRects; ++i) {
      const float x = 5.0f + (float)(i % 20) * 31.5f, y = 10.0f + (float)(i / 20) * 46.0f;
      const float u = (float)(i % 8) * 32.0f, v = (float)(i / 8 % 8) * 32.0f;
      rects.push_back({x, y, x + 30.0f, y + 20.0f, u, v + 20.0f, u + 30.0f, v, i % kTextureCount});
    }
  }
  int Triangles() const {
    int n = 0;
    for (const Batch& b : batches) n += (int)b.triangles.size();
    return n;
  }
};

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// ---------------------------------------------------------------------------
// A Spindle device library drawing the frame.

class DeviceSide {
 public:
  DeviceSide(const StandardFrame& frame, const std::string& library)
      : frame_(frame), window_(library.c_str(), kWidth, kHeight) {
    handle_ = bench_scene::LoadDevice(library, api_);
    if (!handle_) return;
    for (int i = 0; i < kTextureCount; ++i) {
      N3D_TEXTURE t{};
      t.width = t.height = kTextureSide;
      t.pixels = const_cast<uint8_t*>(frame.textures[i].data());
      t.format = 8;
      t.flags = 0x41;
      t.refCount = 1;
      textures_.push_back(t);
    }
    for (int c = 0; c < 4; ++c) opaque_.diffuse[c] = 1.0f;
    opaque_.shadingMode = 9;
    translucent_ = opaque_;
    translucent_.transparency = 1.0f - kTranslucentOpacity;
    translucent_.flags = 0x1;
  }
  ~DeviceSide() {
    Stop();
    if (handle_) dlclose(handle_);
  }

  // (Re)starts the device with this many threads.
  bool Start(int threads) {
    Stop();
    if (!handle_ || !window_.get()) return false;
    setenv("SPINDLE_THREADS", std::to_string(threads).c_str(), 1);
    mode_ = N3D_DISPLAYMODE{};
    mode_.width = kWidth;
    mode_.height = kHeight;
    mode_.depth = 16;
    mode_.options = 6;
    mode_.window = window_.get();
    mode_.stats = &stats_;
    started_ = api_.DeviceStartup(&mode_) && api_.Init(&mode_);
    if (!started_) return false;
    viewport_ = N3D_VIEWPORTHEAD{};
    viewport_.width = kWidth;
    viewport_.height = kHeight;
    for (int c = 0; c < 3; ++c) viewport_.clear[c] = Bits(kFogColour[c]);
    api_.CreateViewport(Vp());
    api_.SetCurrentViewport(Vp());
    for (N3D_TEXTURE& t : textures_) api_.CreateTexture(&t);
    api_.SetRenderOption(0x20, 1);  // bilinear
    api_.SetRenderOption(0x1000, 1);  // fog
    api_.SetRenderValue(0, Bits(kFogStart));
    api_.SetRenderValue(1, Bits(kFogEnd));
    for (int c = 0; c < 3; ++c) api_.SetRenderValue(3 + c, Bits(kFogColour[c]));
    return true;
  }

  void Frame() {
    api_.BeginScene();
    api_.SetRenderOption(0x1, 1);
    api_.SetRenderOption(0x2, 1);
    api_.ClearViewport(Vp());
    bool depthWrite = true;
    for (const Batch& b : frame_.batches) {
      if (b.translucent == depthWrite) {
        depthWrite = !b.translucent;
        api_.SetRenderOption(0x2, depthWrite ? 1 : 0);
      }
      api_.SetCurrentMaterial(b.translucent ? &translucent_ : &opaque_);
      api_.SetCurrentTexture(&textures_[b.texture]);
      api_.RenderTrisetTL(b.triangles.data(), (uint32_t)b.triangles.size(), b.vertices.data(),
                          (uint32_t)b.vertices.size(), 0);
    }
    api_.SetRenderOption(0x1, 0);
    api_.SetCurrentMaterial(&translucent_);
    for (const RectSpec& r : frame_.rects) {
      api_.SetCurrentTexture(&textures_[r.texture]);
      api_.RenderRect(r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1);
    }
    api_.EndScene(0);
    const uint64_t drawn = bench_scene::TakePixelsDrawn(stats_);
    drawn_ += drawn;
    fewestDrawn_ = std::min(fewestDrawn_, drawn);
    ++frames_;
  }

  // What the frames since the last call drew: the pixels of all, and the
  // fewest of any one frame.
  struct Drawn {
    uint64_t frames = 0, pixels = 0, fewest = 0;
  };
  Drawn TakeDrawn() {
    const Drawn d{frames_, drawn_, frames_ ? fewestDrawn_ : 0};
    frames_ = drawn_ = 0;
    fewestDrawn_ = UINT64_MAX;
    return d;
  }

  void Dump(const std::string& path) { api_.DumpFrame(path.c_str()); }

 private:
  void Stop() {
    if (!started_) return;
    api_.DeleteViewport(Vp());
    for (N3D_TEXTURE& t : textures_) api_.DeleteTexture(&t);
    api_.Reset();
    api_.Term();
    started_ = false;
  }
  N3D_VIEWPORT* Vp() { return reinterpret_cast<N3D_VIEWPORT*>(&viewport_); }

  const StandardFrame& frame_;
  bench_scene::PresentWindow window_;
  void* handle_ = nullptr;
  N3D_DEVICEAPI api_{};
  N3D_DISPLAYMODE mode_{};
  N3D_RENDERSTATS stats_{};
  N3D_VIEWPORTHEAD viewport_{};
  N3D_MATERIAL opaque_{}, translucent_{};
  std::vector<N3D_TEXTURE> textures_;
  bool started_ = false;
  uint64_t frames_ = 0, drawn_ = 0, fewestDrawn_ = UINT64_MAX;
};

// ---------------------------------------------------------------------------
// llvmpipe drawing the same frame: the same corners, texture coordinates,
// colours, textures and states through OpenGL 1.x.

#ifdef TYROVAST_HAVE_OSMESA
class MesaSide {
 public:
  explicit MesaSide(const StandardFrame& frame) : frame_(frame) {
    const int attribs[] = {OSMESA_FORMAT, OSMESA_RGB_565, OSMESA_DEPTH_BITS, 24,
                           OSMESA_STENCIL_BITS, 0, OSMESA_ACCUM_BITS, 0,
                           OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    context_ = OSMesaCreateContextAttribs(attribs, nullptr);
    if (!context_) return;
    colour_.assign((size_t)kWidth * kHeight, 0);
    if (!OSMesaMakeCurrent(context_, colour_.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight))
      return;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    glClearColor(kFogColour[0], kFogColour[1], kFogColour[2], 1.0f);
    glClearDepth(1.0);
    names_.resize(kTextureCount);
    glGenTextures(kTextureCount, names_.data());
    for (int i = 0; i < kTextureCount; ++i) {
      glBindTexture(GL_TEXTURE_2D, names_[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kTextureSide, kTextureSide, 0, GL_BGR,
                   GL_UNSIGNED_BYTE, frame.textures[i].data());
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
    glFogfv(GL_FOG_COLOR, kFogColour);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Clip coordinates of every corner: the device's screen mapping with
    // w = depth, so that texture coordinates are corrected for perspective
    // as the device does, and a depth range of 1..200 in front of the eye.
    const float n = 1.0f, f = 200.0f;
    for (const Batch& b : frame.batches) {
      Arrays a;
      a.texture = b.texture;
      a.translucent = b.translucent;
      const float alpha = b.translucent ? kTranslucentOpacity : 1.0f;
      for (const N3D_TRIANGLE& t : b.triangles)
        for (int k = 0; k < 3; ++k) {
          const N3D_CACHEVERTEX& c = b.vertices[t.v[k]];
          a.position.insert(a.position.end(),
                            {-c.x, c.y, c.z * (f + n) / (f - n) - 2.0f * f * n / (f - n), c.z});
          a.uv.insert(a.uv.end(), {c.u, c.v});
          a.colour.insert(a.colour.end(), {c.r, c.g, c.b, alpha});
          a.fog.push_back(c.z);
        }
      arrays_.push_back(std::move(a));
    }
    // The rectangles in normalised coordinates, texture coordinates 0..1.
    for (const RectSpec& r : frame.rects) {
      auto nx = [](float x) { return x / kWidth * 2.0f - 1.0f; };
      auto ny = [](float y) { return y / kHeight * 2.0f - 1.0f; };
      const float s0 = r.u0 / 256.0f, s1 = r.u1 / 256.0f, t0 = r.v0 / 256.0f, t1 = r.v1 / 256.0f;
      RectArrays& q = rectArrays_[r.texture];
      q.position.insert(q.position.end(), {nx(r.x0), ny(r.y0), nx(r.x1), ny(r.y0), nx(r.x1),
                                           ny(r.y1), nx(r.x0), ny(r.y1)});
      q.uv.insert(q.uv.end(), {s0, t0, s1, t0, s1, t1, s0, t1});
    }
    ok_ = true;
  }
  ~MesaSide() {
    if (context_) OSMesaDestroyContext(context_);
  }
  bool ok() const { return ok_; }

  void Frame() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_FOG);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_FOG_COORD_ARRAY);
    for (const Arrays& a : arrays_) {
      glDepthMask(a.translucent ? GL_FALSE : GL_TRUE);
      if (a.translucent)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      glBindTexture(GL_TEXTURE_2D, names_[a.texture]);
      glVertexPointer(4, GL_FLOAT, 0, a.position.data());
      glTexCoordPointer(2, GL_FLOAT, 0, a.uv.data());
      glColorPointer(4, GL_FLOAT, 0, a.colour.data());
      glFogCoordPointer(GL_FLOAT, 0, a.fog.data());
      glDrawArrays(GL_TRIANGLES, 0, (GLsizei)a.fog.size());
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_FOG_COORD_ARRAY);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, kTranslucentOpacity);
    // The rectangles go in the device's order, texture by texture as it
    // changes (every rectangle here).
    for (size_t i = 0; i < frame_.rects.size(); ++i) {
      const RectSpec& r = frame_.rects[i];
      const RectArrays& q = rectArrays_[r.texture];
      const size_t nth = i / kTextureCount;
      glBindTexture(GL_TEXTURE_2D, names_[r.texture]);
      glVertexPointer(2, GL_FLOAT, 0, q.position.data() + nth * 8);
      glTexCoordPointer(2, GL_FLOAT, 0, q.uv.data() + nth * 8);
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
  }

  // Samples of one frame that passed the depth test.
  uint64_t PixelsDrawn() {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    Frame();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
  }

  void Dump(const std::string& path) {
    std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint16_t p = colour_[(size_t)(kHeight - 1 - y) * kWidth + x];
        uint8_t* o = &rgb[((size_t)y * kWidth + x) * 3];
        o[0] = (uint8_t)(((p >> 8) & 0xF8) | (p >> 13));
        o[1] = (uint8_t)(((p >> 3) & 0xFC) | ((p >> 9) & 3));
        o[2] = (uint8_t)(((p << 3) & 0xF8) | ((p >> 2) & 7));
      }
    WriteRgbPng(path, rgb);
  }

 private:
  struct Arrays {
    int texture = 0;
    bool translucent = false;
    std::vector<float> position, uv, colour, fog;
  };
  struct RectArrays {
    std::vector<float> position, uv;
  };
  const StandardFrame& frame_;
  OSMesaContext context_ = nullptr;
  std::vector<uint16_t> colour_;
  std::vector<GLuint> names_;
  std::vector<Arrays> arrays_;
  RectArrays rectArrays_[kTextureCount];
  bool ok_ = false;
};

// The child: draws on request and answers each "run N" line with the
// seconds N frames took.
int RunMesaChild(const StandardFrame& frame, const char* png) {
  MesaSide mesa(frame);
  if (!mesa.ok()) {
    std::printf("failed\n");
    return 1;
  }
  for (int i = 0; i < 3; ++i) mesa.Frame();
  std::printf("ready %llu\n", (unsigned long long)mesa.PixelsDrawn());
  std::fflush(stdout);
  if (png) mesa.Dump(png);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    int n = 0;
    if (std::sscanf(line, "run %d", &n) != 1 || n <= 0) break;
    const double t0 = Now();
    for (int i = 0; i < n; ++i) mesa.Frame();
    std::printf("%.9f\n", Now() - t0);
    std::fflush(stdout);
  }
  return 0;
}

// The parent's end of a child drawing with llvmpipe.
class MesaChild {
 public:
  MesaChild(int threads, const std::string& png) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0 && std::strncmp(*e, "GALLIUM_DRIVER=", 15) != 0)
        env.push_back(*e);
    env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
    env.push_back("GALLIUM_DRIVER=llvmpipe");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", flag = "--llvmpipe-child";
    std::vector<char*> argv = {self.data(), flag.data()};
    std::string pngArg = png;
    if (!png.empty()) argv.push_back(pngArg.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
      close(toChild[1]);
      close(fromChild[0]);
      pid_ = -1;
      return;
    }
    to_ = fdopen(toChild[1], "w");
    from_ = fdopen(fromChild[0], "r");
    char line[64] = {};
    unsigned long long samples = 0;
    if (from_ && std::fgets(line, sizeof line, from_) && std::sscanf(line, "ready %llu", &samples) == 1) {
      samples_ = samples;
      ok_ = true;
    }
  }
  ~MesaChild() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }
  uint64_t samples() const { return samples_; }
  // Seconds n frames took; negative when the child failed.
  double Run(int n) {
    if (!ok_) return -1.0;
    std::fprintf(to_, "run %d\n", n);
    std::fflush(to_);
    char line[64];
    double seconds = -1.0;
    if (!std::fgets(line, sizeof line, from_) || std::sscanf(line, "%lf", &seconds) != 1) ok_ = false;
    return seconds;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  bool ok_ = false;
  uint64_t samples_ = 0;
};
#endif

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemory();
  StandardFrame frame;
  int rounds = 5, frames = 20;
  std::string png;
  std::vector<int> threadCounts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
#ifdef TYROVAST_HAVE_OSMESA
    if (a == "--llvmpipe-child") return RunMesaChild(frame, i + 1 < argc ? argv[i + 1] : nullptr);
#endif
    if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--frames" && i + 1 < argc)
      frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--threads" && i + 1 < argc)
      threadCounts.push_back(std::clamp(std::atoi(argv[++i]), 1, 64));
    else if (a == "--png" && i + 1 < argc)
      png = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--frames N] [--threads N]... [--png PREFIX]\n",
                   argv[0]);
      return 2;
    }
  }
  const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
  if (threadCounts.empty()) {
    threadCounts = {1, 2};
    if (cores > 2) threadCounts.push_back(cores);
  }
  std::printf("standard frame: %dx%d 16-bit, %d triangles (%d textures %dx%d bilinear), %d rectangles; "
              "%d rounds of %d frames, interleaved; median fps\n",
              kWidth, kHeight, frame.Triangles(), kTextureCount, kTextureSide, kTextureSide, kRects,
              rounds, frames);

  const char* libraries[] = {"Spindle Software", "Spindle Glide"};
  std::vector<std::unique_ptr<DeviceSide>> devices;
  for (const char* name : libraries) devices.push_back(std::make_unique<DeviceSide>(frame, name));
  int status = 0;
  for (int threads : threadCounts) {
#ifdef TYROVAST_HAVE_OSMESA
    MesaChild mesa(threads, png.empty() || threads != 1 ? "" : png + "llvmpipe.png");
    if (!mesa.ok()) {
      std::fprintf(stderr, "llvmpipe did not start\n");
      return 1;
    }
    if (mesa.samples() == 0) {
      std::fprintf(stderr, "llvmpipe drew no pixels: the comparison would be void\n");
      return 1;
    }
#endif
    for (size_t d = 0; d < devices.size(); ++d) {
      DeviceSide& dev = *devices[d];
      if (!dev.Start(threads)) {
        std::fprintf(stderr, "%s did not start\n", libraries[d]);
        return 1;
      }
      for (int i = 0; i < 3; ++i) dev.Frame();
      if (!png.empty() && threads == 1 && d == 0) dev.Dump(png + "spindle.png");
      dev.TakeDrawn();
      std::vector<double> ours, theirs;
      for (int r = 0; r < rounds; ++r) {
        const double t0 = Now();
        for (int i = 0; i < frames; ++i) dev.Frame();
        ours.push_back(frames / (Now() - t0));
#ifdef TYROVAST_HAVE_OSMESA
        const double s = mesa.Run(frames);
        if (s <= 0.0) {
          std::fprintf(stderr, "llvmpipe stopped\n");
          return 1;
        }
        theirs.push_back(frames / s);
#endif
      }
      const DeviceSide::Drawn drawn = dev.TakeDrawn();
      if (drawn.frames != (uint64_t)rounds * frames || drawn.fewest == 0) {
        std::fprintf(stderr, "%s at %d threads drew no pixels in a frame it timed: the comparison would be void\n",
                     libraries[d], threads);
        return 1;
      }
      const unsigned long long perFrame = drawn.pixels / drawn.frames;
      const double fps = Median(ours);
#ifdef TYROVAST_HAVE_OSMESA
      const double mesaFps = Median(theirs);
      std::printf("threads %2d  %-17s %7.1f fps (%llu pixels a frame)  llvmpipe %7.1f fps (%llu samples)  "
                  "ratio %.2f\n",
                  threads, libraries[d], fps, perFrame, mesaFps, (unsigned long long)mesa.samples(),
                  fps / mesaFps);
#else
      std::printf("threads %2d  %-17s %7.1f fps (%llu pixels a frame)  llvmpipe: not built (no OSMesa)\n",
                  threads, libraries[d], fps, perFrame);
#endif
      std::fflush(stdout);
    }
  }
  return status;
}
