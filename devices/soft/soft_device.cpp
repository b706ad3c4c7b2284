// The 50 operations of the Spindle device libraries over the software
// rasteriser. Built twice: "Spindle Glide" (SPINDLE_DRIVER_KIND 0, the
// cabinet's card class) and "Spindle Software" (kind 2). Both draw the same
// way; they differ in the driver kind, the version texts and capability group
// 0 bit 0x1000, which the device selection needs to list a kind-0 library.
#define N3D_DEVICE_LIBRARY_BUILD
#include "engine/device/n3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "devices/soft/soft_cpus.h"
#include "devices/soft/soft_present.h"
#include "devices/soft/soft_raster.h"
#include "devices/soft/soft_texture.h"

#ifndef SPINDLE_DRIVER_KIND
#error "SPINDLE_DRIVER_KIND must be 0 (Spindle Glide) or 2 (Spindle Software)"
#endif

namespace {

using namespace spindle;

#if SPINDLE_DRIVER_KIND == 0
constexpr const char* kVersionText = "Spindle Glide 1.0";
constexpr const char* kDeviceVersion = "Spindle Glide 1.0 (software rasteriser)";
constexpr uint32_t kCap0Kind = N3D_CAP0_VOODOO;
#else
constexpr const char* kVersionText = "Spindle Software 1.0";
constexpr const char* kDeviceVersion = "Spindle Software 1.0 (software rasteriser)";
constexpr uint32_t kCap0Kind = 0;
#endif
constexpr const char* kHardwareVersion = "Spindle rasteriser: 16-bit 5-6-5 colour, depth buffer";

// Render-state bits with a meaning here (see the device header).
constexpr uint32_t kStateDepthTest = 0x1;
constexpr uint32_t kStateDepthWrite = 0x2;
constexpr uint32_t kStateBilinear = 0x20;
constexpr uint32_t kStateMipmap = 0x800;
constexpr uint32_t kStateFog = 0x1000;
constexpr uint32_t kStateDither = 0x2000;
// The sky of the software device is drawn after the scene with this on:
// it fills only what the scene left empty.
constexpr uint32_t kStateBehindScene = 0x4000;

// Render values.
constexpr uint32_t kValueFogStart = 0, kValueFogEnd = 1, kValueFogDensity = 2;
constexpr uint32_t kValueFogRed = 3, kValueFogGreen = 4, kValueFogBlue = 5;
constexpr uint32_t kValueOverlayDepth = 7;
constexpr uint32_t kValueCount = 32;

// Material flags.
constexpr uint32_t kMatTranslucent = 0x1;
constexpr uint32_t kMatTextureAlpha = 0x10;
constexpr uint32_t kMatAdd = 0x80;
constexpr uint32_t kMatEffectSlot = 0x800;
constexpr uint32_t kMatModulate = 0x40000;
constexpr uint32_t kMatScreen = 0x80000;

struct ModeSize {
  uint16_t width, height;
};
constexpr ModeSize kModes[] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}};

// The alpha formats the rasteriser reads: 6, 7, 9, 11 and 12.
constexpr uint32_t kAlphaFormatCount = 5;

// Coordinates further out than this are not drawn (the engine clips its
// triangles to the view volume; this keeps stray values from the fixed point).
constexpr float kGuardBand = 16384.0f;

float Unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

float FloatBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// What the device keeps of a texture record: the converted texels and the
// record fields they were made from, so that a record filled or changed
// after it was registered is converted again when next drawn.
struct DeviceTexture {
  bool dirty = true;
  bool valid = false;
  const void* pixels = nullptr;
  const uint8_t* palette = nullptr;
  void** mips = nullptr;
  uint32_t width = 0, height = 0, format = 0, flags = 0;
  float key[3] = {0, 0, 0};
  uintptr_t paletteGeneration = 0;
  Texture converted;
};

struct Device {
  bool started = false;
  bool initialised = false;
  N3D_DISPLAYMODE* mode = nullptr;
  Raster raster;
  std::vector<uint16_t> front;  // the last frame EndScene showed
  // Without a window nothing shows the frames: each is drawn only when it is
  // written out (DumpFrame), and front is then brought up to date.
  bool frontBehind = false;
  Presenter presenter;
  GammaLut lut;

