#include "devices/soft/soft_raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>

#include <emmintrin.h>

namespace spindle {
namespace {

// Texture coordinates are corrected for perspective at both ends of every run
// of this many pixels and stepped linearly between them.
constexpr int kSegment = 16;

// 4x4 ordered dither, in steps of 1/16 of a 5-bit level.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Ceiling of a value well inside the int range, without a library call.
inline int CeilToInt(float v) {
  const int i = (int)v;
  return i + (v > (float)i ? 1 : 0);
}

// The first pixel centre at or past a screen coordinate, the coordinate
// first held to a box far around any frame on both sides: a rectangle or an
// edge wholly beyond it (a glyph scaled by a font of no height) starts and
// ends at the box and covers nothing of the frame (a coordinate that is no
// number stands at the near side).
constexpr float kFarOff = 1e6f;
inline int PixelEdge(float v) {
  return CeilToInt((v > -kFarOff ? (v < kFarOff ? v : kFarOff) : -kFarOff) - 0.5f);
}

// Fixed-point value of a 0..1 channel: 0..255 with 16 fraction bits.
inline int32_t ToFixed255(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255 << 16;
  return (int32_t)(v * (255.0f * 65536.0f));
}

// A float step converted to fixed point, kept inside the int32 range.
inline int32_t StepToFixed(float v) {
  if (!(v > -2.0e9f)) return -2000000000;
  if (!(v < 2.0e9f)) return 2000000000;
  return (int32_t)v;
}

inline uint32_t Lerp32(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t nf = 256 - f;
  const uint32_t rb = (((a & 0xFF00FF) * nf + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
  const uint32_t ag = (((a >> 8) & 0xFF00FF) * nf + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
  return rb | ag;
}

inline uint32_t SamplePoint(const TexLevel& l, uint32_t s, uint32_t t) {
  const uint32_t x = (s >> 16) & l.widthMask;
  const uint32_t y = (t >> 16) & l.heightMask;
  return l.texels[(y << l.widthShift) | x];
}

// s and t are texel coordinates with 16 fraction bits, already moved back by
// half a texel so that texel centres fall on whole values.
inline uint32_t SampleBilinear(const TexLevel& l, uint32_t s, uint32_t t) {
  const uint32_t x0 = (s >> 16) & l.widthMask, x1 = (x0 + 1) & l.widthMask;
  const uint32_t y0 = (t >> 16) & l.heightMask, y1 = (y0 + 1) & l.heightMask;
  const uint32_t fx = (s >> 8) & 0xFF, fy = (t >> 8) & 0xFF;
  const uint32_t* r0 = l.texels + (y0 << l.widthShift);
  const uint32_t* r1 = l.texels + (y1 << l.widthShift);
  const uint32_t top = Lerp32(r0[x0], r0[x1], fx);
  const uint32_t bottom = Lerp32(r1[x0], r1[x1], fx);
  return Lerp32(top, bottom, fy);
}

// The same samples as 16-bit lanes blue, green, red, alpha in the low half,
// for the opaque path below. Bilinear weights keep 7 bits.
inline __m128i Widen(uint32_t texel) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)texel), _mm_setzero_si128());
}

// Filters texels x0, x1 of rows r0, r1 with 7-bit weights fx, fy.
inline __m128i Bilinear16(const uint32_t* r0, const uint32_t* r1, uint32_t x0, uint32_t x1,
                          uint32_t fx7, uint32_t fy7) {
  const __m128i zero = _mm_setzero_si128();
  // Left column of the 2 x 2 texels (top | bottom) and the right column.
  __m128i a = _mm_unpacklo_epi8(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)r0[x0]), _mm_cvtsi32_si128((int)r1[x0])), zero);
  const __m128i b = _mm_unpacklo_epi8(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)r0[x1]), _mm_cvtsi32_si128((int)r1[x1])), zero);
  const __m128i fx = _mm_set1_epi16((short)fx7);
  a = _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), fx), 7));
  const __m128i bottom = _mm_srli_si128(a, 8);
  const __m128i fy = _mm_set1_epi16((short)fy7);
  return _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(bottom, a), fy), 7));
}

// A texture level's fields held in registers across a run of pixels.
struct LevelRegs {
  const uint32_t* texels;
  uint32_t widthMask, heightMask;
  int widthShift;
  explicit LevelRegs(const TexLevel& l)
      : texels(l.texels), widthMask(l.widthMask), heightMask(l.heightMask), widthShift(l.widthShift) {}
};

inline __m128i SampleBilinear16(const LevelRegs& l, uint32_t s, uint32_t t) {
  const uint32_t x0 = (s >> 16) & l.widthMask, x1 = (x0 + 1) & l.widthMask;
  const uint32_t y0 = (t >> 16) & l.heightMask, y1 = (y0 + 1) & l.heightMask;
  return Bilinear16(l.texels + (y0 << l.widthShift), l.texels + (y1 << l.widthShift), x0, x1,
                    (s >> 9) & 0x7F, (t >> 9) & 0x7F);
}

inline uint32_t SamplePoint(const LevelRegs& l, uint32_t s, uint32_t t) {
  const uint32_t x = (s >> 16) & l.widthMask;
  const uint32_t y = (t >> 16) & l.heightMask;
  return l.texels[(y << l.widthShift) | x];
}

// 16-bit channels faded toward the fog colour by the amount 0..128.
inline __m128i Fog16(__m128i c16, const __m128i& fogColour16, int fog7) {
  if (!fog7) return c16;
  const __m128i f = _mm_set1_epi16((short)fog7);
  return _mm_add_epi16(c16, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(fogColour16, c16), f), 7));
}

// 16-bit channels with the dither added, as a 5-6-5 pixel.
inline uint16_t Pack16(__m128i c16, const __m128i& dither) {
  c16 = _mm_add_epi16(c16, dither);
  const uint32_t p = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(c16, c16));
  return (uint16_t)(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

// The source channels over the frame pixel at opacity 0..128.
inline __m128i BlendAlpha16(__m128i c16, uint16_t frame, int op7) {
  int r, g, b;
  Unpack565(frame, r, g, b);
  const __m128i d = _mm_setr_epi16((short)b, (short)g, (short)r, 0, 0, 0, 0, 0);
  return _mm_add_epi16(
      d, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c16, d), _mm_set1_epi16((short)op7)), 7));
}

// True when no pixel of the n from x passes the depth test: w steps exactly
// as the drawing loop steps it.
inline bool SpanHidden(const float* zb, int n, float w, float dw) {
  for (int i = 0; i < n; ++i, w += dw)
    if (w >= zb[i]) return false;
  return true;
}

