// The software rasteriser behind the Spindle device libraries: a 16-bit 5-6-5
// colour buffer with a depth buffer, perspective-correct textured Gouraud
// triangles with specular, fog, blending, colour keys, bilinear filtering and
// mip levels, and the screen-space rectangles, triangles and lines of the
// game's overlay.
//
// Coordinates here are the frame's own: x to the right, y downwards from the
// top row, pixel (i, j) covering [i, i+1) x [j, j+1). The device layer turns
// the engine's coordinates (origin at the bottom left, y upwards) into these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace spindle {

// One mip level of a converted texture: 32-bit texels A, R, G, B from the
// high byte down, rows top to bottom.
struct TexLevel {
  const uint32_t* texels = nullptr;
  int width = 0, height = 0;
  int widthShift = 0;
  uint32_t widthMask = 0, heightMask = 0;
};

constexpr int kMaxTexLevels = 9;

// A texture converted for drawing: level 0 and the mip levels that follow it.
struct Texture {
  std::vector<uint32_t> storage;
  TexLevel levels[kMaxTexLevels];
  int levelCount = 0;
  bool hasAlpha = false;  // some texel is not fully opaque (alpha format or colour key)
  // Level 0 in 5-6-5, made when the texture is first drawn one to one as an
  // opaque picture (a backdrop): such draws copy it.
  mutable std::vector<uint16_t> packed;
};

enum class Blend : uint8_t {
  kOpaque,    // the source replaces the frame
  kAlpha,     // frame + (source - frame) x opacity
  kAdd,       // frame + source x opacity
  kScreen,    // frame + source x opacity x (1 - frame)
  kModulate,  // frame x (1 + (source - 1) x opacity)
};

enum class FogMode : uint8_t { kNone, kLinear, kExponential };

// How the pixels of one primitive are shaded; built from the current material
// and texture by the device layer.
struct Shade {
  const Texture* texture = nullptr;  // null: untextured
  Blend blend = Blend::kOpaque;
  int alphaRef = 0;            // texels with alpha (0..255) below this are not drawn
  bool textureAlpha = false;   // texel alpha scales the opacity (blended modes)
  bool specular = false;       // add the interpolated specular intensity
  bool fog = true;             // primitives of the overlay are never fogged
  uint8_t specularColour[3] = {255, 255, 255};
};

// A corner of a triangle in frame coordinates. w is 1 / depth (larger is
// nearer); colours are 0..1 and already include the material's colour.
struct Vertex {
  float x, y, w;
  float u, v;
  float r, g, b, a;
  float specular;
};

struct Rect {
  int x0, y0, x1, y1;  // half-open
};

// Counters the device reports in the engine's statistics block.
struct RasterStats {
  uint32_t triangles = 0;
  uint32_t pixelsDrawn = 0;
  uint32_t pixelsRejected = 0;
};

// The render state a primitive is drawn with.
struct RenderState {
  bool depthTest = false;
  bool depthWrite = false;
  // Drawn behind everything the frame holds: only into pixels whose depth is
  // still the clear value, whatever the depth test says (a backdrop drawn
  // after the scene). A pixel drawn without depth writing no longer has it.
  bool behindScene = false;
  bool bilinear = false;
  bool mipmap = false;
  bool dither = false;
  FogMode fogMode = FogMode::kNone;
  float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 0.0f;
  float fogScale = 1.0f;  // 1 / (fogEnd - fogStart), set with them
  uint8_t fogColour[3] = {0, 0, 0};
  bool operator==(const RenderState&) const = default;
};

// With one thread every call draws at once. With more, the calls are kept
// in bins of screen bands, in the order they came, and Flush draws the bands
// on worker threads: every row of a primitive is computed from the row alone,
// so a frame is the same bytes for any thread count. Nothing drawn can be
// read back before Flush; the textures of kept calls must stay as they are
// until then.
class Raster : public RenderState {
 public:
  Raster();
  ~Raster();
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  // Allocates the colour and depth buffers; false for sizes outside 1..4096.
  // Calls not yet drawn are dropped.
  bool Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Threads that draw (1..kMaxThreads; 1 draws every call at once). Calls
  // kept so far are drawn first.
  void SetThreads(int threads);
  int Threads() const { return threads_; }
  static constexpr int kMaxThreads = 64;
  // Draws every call kept; the buffers are then complete.
  void Flush();
  // Whether a call kept reads this texture: it must stay as it is until
  // Flush.
  bool KeepsCallsOf(const Texture* texture) const;

  // Keeping until read: calls are kept with any thread count and from one
  // frame to the next, until Flush, and a clear of the whole frame's colour
  // and depth drops the calls kept before it, whose every pixel it would
  // overwrite before anything read them. For a device whose frames nobody
  // sees but when they are written out. Calls kept so far are drawn first.
  void SetKeepUntilRead(bool keep);
  bool KeepsUntilRead() const { return keep_; }

  const uint16_t* Pixels() const { return colour_.data(); }
  uint16_t* MutablePixels() { return colour_.data(); }
  const float* Depth() const { return depth_.data(); }

  // Drawing is limited to this rectangle (clamped to the frame).
  void SetClip(const Rect& clip);
  const Rect& Clip() const { return clip_; }

  void Clear(const Rect& area, uint16_t colour, bool clearColour, bool clearDepth);

  // A triangle with perspective-correct texture coordinates (u, v of level 0
  // in texture units: 1 spans the texture, repeating) and linear colours.
  void DrawTriangle(const Vertex& a, const Vertex& b, const Vertex& c, float opacity,
                    const Shade& shade);

  // An axis-parallel rectangle [x0, x1) x [y0, y1) at depth w; texture
  // coordinates in texels of level 0, (s0, t0) at the corner (x0, y0) and
  // (s1, t1) at (x1, y1), clamped to the texture's edges.
  void DrawRect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                float w, const float colour[4], float opacity, const Shade& shade);

  // A one-pixel line from (x0, y0) to (x1, y1), the end point excluded.
  void DrawLine(float x0, float y0, float x1, float y1, float w, const float colour[4],
                float opacity, const Shade& shade);

  // Counters of what was drawn; the pixel counts are complete after Flush.
  RasterStats stats;

  static uint16_t Pack565(int r, int g, int b);

  struct Command;

 private:
  struct Queue;
  // Draws the call at once or keeps it in the bins of its rows [y0, y1).
  void Submit(Command& command, int y0, int y1);

  int width_ = 0, height_ = 0;
  std::vector<uint16_t> colour_;
  std::vector<float> depth_;
  Rect clip_{0, 0, 0, 0};
  int threads_ = 1;
  bool keep_ = false;
  std::unique_ptr<Queue> queue_;
};

// Expands a 5-6-5 pixel to 8-bit channels with the high bits repeated.
inline void Unpack565(uint16_t p, int& r, int& g, int& b) {
  r = ((p >> 8) & 0xF8) | (p >> 13);
  g = ((p >> 3) & 0xFC) | ((p >> 9) & 0x3);
  b = ((p << 3) & 0xF8) | ((p >> 2) & 0x7);
}

}  // namespace spindle