  N3D_VIEWPORT* viewport = nullptr;
  N3D_MATERIAL* material = nullptr;
  N3D_TEXTURE* texture = nullptr;
  std::unordered_map<const N3D_TEXTURE*, std::unique_ptr<DeviceTexture>> textures;

  uint32_t state = 0;
  uint32_t values[kValueCount] = {};
  FogMode fogMode = FogMode::kNone;
  float lineColour[4] = {1, 1, 1, 1};
  std::vector<Vertex> screen;  // the vertex range of one TL call, in frame coordinates

  RasterStats reported;  // what the statistics block has been told this frame
};

Device& Dev() {
  static Device device;
  return device;
}

N3D_RENDERSTATS* Stats() {
  Device& d = Dev();
  return d.initialised && d.mode ? d.mode->stats : nullptr;
}

void ApplyState() {
  Device& d = Dev();
  Raster& r = d.raster;
  r.depthTest = (d.state & kStateDepthTest) != 0;
  r.depthWrite = (d.state & kStateDepthWrite) != 0;
  r.bilinear = (d.state & kStateBilinear) != 0;
  r.mipmap = (d.state & kStateMipmap) != 0;
  r.dither = (d.state & kStateDither) != 0;
  r.behindScene = (d.state & kStateBehindScene) != 0;
  r.fogMode = (d.state & kStateFog) ? d.fogMode : FogMode::kNone;
  r.fogStart = FloatBits(d.values[kValueFogStart]);
  r.fogEnd = FloatBits(d.values[kValueFogEnd]);
  r.fogDensity = FloatBits(d.values[kValueFogDensity]);
  if (!std::isfinite(r.fogStart)) r.fogStart = 0.0f;
  if (!std::isfinite(r.fogEnd)) r.fogEnd = 0.0f;
  if (!std::isfinite(r.fogDensity) || r.fogDensity < 0.0f) r.fogDensity = 0.0f;
  r.fogScale = r.fogEnd > r.fogStart ? 1.0f / (r.fogEnd - r.fogStart) : 0.0f;
  for (int c = 0; c < 3; ++c)
    r.fogColour[c] = (uint8_t)std::lround(Unit(FloatBits(d.values[kValueFogRed + c])) * 255.0f);
}

// The current viewport's rectangle in frame rows (the engine's y runs up from
// the bottom of the display); the whole frame without a viewport.
Rect ViewportRect(N3D_VIEWPORT* viewport) {
  const Raster& r = Dev().raster;
  if (!viewport) return {0, 0, r.Width(), r.Height()};
  const N3D_VIEWPORTHEAD* h = N3D_ViewportHead(viewport);
  const int top = r.Height() - ((int)h->y + (int)h->height);
  return {(int)h->x, top, (int)h->x + (int)h->width, top + (int)h->height};
}

void ApplyViewport() {
  Device& d = Dev();
  d.raster.SetClip(ViewportRect(d.viewport));
}

float OverlayDepth() {
  const float w = FloatBits(Dev().values[kValueOverlayDepth]);
  return std::isfinite(w) ? w : 1.0f;
}

// The converted form of a texture record, converted again when the record or
// its palette changed; null when the record cannot be drawn.
const Texture* PrepareTexture(N3D_TEXTURE* record) {
  if (!record) return nullptr;
  Device& d = Dev();
  std::unique_ptr<DeviceTexture>& slot = d.textures[record];
  if (!slot) slot = std::make_unique<DeviceTexture>();
  DeviceTexture& t = *slot;
  const N3D_PALETTEENTRY* entry = record->paletteEntry;
  const uint8_t* palette = entry && entry->palette ? entry->palette : record->palette;
  const uintptr_t generation = entry ? entry->device[0] : 0;
  const bool same = !t.dirty && t.pixels == record->pixels && t.palette == palette &&
                    t.mips == record->mipLevels && t.width == record->width &&
                    t.height == record->height && t.format == record->format &&
                    t.flags == record->flags && t.paletteGeneration == generation &&
                    std::memcmp(t.key, record->colourKey, sizeof t.key) == 0;
  if (!same) {
    // Calls kept for drawing may still read the old texels.
    if (d.raster.KeepsCallsOf(&t.converted)) d.raster.Flush();
    t.valid = ConvertTexture(*record, palette, t.converted);
    t.dirty = false;
    t.pixels = record->pixels;
    t.palette = palette;
    t.mips = record->mipLevels;
    t.width = record->width;
    t.height = record->height;
    t.format = record->format;
    t.flags = record->flags;
    t.paletteGeneration = generation;
    std::memcpy(t.key, record->colourKey, sizeof t.key);
    if (N3D_RENDERSTATS* s = Stats()) {
      const uint32_t bytes = (uint32_t)(t.converted.storage.size() * sizeof(uint32_t));
      ++s->textureLoads;
      s->textureBytesSinceReport += bytes;
      s->textureBytesTotal += bytes;
    }
  }
  return t.valid ? &t.converted : nullptr;
}