// What a drawn pixel leaves in the depth buffer. With depth writing on, its
// own depth. With it off, a pixel drawn onto the clear depth (0) takes the
// smallest normal positive depth: every primitive at a distance the engine draws
// still passes the depth test over it, but a backdrop drawn behind the scene
// later no longer paints over it (a see-through model drawn without depth
// writing stays in front of the sky). A backdrop's own pixels keep the clear
// depth, so that its layers still draw over one another.
struct DepthOut {
  bool write, mark;
  explicit DepthOut(const RenderState& st)
      : write(st.depthWrite), mark(!st.depthWrite && !st.behindScene) {}
  void operator()(float& z, float w) const {
    if (write)
      z = w;
    else if (mark && z == 0.0f)
      z = std::numeric_limits<float>::min();
  }
};

inline int32_t AddSteps(int32_t v, int32_t step, int n) {
  return (int32_t)((uint32_t)v + (uint32_t)step * (uint32_t)n);
}

// 65536 / n for the pixel counts of a segment.
struct Reciprocals {
  int32_t of[17];
  constexpr Reciprocals() : of() {
    for (int n = 1; n <= 16; ++n) of[n] = 65536 / n;
  }
};
constexpr Reciprocals kReciprocal;

// 1 - exp(-x) in 1/256 for x = density x depth in 0..kExpFogRange, in steps
// of 1/kExpFogSteps, read with linear steps between entries.
constexpr int kExpFogSteps = 64;
constexpr float kExpFogRange = 16.0f;
struct ExpFogTable {
  float f[(int)kExpFogRange * kExpFogSteps + 2];
  ExpFogTable() {
    for (int i = 0; i < (int)(sizeof f / sizeof f[0]); ++i)
      f[i] = 1.0f - std::exp(-(float)i / kExpFogSteps);
  }
};

inline float ExpFog(float x) {
  static const ExpFogTable table;
  if (!(x > 0.0f)) return 0.0f;
  if (x >= kExpFogRange) return table.f[(int)kExpFogRange * kExpFogSteps];
  const float at = x * kExpFogSteps;
  const int i = (int)at;
  return table.f[i] + (table.f[i + 1] - table.f[i]) * (at - (float)i);
}

// The dither added to a pixel's 16-bit lanes blue, green, red, 0, by its row
// and column (y & 3, x & 3); with no dither, nothing.
struct DitherLanes {
  alignas(16) int16_t rows[5][4][8];  // the last row: no dither
  constexpr DitherLanes() : rows() {
    for (int y = 0; y < 4; ++y)
      for (int k = 0; k < 4; ++k) {
        const int d = kBayer[y][k];
        rows[y][k][0] = (int16_t)(d >> 1);
        rows[y][k][1] = (int16_t)(d >> 2);
        rows[y][k][2] = (int16_t)(d >> 1);
      }
  }
};
constexpr DitherLanes kDitherLanes;

// The dither of row y's pixels by column x & 3.
inline const __m128i* DitherRow(bool dither, int y) {
  return reinterpret_cast<const __m128i*>(kDitherLanes.rows[dither ? (y & 3) : 4]);
}

// Fog amount 0 (none) .. 256 (all fog) at depth z.
inline int FogAmount(const RenderState& r, float z) {
  float f;
  switch (r.fogMode) {
    case FogMode::kLinear:
      if (r.fogEnd > r.fogStart)
        f = (z - r.fogStart) * r.fogScale;
      else
        f = z >= r.fogEnd ? 1.0f : 0.0f;
      break;
    case FogMode::kExponential:
      f = ExpFog(r.fogDensity * z);
      break;
    default:
      return 0;
  }
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 256;
  return (int)(f * 256.0f);
}

// Everything one pixel needs besides its own colour, fixed for a primitive.
struct Composer {
  Blend blend;
  bool dither;
  int fogR, fogG, fogB;

  // Fog: fades toward the fog colour; additive light fades toward nothing and
  // a darkening (modulating) source toward white, so fogged blends vanish.
  inline void Fog(int& r, int& g, int& b, int f) const {
    if (f == 0) return;
    switch (blend) {
      case Blend::kAdd:
      case Blend::kScreen:
        r = r * (256 - f) >> 8;
        g = g * (256 - f) >> 8;
        b = b * (256 - f) >> 8;
        break;
      case Blend::kModulate:
        r += (255 - r) * f >> 8;
        g += (255 - g) * f >> 8;
        b += (255 - b) * f >> 8;
        break;
      default:
        r += (fogR - r) * f >> 8;
        g += (fogG - g) * f >> 8;
        b += (fogB - b) * f >> 8;
        break;
    }
  }

  // Combines the source with the frame pixel; op is the opacity 0..256.
  __attribute__((always_inline)) inline uint16_t Out(uint16_t dst, int r, int g, int b, int op, int x, int y) const {
    if (blend != Blend::kOpaque) {
      int dr, dg, db;
      Unpack565(dst, dr, dg, db);
      switch (blend) {
        case Blend::kAlpha:
          r = dr + ((r - dr) * op >> 8);
          g = dg + ((g - dg) * op >> 8);
          b = db + ((b - db) * op >> 8);
          break;
        case Blend::kAdd:
          r = std::min(255, dr + (r * op >> 8));
          g = std::min(255, dg + (g * op >> 8));
          b = std::min(255, db + (b * op >> 8));
          break;
        case Blend::kScreen:
          r = dr + ((r * op >> 8) * (256 - dr) >> 8);
          g = dg + ((g * op >> 8) * (256 - dg) >> 8);
          b = db + ((b * op >> 8) * (256 - db) >> 8);
          break;
        case Blend::kModulate:
          r = dr * (256 + ((r - 255) * op >> 8)) >> 8;
          g = dg * (256 + ((g - 255) * op >> 8)) >> 8;
          b = db * (256 + ((b - 255) * op >> 8)) >> 8;
          break;
        default:
          break;
      }
    }
    if (dither) {
      const int d = kBayer[y & 3][x & 3];
      r = std::min(255, r + (d >> 1));
      g = std::min(255, g + (d >> 2));
      b = std::min(255, b + (d >> 1));
    }
    return Raster::Pack565(r, g, b);
  }
};

Composer MakeComposer(const RenderState& r, const Shade& shade) {
  Composer c;
  c.blend = shade.blend;
  c.dither = r.dither;
  c.fogR = r.fogColour[0];
  c.fogG = r.fogColour[1];
  c.fogB = r.fogColour[2];
  return c;
}

inline int OpacityFixed(float opacity) {
  if (!(opacity > 0.0f)) return 0;
  if (opacity >= 1.0f) return 256;
  return (int)(opacity * 256.0f);
}

// Floor of log2 of a positive float, from its exponent bits.
inline int FloorLog2(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (int)((bits >> 23) & 0xFF) - 127;
}

struct Gradient {
  float dx, dy;
};

}  // namespace

// One pass of drawing into the buffers: the render state a call was made
// with, its clip cut to the rows this pass may touch, and the counters it
// adds to.
struct Pass {
  const RenderState& st;
  spindle::Rect clip;
  int rowsY0, rowsY1;  // the rows this pass may touch
  uint16_t* pixels;
  float* zbuf;
  int width;
  RasterStats& stats;

  template <bool kTextured, bool kBilinear>
  void Triangle(const Vertex* v[3], float opacity, const Shade& shade);
  void Rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
            float w, const float colour[4], float opacity, const Shade& shade);
  void Line(float x0, float y0, float x1, float y1, float w, const float colour[4],
            float opacity, const Shade& shade);
  void Clear(const spindle::Rect& area, uint16_t colour, bool clearColour, bool clearDepth);
};

// A call as kept for drawing later: what it draws, the index of the state
// it was made with, and its own data.
struct Raster::Command {
  enum class Kind : uint8_t { kClear, kTriangle, kRect, kLine };
  Kind kind = Kind::kTriangle;
  bool textured = false;
  bool clearColour = false, clearDepth = false;
  uint16_t clearValue = 0;
  uint32_t state = 0;
  float opacity = 1.0f;
  Shade shade;
  Vertex v[3];        // a triangle's corners, top to bottom
  float f[9];         // a rectangle's or a line's corners, texture coordinates and depth
  float colour[4];
  spindle::Rect area;  // a clear's rectangle
};

namespace {

// The state of kept calls: the render state and the clip.
struct StateEntry {
  RenderState render;
  Rect clip;
};

constexpr int kBandRows = 16;

// Draws a call in one pass.
void Execute(Pass& pass, const Raster::Command& c) {
  using Kind = Raster::Command::Kind;
  switch (c.kind) {
    case Kind::kClear:
      pass.Clear(c.area, c.clearValue, c.clearColour, c.clearDepth);
      break;
    case Kind::kTriangle: {
      const Vertex* v[3] = {&c.v[0], &c.v[1], &c.v[2]};
      if (!c.textured)
        pass.Triangle<false, false>(v, c.opacity, c.shade);
      else if (pass.st.bilinear)
        pass.Triangle<true, true>(v, c.opacity, c.shade);
      else
        pass.Triangle<true, false>(v, c.opacity, c.shade);
      break;
    }
    case Kind::kRect:
      pass.Rect(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5], c.f[6], c.f[7], c.f[8], c.colour,
                c.opacity, c.shade);
      break;
    case Kind::kLine:
      pass.Line(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.colour, c.opacity, c.shade);
      break;
  }
}

// Worker threads that share out the items of a job with the calling thread.
// The caller waits only for items a worker has taken, never for a worker
// that has not woken yet: on a busy machine a late worker finds the job
// done, and the job's number in the shared counter keeps it from taking an
// item of a later job with the earlier job's function.
class Workers {
 public:
  explicit Workers(int threads) {
    // A worker the system cannot start (its thread limit reached, no room
    // for a stack) is one fewer: the calling thread draws what the workers
    // it got do not.
    try {
      for (int i = 1; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Runs job(0) .. job(items - 1), each once, and returns when all are done.
  void Run(int items, const std::function<void(int)>& job) {
    uint32_t number;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      number = ++jobNumber_;
      job_ = &job;
      items_ = items;
      finished_.store(0);
      next_.store((uint64_t)number << 32);
    }
    wake_.notify_all();
    Work(number, job, items);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_.load() == items; });
  }

 private:
  // Takes items of job `number` while it has any left.
  void Work(uint32_t number, const std::function<void(int)>& job, int items) {
    for (;;) {
      uint64_t at = next_.load();
      do {
        if ((uint32_t)(at >> 32) != number || (int)(uint32_t)at >= items) return;
      } while (!next_.compare_exchange_weak(at, at + 1));
      job((int)(uint32_t)at);
      if (finished_.fetch_add(1) + 1 == items) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
      }
    }
  }
  void Loop() {
    uint32_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      int items;
      uint32_t number;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || jobNumber_ != seen; });
        if (stop_) return;
        seen = number = jobNumber_;
        job = job_;
        items = items_;
      }
      Work(number, *job, items);
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int items_ = 0;
  uint32_t jobNumber_ = 0;
  bool stop_ = false;
  std::atomic<uint64_t> next_{0};  // job number << 32 | next item
  std::atomic<int> finished_{0};
};

}  // namespace

// The calls kept for drawing, their states and the bins of the bands. The
// vectors keep their memory from frame to frame.
struct Raster::Queue {
  std::vector<Command> commands;
  std::vector<StateEntry> states;
  std::vector<std::vector<uint32_t>> bins;
  std::vector<RasterStats> bandStats;
  std::unique_ptr<Workers> workers;
};

Raster::Raster() : queue_(std::make_unique<Queue>()) {}
Raster::~Raster() = default;

uint16_t Raster::Pack565(int r, int g, int b) {
  return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xF8) >> 3));
}

bool Raster::Resize(int width, int height) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return false;
  queue_->commands.clear();
  queue_->states.clear();
  for (auto& bin : queue_->bins) bin.clear();
  width_ = width;
  height_ = height;
  colour_.assign((size_t)width * height, 0);
  depth_.assign((size_t)width * height, 0.0f);
  clip_ = {0, 0, width, height};
  queue_->bins.resize((size_t)(height + kBandRows - 1) / kBandRows);
  queue_->bandStats.resize(queue_->bins.size());
  return true;
}

void Raster::SetClip(const Rect& clip) {
  clip_.x0 = std::clamp(clip.x0, 0, width_);
  clip_.x1 = std::clamp(clip.x1, clip_.x0, width_);
  clip_.y0 = std::clamp(clip.y0, 0, height_);
  clip_.y1 = std::clamp(clip.y1, clip_.y0, height_);
}

void Raster::SetThreads(int threads) {
  threads = std::clamp(threads, 1, kMaxThreads);
  if (threads == threads_) return;
  Flush();
  queue_->workers.reset();
  threads_ = threads;
  if (threads_ > 1) queue_->workers = std::make_unique<Workers>(threads_);
}

bool Raster::KeepsCallsOf(const Texture* texture) const {
  for (const Command& c : queue_->commands)
    if (c.kind != Command::Kind::kClear && c.shade.texture == texture) return true;
  return false;
}

void Raster::SetKeepUntilRead(bool keep) {
  if (keep == keep_) return;
  Flush();
  keep_ = keep;
}