// How the current material and texture shade a primitive.
struct Look {
  Shade shade;
  float opacity = 1.0f;
  float diffuse[3] = {1, 1, 1};
};

enum class Primitive { kTriangles, kTexturedRect, kColour };

Look CurrentLook(Primitive primitive) {
  Device& d = Dev();
  Look look;
  const N3D_MATERIAL* m = d.material;
  const uint32_t flags = m ? m->flags : 0;
  const uint32_t mode = m ? m->shadingMode : 9;
  if (m) {
    look.opacity = Unit(1.0f - m->transparency);
    for (int c = 0; c < 3; ++c) look.diffuse[c] = Unit(m->diffuse[c]);
  }
  const Texture* tex = nullptr;
  if (primitive == Primitive::kTexturedRect ||
      (primitive == Primitive::kTriangles && mode >= 5))
    tex = PrepareTexture(d.texture);
  Shade& s = look.shade;
  s.texture = tex;
  s.fog = primitive == Primitive::kTriangles;
  if (primitive == Primitive::kTriangles && m && mode >= 2 && (mode & 1) == 0) {
    s.specular = true;
    for (int c = 0; c < 3; ++c) s.specularColour[c] = (uint8_t)std::lround(Unit(m->specular[c]) * 255.0f);
  }
  const bool texAlpha = tex && tex->hasAlpha;
  if (flags & kMatAdd)
    s.blend = Blend::kAdd;
  else if (flags & kMatScreen)
    s.blend = Blend::kScreen;
  else if (flags & kMatModulate)
    s.blend = Blend::kModulate;
  else if (look.opacity < 1.0f ||
           (texAlpha && ((flags & (kMatTranslucent | kMatTextureAlpha)) || mode == 5 || mode == 6)))
    s.blend = Blend::kAlpha;
  s.textureAlpha = texAlpha && s.blend != Blend::kOpaque;
  s.alphaRef = texAlpha ? (s.blend == Blend::kOpaque ? 128 : 1) : 0;
  return look;
}

void CountMaterialChange() {
  if (N3D_RENDERSTATS* s = Stats()) ++s->materialChanges;
}

// Frame coordinates of the engine's transformed vertex; false when it lies
// behind the eye or outside the guard band.
bool ToScreen(const N3D_CACHEVERTEX& c, const N3D_VIEWPORTHEAD* vp, int frameHeight, Vertex& out) {
  if (!(c.z > 1e-6f) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
    return false;
  const float iz = 1.0f / c.z;
  float vx = 0, vy = 0, vw = (float)Dev().raster.Width(), vh = (float)frameHeight;
  if (vp) {
    vx = vp->x;
    vy = vp->y;
    vw = vp->width;
    vh = vp->height;
  }
  out.x = vx + vw * (1.0f - c.x * iz) * 0.5f;
  out.y = (float)frameHeight - (vy + vh * (1.0f + c.y * iz) * 0.5f);
  if (!(std::fabs(out.x) < kGuardBand) || !(std::fabs(out.y) < kGuardBand)) return false;
  out.w = iz;
  out.u = c.u;
  out.v = c.v;
  out.r = Unit(c.r);
  out.g = Unit(c.g);
  out.b = Unit(c.b);
  out.a = 1.0f;
  out.specular = Unit(c.specular);
  return true;
}

void DrawTriangles(const N3D_TRIANGLE* triangles, uint32_t count, const N3D_CACHEVERTEX* vertices,
                   uint32_t vertexCount, uint32_t first, const N3D_TEXCOORD* texcoords,
                   uint32_t texcoordCount) {
  Device& d = Dev();
  if (!d.initialised || !triangles || !vertices || count == 0 || vertexCount == 0) return;
  const Look look = CurrentLook(Primitive::kTriangles);
  const N3D_VIEWPORTHEAD* vp = d.viewport ? N3D_ViewportHead(d.viewport) : nullptr;
  const int height = d.raster.Height();

  // Every vertex of the range once; a vertex that cannot be placed marks its
  // triangles undrawable (w = 0).
  d.screen.resize(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    Vertex& s = d.screen[i];
    if (!ToScreen(vertices[first + i], vp, height, s)) {
      s.w = 0.0f;
      continue;
    }
    s.r *= look.diffuse[0];
    s.g *= look.diffuse[1];
    s.b *= look.diffuse[2];
  }
  // The second coordinate set gives the corners their texture coordinates,
  // except under an effect slot's material, whose generator wrote the
  // vertices' own.
  const bool secondSet = texcoords && texcoordCount > 0 && d.material &&
                         !(d.material->flags & kMatEffectSlot);
  for (uint32_t t = 0; t < count; ++t) {
    const N3D_TRIANGLE& tri = triangles[t];
    Vertex corner[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
      const uint32_t index = tri.v[k];
      if (index < first || index - first >= vertexCount) {
        ok = false;
        break;
      }
      corner[k] = d.screen[index - first];
      if (corner[k].w == 0.0f) ok = false;
      if (secondSet && tri.t[k] < texcoordCount) {
        corner[k].u = texcoords[tri.t[k]].u;
        corner[k].v = texcoords[tri.t[k]].v;
      }
    }
    if (ok) d.raster.DrawTriangle(corner[0], corner[1], corner[2], look.opacity, look.shade);
  }
}

Vertex Corner2D(float x, float y, const float* rgba) {
  Vertex v{};
  v.x = x;
  v.y = (float)Dev().raster.Height() - y;
  v.w = OverlayDepth();
  v.r = rgba ? Unit(rgba[0]) : 1.0f;
  v.g = rgba ? Unit(rgba[1]) : 1.0f;
  v.b = rgba ? Unit(rgba[2]) : 1.0f;
  v.a = rgba ? Unit(rgba[3]) : 1.0f;
  return v;
}

bool InGuard(float v) { return std::fabs(v) < kGuardBand; }

void ReportStats() {
  Device& d = Dev();
  N3D_RENDERSTATS* s = Stats();
  if (!s) return;
  const RasterStats& now = d.raster.stats;
  s->polygonsThisFrame += now.triangles - d.reported.triangles;
  s->pixelsA += now.pixelsDrawn - d.reported.pixelsDrawn;
  s->pixelsB += now.pixelsRejected - d.reported.pixelsRejected;
  d.reported = now;
}

// The threads that draw: SPINDLE_THREADS when it is set to a count, else
// one per CPU the game may use. A value that is no count is reported once
// and ignored.
int ThreadSetting() {
  const int cores = UsableCpus();
  const int fallback = std::min(cores, Raster::kMaxThreads);
  const char* text = std::getenv("SPINDLE_THREADS");
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 1 || n > Raster::kMaxThreads) {
    static bool told = false;
    if (!told)
      std::fprintf(stderr, "Spindle: SPINDLE_THREADS=%s is not a thread count (1..%d); using %d\n",
                   text, Raster::kMaxThreads, fallback);
    told = true;
    return fallback;
  }
  return (int)n;
}

void DropTextures() {
  Device& d = Dev();
  d.raster.Flush();
  d.textures.clear();
  d.texture = nullptr;
}

}  // namespace