void Raster::Submit(Command& c, int y0, int y1) {
  if (threads_ <= 1 && !keep_) {
    Pass pass{*this, clip_, 0, height_, colour_.data(), depth_.data(), width_, stats};
    Execute(pass, c);
    return;
  }
  Queue& q = *queue_;
  // Kept from frame to frame with no whole clear between, the calls are
  // drawn once they fill this many, so that what is kept stays bounded.
  constexpr size_t kMostKept = 1u << 16;
  if (q.commands.size() >= kMostKept) Flush();
  const RenderState& now = *this;
  if (q.states.empty() || !(q.states.back().render == now) || q.states.back().clip.x0 != clip_.x0 ||
      q.states.back().clip.x1 != clip_.x1 || q.states.back().clip.y0 != clip_.y0 ||
      q.states.back().clip.y1 != clip_.y1)
    q.states.push_back({now, clip_});
  c.state = (uint32_t)(q.states.size() - 1);
  const uint32_t index = (uint32_t)q.commands.size();
  q.commands.push_back(c);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height_);
  for (int b = y0 / kBandRows; b * kBandRows < y1; ++b) q.bins[(size_t)b].push_back(index);
}

void Raster::Flush() {
  Queue& q = *queue_;
  if (q.commands.empty()) return;
  const int bands = (int)q.bins.size();
  for (RasterStats& s : q.bandStats) s = RasterStats();
  auto drawBand = [&](int b) {
    const int rows0 = b * kBandRows, rows1 = std::min(height_, rows0 + kBandRows);
    for (const uint32_t index : q.bins[(size_t)b]) {
      const Command& c = q.commands[index];
      const StateEntry& s = q.states[c.state];
      Rect clip = s.clip;
      clip.y0 = std::max(clip.y0, rows0);
      clip.y1 = std::min(clip.y1, rows1);
      if (clip.y0 >= clip.y1 && c.kind != Command::Kind::kClear) continue;
      Pass pass{s.render, clip, rows0, rows1, colour_.data(), depth_.data(), width_,
                q.bandStats[(size_t)b]};
      Execute(pass, c);
    }
  };
  if (q.workers)
    q.workers->Run(bands, drawBand);
  else
    for (int b = 0; b < bands; ++b) drawBand(b);
  for (const RasterStats& s : q.bandStats) {
    stats.pixelsDrawn += s.pixelsDrawn;
    stats.pixelsRejected += s.pixelsRejected;
  }
  q.commands.clear();
  q.states.clear();
  for (auto& bin : q.bins) bin.clear();
}

void Raster::Clear(const Rect& area, uint16_t colour, bool clearColour, bool clearDepth) {
  Command c;
  c.kind = Command::Kind::kClear;
  c.area = area;
  c.clearValue = colour;
  c.clearColour = clearColour;
  c.clearDepth = clearDepth;
  // A clear ignores the clip: over the whole frame, colour and depth, it
  // leaves nothing of the calls kept before it.
  if (keep_ && clearColour && clearDepth && area.x0 <= 0 && area.y0 <= 0 && area.x1 >= width_ &&
      area.y1 >= height_) {
    Queue& q = *queue_;
    q.commands.clear();
    q.states.clear();
    for (auto& bin : q.bins) bin.clear();
  }
  Submit(c, area.y0, area.y1);
}

void Raster::DrawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, float opacity,
                          const Shade& shade) {
  // Corners from top to bottom; a triangle without area or rows is not drawn.
  const Vertex* v[3] = {&a, &b, &c};
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  const float area = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[2]->x - v[0]->x) * (v[1]->y - v[0]->y);
  if (!(std::fabs(area) > 1e-6f) || !std::isfinite(area)) return;
  const int yStart = std::max(PixelEdge(v[0]->y), clip_.y0);
  const int yEnd = std::min(PixelEdge(v[2]->y), clip_.y1);
  if (yStart >= yEnd) return;
  ++stats.triangles;
  Command cmd;
  cmd.kind = Command::Kind::kTriangle;
  cmd.textured = shade.texture != nullptr && shade.texture->levelCount > 0;
  cmd.v[0] = *v[0];
  cmd.v[1] = *v[1];
  cmd.v[2] = *v[2];
  cmd.opacity = opacity;
  cmd.shade = shade;
  Submit(cmd, yStart, yEnd);
}

void Raster::DrawRect(float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                      float t1, float w, const float colour[4], float opacity,
                      const Shade& shade) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return;
  if (x0 == x1 || y0 == y1) return;
  const float lx = std::min(x0, x1), hx = std::max(x0, x1);
  const float ly = std::min(y0, y1), hy = std::max(y0, y1);
  const int xs = std::max(PixelEdge(lx), clip_.x0);
  const int xe = std::min(PixelEdge(hx), clip_.x1);
  const int ys = std::max(PixelEdge(ly), clip_.y0);
  const int ye = std::min(PixelEdge(hy), clip_.y1);
  if (xs >= xe || ys >= ye) return;
  ++stats.triangles;
  // The first one-to-one opaque draw of a picture makes its 5-6-5 copy.
  const Texture* tex = shade.texture;
  if (tex && tex->levelCount > 0 && tex->packed.empty() && shade.blend == Blend::kOpaque &&
      shade.alphaRef == 0 && !shade.textureAlpha && colour[0] >= 1.0f && colour[1] >= 1.0f &&
      colour[2] >= 1.0f && (s1 - s0) == (x1 - x0)) {
    const TexLevel& l = tex->levels[0];
    tex->packed.resize((size_t)l.width * l.height);
    for (size_t i = 0; i < tex->packed.size(); ++i) {
      const uint32_t t = l.texels[i];
      tex->packed[i] = Pack565((int)((t >> 16) & 0xFF), (int)((t >> 8) & 0xFF), (int)(t & 0xFF));
    }
  }
  Command cmd;
  cmd.kind = Command::Kind::kRect;
  const float f[9] = {x0, y0, x1, y1, s0, t0, s1, t1, w};
  std::copy(f, f + 9, cmd.f);
  std::copy(colour, colour + 4, cmd.colour);
  cmd.opacity = opacity;
  cmd.shade = shade;
  Submit(cmd, ys, ye);
}

void Raster::DrawLine(float x0, float y0, float x1, float y1, float w, const float colour[4],
                      float opacity, const Shade& shade) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return;
  Command cmd;
  cmd.kind = Command::Kind::kLine;
  const float f[5] = {x0, y0, x1, y1, w};
  std::copy(f, f + 5, cmd.f);
  std::copy(colour, colour + 4, cmd.colour);
  cmd.opacity = opacity;
  cmd.shade = shade;
  // Every pixel of the line lies in the rows of its ends, one row of
  // rounding either way.
  const float lo = std::clamp(std::min(y0, y1), -1e6f, 1e6f);
  const float hi = std::clamp(std::max(y0, y1), -1e6f, 1e6f);
  Submit(cmd, std::max((int)std::floor(lo) - 1, clip_.y0), std::min((int)std::floor(hi) + 2, clip_.y1));
}

void Pass::Clear(const spindle::Rect& area, uint16_t colour, bool clearColour, bool clearDepth) {
  const int x0 = std::clamp(area.x0, 0, width), x1 = std::clamp(area.x1, x0, width);
  const int y0 = std::clamp(area.y0, rowsY0, rowsY1), y1 = std::clamp(area.y1, y0, rowsY1);
  for (int y = y0; y < y1; ++y) {
    if (clearColour) std::fill_n(&pixels[(size_t)y * width + x0], x1 - x0, colour);
    if (clearDepth) std::fill_n(&zbuf[(size_t)y * width + x0], x1 - x0, 0.0f);
  }
}

template <bool kTextured, bool kBilinear>
void Pass::Triangle(const Vertex* v[3], float opacity, const Shade& shade) {
  // Corners from top to bottom.
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
  if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
  const Vertex& p0 = *v[0];
  const Vertex& p1 = *v[1];
  const Vertex& p2 = *v[2];

  const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
  const float e2x = p2.x - p0.x, e2y = p2.y - p0.y;
  const float area = e1x * e2y - e2x * e1y;
  if (!(std::fabs(area) > 1e-6f) || !std::isfinite(area)) return;
  const float inv = 1.0f / area;
  auto grad = [&](float a0, float a1, float a2) {
    const float d1 = a1 - a0, d2 = a2 - a0;
    return Gradient{(d1 * e2y - d2 * e1y) * inv, (d2 * e1x - d1 * e2x) * inv};
  };

  const int yStart = std::max(PixelEdge(p0.y), clip.y0);
  const int yEnd = std::min(PixelEdge(p2.y), clip.y1);
  if (yStart >= yEnd) return;

  const Gradient gw = grad(p0.w, p1.w, p2.w);
  const Gradient gr = grad(p0.r, p1.r, p2.r);
  const Gradient gg = grad(p0.g, p1.g, p2.g);
  const Gradient gb = grad(p0.b, p1.b, p2.b);
  const Gradient ga = grad(p0.a, p1.a, p2.a);
  const Gradient gs = grad(p0.specular, p1.specular, p2.specular);
  Gradient gu{0, 0}, gv{0, 0};
  float u0 = 0, v0 = 0;
  if constexpr (kTextured) {
    u0 = p0.u * p0.w;
    v0 = p0.v * p0.w;
    gu = grad(u0, p1.u * p1.w, p2.u * p2.w);
    gv = grad(v0, p1.v * p1.w, p2.v * p2.w);
  }

  const Texture* tex = shade.texture;
  const float tw0 = kTextured ? (float)tex->levels[0].width : 0.0f;
  const float th0 = kTextured ? (float)tex->levels[0].height : 0.0f;
  const int maxLevel = kTextured ? (st.mipmap ? tex->levelCount - 1 : 0) : 0;
  const bool useFog = shade.fog && st.fogMode != FogMode::kNone;
  const Composer comp = MakeComposer(st, shade);
  const int opFixed = OpacityFixed(opacity);
  // Behind the scene the test compares depth 0 (the farthest) with the
  // buffer: it passes only where nothing was drawn.
  const bool depthTest = st.depthTest || st.behindScene;
  const float wTestScale = st.behindScene ? 0.0f : 1.0f;
  const DepthOut depthOut(st);
  const int specR = shade.specularColour[0], specG = shade.specularColour[1],
            specB = shade.specularColour[2];
  const bool texAlpha = kTextured && shade.textureAlpha;
  const int alphaRef = kTextured ? shade.alphaRef : 0;
  // Most of a race frame is opaque, unlit by specular and without alpha: it
  // takes a straight path that shades the channels side by side.
  // Opaque and alpha-blended pixels without specular take a path that
  // shades the channels side by side.
  const bool fast = (shade.blend == Blend::kOpaque || shade.blend == Blend::kAlpha) && !shade.specular;
  const bool blendAlpha = shade.blend == Blend::kAlpha;
  const __m128i fogColour16 = _mm_setr_epi16((short)st.fogColour[2], (short)st.fogColour[1],
                                             (short)st.fogColour[0], 0, 0, 0, 0, 0);

  const float invLong = 1.0f / e2y;  // e2y > 0: the area is not zero
  const float dxLong = e2x * invLong;
  const float dxTop = e1y > 0.0f ? e1x / e1y : 0.0f;
  const float dxBottom = p2.y > p1.y ? (p2.x - p1.x) / (p2.y - p1.y) : 0.0f;

  uint32_t drawn = 0, rejected = 0;
  for (int y = yStart; y < yEnd; ++y) {
    const float yc = (float)y + 0.5f;
    const float xLong = p0.x + (yc - p0.y) * dxLong;
    const float xShort = yc < p1.y ? p0.x + (yc - p0.y) * dxTop : p1.x + (yc - p1.y) * dxBottom;
    const float left = std::min(xLong, xShort), right = std::max(xLong, xShort);
    const int xs = std::max(PixelEdge(left), clip.x0);
    const int xe = std::min(PixelEdge(right), clip.x1);
    if (xs >= xe) continue;
    const int count = xe - xs;

    const float ox = (float)xs + 0.5f - p0.x, oy = yc - p0.y;
    float w = p0.w + gw.dx * ox + gw.dy * oy;
    uint16_t* dst = &pixels[(size_t)y * width];
    float* zb = &zbuf[(size_t)y * width];

    // The row's first segments hidden behind nearer pixels are passed before
    // any of its set-up: a row hidden whole costs no more than its depth
    // test. w steps past them as the segments below step it.
    int x = xs;
    int hiddenSegments = 0;
    if (depthTest) {
      while (x < xe) {
        const int n = std::min(kSegment, xe - x);
        if (!SpanHidden(zb + x, n, w * wTestScale, gw.dx * wTestScale)) break;
        w = w + gw.dx * (float)n;
        x += n;
        ++hiddenSegments;
      }
      rejected += (uint32_t)(x - xs);
      if (x == xe) continue;
    }

    // Colours, specular and opacity step linearly; both ends are clamped so
    // that no pixel between them leaves the range.
    const float last = (float)(count - 1);
    const float invLast = count > 1 ? 1.0f / last : 0.0f;
    auto span = [&](float a0, const Gradient& g, int32_t& start, int32_t& step, bool unit) {
      const float s = a0 + g.dx * ox + g.dy * oy;
      const float e = s + g.dx * last;
      start = unit ? ToFixed255(s) : (int32_t)(std::clamp(s, 0.0f, 1.0f) * (256.0f * 65536.0f));
      const int32_t end =
          unit ? ToFixed255(e) : (int32_t)(std::clamp(e, 0.0f, 1.0f) * (256.0f * 65536.0f));
      step = StepToFixed((float)(end - start) * invLast);
    };
    int32_t cr, dcr, cg, dcg, cb, dcb, ca, dca, cs = 0, dcs = 0;
    span(p0.r, gr, cr, dcr, true);
    span(p0.g, gg, cg, dcg, true);
    span(p0.b, gb, cb, dcb, true);
    span(p0.a, ga, ca, dca, false);
    if (shade.specular) span(p0.specular, gs, cs, dcs, true);

    float U = 0, V = 0;
    if constexpr (kTextured) {
      U = u0 + gu.dx * ox + gu.dy * oy;
      V = v0 + gv.dx * ox + gv.dy * oy;
      // Every segment passed was a whole one.
      for (int i = 0; i < hiddenSegments; ++i) {
        U = U + gu.dx * (float)kSegment;
        V = V + gv.dx * (float)kSegment;
      }
    }
    // The integers step past the hidden pixels by whole multiples, as they
    // wrap.
    const int passed = x - xs;
    cr = AddSteps(cr, dcr, passed);
    cg = AddSteps(cg, dcg, passed);
    cb = AddSteps(cb, dcb, passed);
    ca = AddSteps(ca, dca, passed);
    cs = AddSteps(cs, dcs, passed);

    __m128i colour32 = _mm_setr_epi32(cb, cg, cr, 0);
    const __m128i colourStep = _mm_setr_epi32(dcb, dcg, dcr, 0);
    const __m128i* const ditherRow = DitherRow(st.dither, y);
    float iw = 0.0f;
    int fog = 0;
    bool iwKnown = false;
    bool tested = depthTest;  // the segment at x is known to show
    while (x < xe) {
      const int n = std::min(kSegment, xe - x);
      const float wEnd = w + gw.dx * (float)n;
      // A segment hidden behind nearer pixels costs no texture, fog or
      // perspective set-up: everything that steps along it steps past it.
      const bool known = tested;
      tested = false;
      if (depthTest && !known && SpanHidden(zb + x, n, w * wTestScale, gw.dx * wTestScale)) {
        rejected += (uint32_t)n;
        x += n;
        for (int i = 0; i < n; ++i) colour32 = _mm_add_epi32(colour32, colourStep);
        cr = AddSteps(cr, dcr, n);
        cg = AddSteps(cg, dcg, n);
        cb = AddSteps(cb, dcb, n);
        ca = AddSteps(ca, dca, n);
        cs = AddSteps(cs, dcs, n);
        if constexpr (kTextured) {
          U = U + gu.dx * (float)n;
          V = V + gv.dx * (float)n;
        }
        w = wEnd;
        iwKnown = false;
        continue;
      }
      if (!iwKnown) {
        iw = 1.0f / w;
        fog = useFog ? FogAmount(st, iw) : 0;
        iwKnown = true;
      }
      const float iwEnd = 1.0f / wEnd;
      int fogEnd = 0, fogStep = 0;
      if (useFog) {
        fogEnd = FogAmount(st, iwEnd);
        fogStep = (fogEnd - fog) * kReciprocal.of[n] >> 8;
      }
      int32_t fogAcc = fog << 8;

      const TexLevel* level = nullptr;
      uint32_t s = 0, t = 0;
      int32_t ds = 0, dt = 0;
      if constexpr (kTextured) {
        const float u = U * iw, vv = V * iw;
        int lod = 0;
        if (maxLevel > 0) {
          const float dudx = (gu.dx - u * gw.dx) * iw * tw0;
          const float dvdx = (gv.dx - vv * gw.dx) * iw * th0;
          const float dudy = (gu.dy - u * gw.dy) * iw * tw0;
          const float dvdy = (gv.dy - vv * gw.dy) * iw * th0;
          const float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
          if (rho2 > 1.0f && std::isfinite(rho2)) lod = std::min(FloorLog2(rho2) >> 1, maxLevel);
        }
        level = &tex->levels[lod];
        const float lw = (float)level->width * 65536.0f, lh = (float)level->height * 65536.0f;
        const float UEnd = U + gu.dx * (float)n, VEnd = V + gv.dx * (float)n;
        const float sf = u * lw, tf = vv * lh;
        const float sEnd = UEnd * iwEnd * lw, tEnd = VEnd * iwEnd * lh;
        if (!std::isfinite(sf) || !std::isfinite(tf) || !std::isfinite(sEnd) ||
            !std::isfinite(tEnd) || std::fabs(sf) > 1e15f || std::fabs(tf) > 1e15f)
          break;
        const float invN = 1.0f / (float)n;
        ds = StepToFixed((sEnd - sf) * invN);
        dt = StepToFixed((tEnd - tf) * invN);
        s = (uint32_t)(int64_t)sf;
        t = (uint32_t)(int64_t)tf;
        if constexpr (kBilinear) {
          s -= 0x8000;
          t -= 0x8000;
        }
        U = UEnd;
        V = VEnd;
      }

      if (fast) {
        const bool test = depthTest;
        const LevelRegs lr = kTextured ? LevelRegs(*level) : LevelRegs(TexLevel());
        uint16_t* const row = dst;
        float* const zrow = zb;
        const uint32_t rejectedBefore = rejected;
        // The loop is made apart for blending and for the texel's alpha, so
        // that an opaque pixel steps nothing it does not use; the opacity
        // steps past the run at its end.
        auto run = [&](auto blending, auto alphaTested) {
          constexpr bool kBlend = decltype(blending)::value;
          constexpr bool kTexelAlpha = kTextured && decltype(alphaTested)::value;
          for (int i = 0; i < n; ++i, ++x) {
            if (!test || w * wTestScale >= zrow[x]) {
              const __m128i col16 =
                  _mm_packs_epi32(_mm_srli_epi32(colour32, 16), _mm_setzero_si128());
              __m128i c16;
              int op = kBlend ? (ca >> 16) * opFixed >> 8 : 256;
              bool draw = true;
              if constexpr (kTextured) {
                const __m128i texel = kBilinear ? SampleBilinear16(lr, s, t) : Widen(SamplePoint(lr, s, t));
                if constexpr (kTexelAlpha) {
                  const int ta = _mm_extract_epi16(texel, 3);
                  draw = ta >= alphaRef;
                  if (texAlpha) op = op * (ta + 1) >> 8;
                }
                c16 = _mm_srli_epi16(
                    _mm_mullo_epi16(texel, _mm_add_epi16(col16, _mm_set1_epi16(1))), 8);
              } else {
                c16 = col16;
              }
              if (draw) {
                c16 = Fog16(c16, fogColour16, fogAcc >> 9);
                if constexpr (kBlend) c16 = BlendAlpha16(c16, row[x], op >> 1);
                row[x] = Pack16(c16, ditherRow[x & 3]);
                depthOut(zrow[x], w);
              } else {
                ++rejected;
              }
            } else {
              ++rejected;
            }
            w += gw.dx;
            colour32 = _mm_add_epi32(colour32, colourStep);
            if constexpr (kBlend) ca += dca;
            fogAcc += fogStep;
            if constexpr (kTextured) {
              s += (uint32_t)ds;
              t += (uint32_t)dt;
            }
          }
          if constexpr (!kBlend) ca = AddSteps(ca, dca, n);
        };
        const bool texelAlpha = kTextured && (alphaRef > 0 || texAlpha);
        if (blendAlpha) {
          if (texelAlpha)
            run(std::true_type(), std::true_type());
          else
            run(std::true_type(), std::false_type());
        } else if (texelAlpha) {
          run(std::false_type(), std::true_type());
        } else {
          run(std::false_type(), std::false_type());
        }
        drawn += (uint32_t)n - (rejected - rejectedBefore);
        w = wEnd;
        iw = iwEnd;
        fog = fogEnd;
        continue;
      }
      for (int i = 0; i < n; ++i, ++x) {
        const bool visible = !depthTest || w * wTestScale >= zb[x];
        if (visible) {
          int r, g, b, op = (ca >> 16) * opFixed >> 8;
          bool draw = true;
          if constexpr (kTextured) {
            const uint32_t texel = kBilinear ? SampleBilinear(*level, s, t) : SamplePoint(*level, s, t);
            const int ta = (int)(texel >> 24);
            if (ta < alphaRef) draw = false;
            if (texAlpha) op = op * (ta + 1) >> 8;
            r = (int)((texel >> 16) & 0xFF) * ((cr >> 16) + 1) >> 8;
            g = (int)((texel >> 8) & 0xFF) * ((cg >> 16) + 1) >> 8;
            b = (int)(texel & 0xFF) * ((cb >> 16) + 1) >> 8;
          } else {
            r = cr >> 16;
            g = cg >> 16;
            b = cb >> 16;
          }
          if (draw) {
            if (shade.specular) {
              const int sp = (cs >> 16) + 1;
              r = std::min(255, r + (specR * sp >> 8));
              g = std::min(255, g + (specG * sp >> 8));
              b = std::min(255, b + (specB * sp >> 8));
            }
            if (useFog) comp.Fog(r, g, b, fogAcc >> 8);
            dst[x] = comp.Out(dst[x], r, g, b, op, x, y);
            depthOut(zb[x], w);
            ++drawn;
          } else {
            ++rejected;
          }
        } else {
          ++rejected;
        }
        w += gw.dx;
        cr += dcr;
        cg += dcg;
        cb += dcb;
        ca += dca;
        cs += dcs;
        fogAcc += fogStep;
        if constexpr (kTextured) {
          s += (uint32_t)ds;
          t += (uint32_t)dt;
        }
      }
      w = wEnd;
      iw = iwEnd;
      fog = fogEnd;
    }
  }
  stats.pixelsDrawn += drawn;
  stats.pixelsRejected += rejected;
}