extern "C" {

N3D_BOOL Init(N3D_DISPLAYMODE* mode) {
  Device& d = Dev();
  if (!mode || mode->depth != 16) return 0;
  bool known = false;
  for (const ModeSize& m : kModes) known |= m.width == mode->width && m.height == mode->height;
  if (!known) return 0;
  d.presenter.Close();
  d.initialised = false;
  if (!d.raster.Resize(mode->width, mode->height)) return 0;
  d.raster.SetThreads(ThreadSetting());
  if (mode->window && !d.presenter.Open(mode->window, mode->width, mode->height)) return 0;
  d.raster.SetKeepUntilRead(!d.presenter.IsOpen());
  d.front.assign((size_t)mode->width * mode->height, 0);
  d.frontBehind = false;
  // Every start begins from the plain ramps; the game sends its table after.
  BuildGammaLut(nullptr, d.lut);
  d.mode = mode;
  d.viewport = nullptr;
  d.material = nullptr;
  d.texture = nullptr;
  // The engine starts from every render state off and sends changes only.
  d.state = 0;
  std::fill(std::begin(d.values), std::end(d.values), 0u);
  const float one = 1.0f;
  std::memcpy(&d.values[kValueOverlayDepth], &one, sizeof one);
  d.fogMode = FogMode::kNone;
  ApplyState();
  ApplyViewport();
  d.reported = d.raster.stats = RasterStats();
  d.initialised = true;
  return 1;
}

N3D_BOOL Term(void) {
  Device& d = Dev();
  const bool was = d.initialised;
  d.presenter.Close();
  DropTextures();
  d.raster.SetThreads(1);
  d.initialised = false;
  d.started = false;
  d.mode = nullptr;
  d.viewport = nullptr;
  d.material = nullptr;
  return was ? 1 : 0;
}

void Reset(void) {
  Device& d = Dev();
  DropTextures();
  d.material = nullptr;
  d.viewport = nullptr;
  ApplyViewport();
}

void GetDeviceVersion(const char** text) {
  if (text) *text = kDeviceVersion;
}

void GetHardwareVersion(const char** text) {
  if (text) *text = kHardwareVersion;
}

N3D_BOOL GetVersionInfo(N3D_DEVICEVERSION* version) {
  if (!version) return 0;
  std::memset(version, 0, sizeof *version);
  std::snprintf(reinterpret_cast<char*>(version->library), sizeof version->library, "%s",
                kDeviceVersion);
  std::snprintf(version->versionText, sizeof version->versionText, "%s", kVersionText);
  version->driverKind = SPINDLE_DRIVER_KIND;
  return 1;
}

void CreateViewport(N3D_VIEWPORT* viewport) {}

void DeleteViewport(N3D_VIEWPORT* viewport) {
  Device& d = Dev();
  if (viewport && viewport == d.viewport) {
    d.viewport = nullptr;
    ApplyViewport();
  }
}

static void ClearArea(N3D_VIEWPORT* viewport, bool colour) {
  Device& d = Dev();
  if (!d.initialised || !viewport) return;
  const N3D_VIEWPORTHEAD* h = N3D_ViewportHead(viewport);
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = (int)std::lround(Unit(FloatBits(h->clear[i])) * 255.0f);
  d.raster.Clear(ViewportRect(viewport), Raster::Pack565(c[0], c[1], c[2]), colour, true);
}

void ClearViewport(N3D_VIEWPORT* viewport) { ClearArea(viewport, true); }

void UpdateViewport(void* device, N3D_VIEWPORT* viewport) {
  if (viewport && viewport == Dev().viewport) ApplyViewport();
}

void ClearViewportDepthBuffer(N3D_VIEWPORT* viewport) { ClearArea(viewport, false); }

void CreateTexture(N3D_TEXTURE* texture) {
  if (!texture) return;
  Device& d = Dev();
  d.textures[texture] = std::make_unique<DeviceTexture>();
  if (N3D_RENDERSTATS* s = Stats()) ++s->textureInits;
}

void LoadTexture(N3D_TEXTURE* texture) {}

void ReloadTexture(N3D_TEXTURE* texture) {
  if (!texture) return;
  auto it = Dev().textures.find(texture);
  if (it != Dev().textures.end()) it->second->dirty = true;
}

void ReloadPalette(N3D_PALETTEENTRY* entry) {
  if (!entry) return;
  // Every texture drawn with this entry converts again on its next use.
  ++entry->device[0];
  if (N3D_RENDERSTATS* s = Stats()) s->paletteBytesLoaded += 256 * 4;
}

void SetTextureChromaColour(N3D_TEXTURE* texture) { ReloadTexture(texture); }

void DeleteTexture(N3D_TEXTURE* texture) {
  Device& d = Dev();
  if (!texture) return;
  auto it = d.textures.find(texture);
  if (it != d.textures.end()) {
    if (d.raster.KeepsCallsOf(&it->second->converted)) d.raster.Flush();
    d.textures.erase(it);
  }
  if (d.texture == texture) d.texture = nullptr;
}

void CreateMaterial(N3D_MATERIAL* material) {}

void DeleteMaterial(N3D_MATERIAL* material) {
  if (material && material == Dev().material) Dev().material = nullptr;
}

void UpdateMaterial(N3D_MATERIAL* material) {}

void SetRenderState(uint32_t state, uint32_t value) {}

void SetCurrentViewport(N3D_VIEWPORT* viewport) {
  Dev().viewport = viewport;
  ApplyViewport();
}

void SetCurrentMaterial(N3D_MATERIAL* material) {
  Device& d = Dev();
  if (material != d.material) CountMaterialChange();
  d.material = material;
}

void SetCurrentTexture(N3D_TEXTURE* texture) {
  Device& d = Dev();
  if (texture != d.texture) {
    if (N3D_RENDERSTATS* s = Stats()) ++s->textureChanges;
  }
  d.texture = texture;
  // Making a texture current is how the engine asks for it to be resident.
  if (texture && d.initialised) PrepareTexture(texture);
}

N3D_BOOL BeginScene(void) {
  Device& d = Dev();
  if (!d.initialised) return 0;
  if (!d.raster.KeepsUntilRead()) d.raster.Flush();
  d.reported = d.raster.stats = RasterStats();
  return 1;
}

void EndScene(uint32_t vsync) {
  Device& d = Dev();
  if (!d.initialised) return;
  if (d.raster.KeepsUntilRead()) {
    // The frame's pixels are drawn, and counted, when it is written out
    // (before the engine's frame report), or never when a whole clear of a
    // later frame comes first.
    ReportStats();
    d.frontBehind = true;
    return;
  }
  d.raster.Flush();
  ReportStats();
  std::memcpy(d.front.data(), d.raster.Pixels(), d.front.size() * sizeof(uint16_t));
  if (d.presenter.IsOpen())
    d.presenter.Present(d.front.data(), d.raster.Width(), d.raster.Height(), d.lut, vsync != 0);
}

void CreateComponentData(void* component) {}
void DeleteComponentData(void* component) {}
void RenderComponent(void* component) {}

void RenderTrisetTL(const N3D_TRIANGLE* triangles, uint32_t count,
                    const N3D_CACHEVERTEX* vertices, uint32_t vertexCount, uint32_t first) {
  DrawTriangles(triangles, count, vertices, vertexCount, first, nullptr, 0);
}

void RenderTrisetTL_TEXVERT(const N3D_TRIANGLE* triangles, uint32_t count,
                            const N3D_CACHEVERTEX* vertices, uint32_t vertexCount,
                            const N3D_TEXCOORD* texcoords, uint32_t texcoordCount,
                            uint32_t first) {
  DrawTriangles(triangles, count, vertices, vertexCount, first, texcoords, texcoordCount);
}

uint32_t GetError(void) { return 0; }

uint32_t RenderLine(float x0, float y0, float x1, float y1, uint32_t word) {
  Device& d = Dev();
  if (!d.initialised) return word;
  const Look look = CurrentLook(Primitive::kColour);
  Shade shade = look.shade;
  const float opacity = look.opacity * Unit(d.lineColour[3]);
  if (shade.blend == Blend::kOpaque && opacity < 1.0f) shade.blend = Blend::kAlpha;
  const float h = (float)d.raster.Height();
  d.raster.DrawLine(x0, h - y0, x1, h - y1, OverlayDepth(), d.lineColour, opacity, shade);
  return word;
}

void SetLineColour(const float* rgba) {
  if (!rgba) return;
  for (int c = 0; c < 4; ++c) Dev().lineColour[c] = rgba[c];
}

void DrawRawData(const void* data) {}

void DumpFrame(const char* path) {
  Device& d = Dev();
  if (!d.initialised || !path) return;
  if (d.frontBehind) {
    d.raster.Flush();
    ReportStats();
    std::memcpy(d.front.data(), d.raster.Pixels(), d.front.size() * sizeof(uint16_t));
    d.frontBehind = false;
  }
  WritePng(path, d.front.data(), d.raster.Width(), d.raster.Height(), d.lut);
}

void OnActivate(uint32_t active) {}
void OnMove(void) {}
// The frame is scaled to the window's size at every EndScene.
void OnSize(void) {}

void SetRenderOption(uint32_t bit, uint32_t on) {
  Device& d = Dev();
  d.state = on ? (d.state | bit) : (d.state & ~bit);
  ApplyState();
}

void SetRenderValue(uint32_t index, uint32_t value) {
  Device& d = Dev();
  if (index >= kValueCount) return;
  d.values[index] = value;
  if (index == kValueFogStart || index == kValueFogEnd) d.fogMode = FogMode::kLinear;
  if (index == kValueFogDensity) d.fogMode = FogMode::kExponential;
  ApplyState();
}

void RecommendTextureType(uint32_t kind, uint32_t* out) {
  if (!out) return;
  // 4-bit images are drawn from their 8-bit expansion; every other format
  // the engine makes is drawn as it is.
  if (kind == 1) *out = 2;
}

void RenderTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2) {}

void RenderTriangleColor2D(float x0, float y0, float x1, float y1, float x2, float y2,
                           const float* c0, const float* c1, const float* c2, uint32_t w0,
                           uint32_t w1, uint32_t w2) {
  Device& d = Dev();
  if (!d.initialised) return;
  if (!InGuard(x0) || !InGuard(y0) || !InGuard(x1) || !InGuard(y1) || !InGuard(x2) || !InGuard(y2))
    return;
  const Vertex a = Corner2D(x0, y0, c0), b = Corner2D(x1, y1, c1), c = Corner2D(x2, y2, c2);
  const Look look = CurrentLook(Primitive::kColour);
  Shade shade = look.shade;
  if (shade.blend == Blend::kOpaque && (look.opacity < 1.0f || a.a < 1.0f || b.a < 1.0f || c.a < 1.0f))
    shade.blend = Blend::kAlpha;
  d.raster.DrawTriangle(a, b, c, look.opacity, shade);
}

void RenderRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  Device& d = Dev();
  if (!d.initialised) return;
  const Look look = CurrentLook(Primitive::kTexturedRect);
  // Texture coordinates: 256 spans the texture's longer side.
  float scale = 0.0f;
  if (d.texture && look.shade.texture)
    scale = (float)std::max(d.texture->width, d.texture->height) / 256.0f;
  const float h = (float)d.raster.Height();
  const float colour[4] = {look.diffuse[0], look.diffuse[1], look.diffuse[2], 1.0f};
  d.raster.DrawRect(x0, h - y0, x1, h - y1, u0 * scale, v0 * scale, u1 * scale, v1 * scale,
                    OverlayDepth(), colour, look.opacity, look.shade);
}