void Pass::Rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                float w, const float colour[4], float opacity, const Shade& shade) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return;
  if (x0 == x1 || y0 == y1) return;
  const float lx = std::min(x0, x1), hx = std::max(x0, x1);
  const float ly = std::min(y0, y1), hy = std::max(y0, y1);
  const int xs = std::max(PixelEdge(lx), clip.x0);
  const int xe = std::min(PixelEdge(hx), clip.x1);
  const int ys = std::max(PixelEdge(ly), clip.y0);
  const int ye = std::min(PixelEdge(hy), clip.y1);
  if (xs >= xe || ys >= ye) return;

  const Texture* tex = shade.texture && shade.texture->levelCount > 0 ? shade.texture : nullptr;
  const Composer comp = MakeComposer(st, shade);
  const int cr = Clamp255((int)(colour[0] * 255.0f + 0.5f));
  const int cg = Clamp255((int)(colour[1] * 255.0f + 0.5f));
  const int cb = Clamp255((int)(colour[2] * 255.0f + 0.5f));
  const int baseOp = OpacityFixed(opacity);
  const float dsdx = (s1 - s0) / (x1 - x0), dtdy = (t1 - t0) / (y1 - y0);
  const bool useBilinear = st.bilinear && tex != nullptr;
  const TexLevel* level = tex ? &tex->levels[0] : nullptr;
  const int maxX = level ? level->width - 1 : 0, maxY = level ? level->height - 1 : 0;

  // Texel coordinates step in 16.16 fixed point along a row; filtering takes
  // the texel centres, and both ends clamp to the texture's edges.
  const float half = useBilinear ? 0.5f : 0.0f;
  const float sRow = s0 + ((float)xs + 0.5f - x0) * dsdx - half;
  const int32_t sStart = (int32_t)(std::clamp(sRow, -32768.0f, 32767.0f) * 65536.0f);
  const int32_t sStep = (int32_t)(std::clamp(dsdx, -32768.0f, 32767.0f) * 65536.0f);

  // Opaque and alpha-blended rectangles shade the channels side by side.
  const bool fast = shade.blend == Blend::kOpaque || shade.blend == Blend::kAlpha;
  const bool blendAlpha = shade.blend == Blend::kAlpha;
  const bool texelAlpha = level && (shade.alphaRef > 0 || shade.textureAlpha);
  const __m128i tint = _mm_setr_epi16((short)(cb + 1), (short)(cg + 1), (short)(cr + 1), 0, 0, 0, 0, 0);
  const __m128i flat16 = _mm_setr_epi16((short)cb, (short)cg, (short)cr, 0, 0, 0, 0, 0);
  // A picture drawn one to one, untinted and opaque, copies the texture's
  // 5-6-5 form where nothing is added to the texel.
  const uint16_t* packed =
      level && shade.blend == Blend::kOpaque && !texelAlpha && !st.dither && cr == 255 &&
              cg == 255 && cb == 255 &&
              tex->packed.size() == (size_t)level->width * (size_t)level->height
          ? tex->packed.data()
          : nullptr;

  const bool depthTest = st.depthTest || st.behindScene;
  const float wTest = st.behindScene ? 0.0f : w;
  const DepthOut depthOut(st);
  uint32_t drawn = 0, rejected = 0;
  for (int y = ys; y < ye; ++y) {
    const float tf = std::clamp(t0 + ((float)y + 0.5f - y0) * dtdy - half, -32768.0f, 32767.0f);
    const int32_t tFixed = (int32_t)(tf * 65536.0f);
    const int iy = tFixed >> 16;
    const uint32_t fy = (uint32_t)(tFixed >> 8) & 0xFF;
    const uint32_t* rowA = nullptr;
    const uint32_t* rowB = nullptr;
    if (level) {
      rowA = level->texels + ((size_t)std::clamp(iy, 0, maxY) << level->widthShift);
      rowB = level->texels + ((size_t)std::clamp(iy + 1, 0, maxY) << level->widthShift);
    }
    uint16_t* dst = &pixels[(size_t)y * width];
    float* zb = &zbuf[(size_t)y * width];
    int32_t s = sStart;
    // Texels one to one on their centres: every pixel is one texel, which
    // the filter would give unchanged.
    const bool rowExact = level && sStep == 0x10000 &&
                          (!useBilinear || ((((uint32_t)sStart >> 9) & 0x7F) == 0 && (fy >> 1) == 0));
    if (packed && rowExact) {
      const uint16_t* src = packed + ((size_t)std::clamp(iy, 0, maxY) << level->widthShift);
      for (int x = xs; x < xe; ++x, s += sStep) {
        if (depthTest && wTest < zb[x]) {
          ++rejected;
          continue;
        }
        dst[x] = src[std::clamp(s >> 16, 0, maxX)];
        depthOut(zb[x], w);
        ++drawn;
      }
      continue;
    }
    if (fast) {
      const __m128i* const ditherRow = DitherRow(st.dither, y);
      // Untinted opaque texels one to one: four pixels at a time where all
      // four lie on the texture and pass the depth test, the same bytes as
      // one at a time.
      if (rowExact && !blendAlpha && !texelAlpha && cr == 255 && cg == 255 && cb == 255) {
        const __m128i dither01 = _mm_unpacklo_epi64(ditherRow[0], ditherRow[1]);
        const __m128i dither23 = _mm_unpacklo_epi64(ditherRow[2], ditherRow[3]);
        const __m128 w4 = _mm_set1_ps(w), w4Test = _mm_set1_ps(wTest);
        const int ixStart = sStart >> 16;
        for (int x = xs; x < xe;) {
          const int ix = ixStart + (x - xs);
          if ((x & 3) == 0 && x + 4 <= xe && ix >= 0 && ix + 3 <= maxX &&
              (!depthTest || _mm_movemask_ps(_mm_cmpge_ps(w4Test, _mm_loadu_ps(zb + x))) == 0xF)) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + ix));
            const __m128i zero = _mm_setzero_si128();
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), dither01);
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), dither23);
            const __m128i p = _mm_packus_epi16(lo, hi);
            __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800)),
                             _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0))),
                _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F)));
            v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packs_epi32(v, v));
            if (depthOut.write)
              _mm_storeu_ps(zb + x, w4);
            else
              for (int k = 0; k < 4; ++k) depthOut(zb[x + k], w);
            drawn += 4;
            x += 4;
            continue;
          }
          if (depthTest && wTest < zb[x]) {
            ++rejected;
          } else {
            dst[x] = Pack16(Widen(rowA[std::clamp(ix, 0, maxX)]), ditherRow[x & 3]);
            depthOut(zb[x], w);
            ++drawn;
          }
          ++x;
        }
        continue;
      }
      for (int x = xs; x < xe; ++x, s += sStep) {
        if (depthTest && wTest < zb[x]) {
          ++rejected;
          continue;
        }
        __m128i c16 = flat16;
        int op = baseOp;
        if (level) {
          const int ix = s >> 16;
          __m128i texel;
          if (useBilinear && !rowExact)
            texel = Bilinear16(rowA, rowB, (uint32_t)std::clamp(ix, 0, maxX),
                               (uint32_t)std::clamp(ix + 1, 0, maxX), ((uint32_t)s >> 9) & 0x7F,
                               fy >> 1);
          else
            texel = Widen(rowA[std::clamp(ix, 0, maxX)]);
          if (texelAlpha) {
            const int ta = _mm_extract_epi16(texel, 3);
            if (ta < shade.alphaRef) {
              ++rejected;
              continue;
            }
            if (shade.textureAlpha) op = op * (ta + 1) >> 8;
          }
          c16 = _mm_srli_epi16(_mm_mullo_epi16(texel, tint), 8);
        }
        if (blendAlpha) c16 = BlendAlpha16(c16, dst[x], op >> 1);
        dst[x] = Pack16(c16, ditherRow[x & 3]);
        depthOut(zb[x], w);
        ++drawn;
      }
      continue;
    }
    for (int x = xs; x < xe; ++x, s += sStep) {
      if (depthTest && wTest < zb[x]) {
        ++rejected;
        continue;
      }
      int r = cr, g = cg, b = cb, op = baseOp;
      if (level) {
        const int ix = s >> 16;
        uint32_t texel;
        if (useBilinear) {
          const int xa = std::clamp(ix, 0, maxX), xb = std::clamp(ix + 1, 0, maxX);
          const uint32_t fx = (uint32_t)(s >> 8) & 0xFF;
          texel = Lerp32(Lerp32(rowA[xa], rowA[xb], fx), Lerp32(rowB[xa], rowB[xb], fx), fy);
        } else {
          texel = rowA[std::clamp(ix, 0, maxX)];
        }
        const int ta = (int)(texel >> 24);
        if (ta < shade.alphaRef) {
          ++rejected;
          continue;
        }
        if (shade.textureAlpha) op = op * (ta + 1) >> 8;
        r = (int)((texel >> 16) & 0xFF) * (cr + 1) >> 8;
        g = (int)((texel >> 8) & 0xFF) * (cg + 1) >> 8;
        b = (int)(texel & 0xFF) * (cb + 1) >> 8;
      }
      dst[x] = comp.Out(dst[x], r, g, b, op, x, y);
      depthOut(zb[x], w);
      ++drawn;
    }
  }
  stats.pixelsDrawn += drawn;
  stats.pixelsRejected += rejected;
}