void RenderRectColor(float x0, float y0, float x1, float y1, const float* rgba) {
  Device& d = Dev();
  if (!d.initialised) return;
  const Look look = CurrentLook(Primitive::kColour);
  const float colour[4] = {rgba ? Unit(rgba[0]) : 1.0f, rgba ? Unit(rgba[1]) : 1.0f,
                           rgba ? Unit(rgba[2]) : 1.0f, 1.0f};
  const float opacity = look.opacity * (rgba ? Unit(rgba[3]) : 1.0f);
  Shade shade = look.shade;
  if (shade.blend == Blend::kOpaque && opacity < 1.0f) shade.blend = Blend::kAlpha;
  const float h = (float)d.raster.Height();
  d.raster.DrawRect(x0, h - y0, x1, h - y1, 0, 0, 0, 0, OverlayDepth(), colour, opacity, shade);
}

void SetAvailRenderOptions(uint32_t options) {}

N3D_BOOL QueryCaps(N3D_DEVICECAPS* caps) {
  if (!caps) return 0;
  caps->Clear();
  caps->present[0] = N3D_CAP0_DEPTH | N3D_CAP0_BILINEAR_IMAGES | kCap0Kind;
  caps->present[1] = N3D_CAP1_80 | N3D_CAP1_100 | N3D_CAP1_400 | N3D_CAP1_800;
  for (uint32_t& v : caps->values) v = 0;
  caps->values[0] = kAlphaFormatCount;
  uint32_t n = 0;
  for (const ModeSize& m : kModes) caps->modes[n++] = {m.width, m.height, 16};
  caps->modeCount = n;
  return 1;
}

N3D_BOOL DeviceStartup(N3D_DISPLAYMODE* mode) {
  Dev().started = true;
  return 1;
}

void SetGammaTable(const void* table) {
  if (!table) return;
  // Three ramps, red, green, blue, of 256 little-endian 16-bit values.
  const uint8_t* bytes = static_cast<const uint8_t*>(table);
  uint16_t ramps[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const uint8_t* p = bytes + (c * 256 + i) * 2;
      ramps[c][i] = (uint16_t)(p[0] | (p[1] << 8));
    }
  BuildGammaLut(ramps, Dev().lut);
}

}  // extern "C"