void Pass::Line(float x0, float y0, float x1, float y1, float w, const float colour[4],
                float opacity, const Shade& shade) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return;
  // Lines far outside the frame are cut to a box around it before stepping.
  const float limit = 8192.0f;
  if (std::fabs(x0) > limit || std::fabs(y0) > limit || std::fabs(x1) > limit ||
      std::fabs(y1) > limit)
    return;
  const float dx = x1 - x0, dy = y1 - y0;
  const int steps = (int)std::ceil(std::max(std::fabs(dx), std::fabs(dy)));
  if (steps <= 0) return;
  const Composer comp = MakeComposer(st, shade);
  const int r = Clamp255((int)(colour[0] * 255.0f + 0.5f));
  const int g = Clamp255((int)(colour[1] * 255.0f + 0.5f));
  const int b = Clamp255((int)(colour[2] * 255.0f + 0.5f));
  const int op = OpacityFixed(opacity);
  const float sx = dx / (float)steps, sy = dy / (float)steps;
  const bool depthTest = st.depthTest || st.behindScene;
  const float wTest = st.behindScene ? 0.0f : w;
  const DepthOut depthOut(st);
  for (int i = 0; i < steps; ++i) {
    const int x = -CeilToInt(-(x0 + sx * ((float)i + 0.5f)));
    const int y = -CeilToInt(-(y0 + sy * ((float)i + 0.5f)));
    if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) continue;
    const size_t at = (size_t)y * width + x;
    if (depthTest && wTest < zbuf[at]) {
      ++stats.pixelsRejected;
      continue;
    }
    pixels[at] = comp.Out(pixels[at], r, g, b, op, x, y);
    depthOut(zbuf[at], w);
    ++stats.pixelsDrawn;
  }
}

}  // namespace spindle
