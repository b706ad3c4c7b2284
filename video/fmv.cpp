#include "video/fmv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "video/fmv_sound.h"
#include "video/video_log.h"
#include "video/video_tessel.h"

namespace {

// A row of a tile layout; a row of width 0 ends each table.
struct FmvTileLayout {
  int32_t x, y, rowsBelow, width, height;
};

constexpr FmvTileLayout kLayout64[] = {{0, 0, 0, 64, 64}, {}};
constexpr FmvTileLayout kLayout128[] = {{0, 0, 0, 128, 64}, {}};
constexpr FmvTileLayout kLayout256Square[] = {{0, 0, 0, 256, 256}, {}};
constexpr FmvTileLayout kLayout256[] = {{0, 0, 0, 256, 128}, {}};
constexpr FmvTileLayout kLayout320[] = {{0, 0, 0, 256, 256}, {256, 0, 0, 64, 256}, {}};
constexpr FmvTileLayout kLayout640Doubled[] = {{0, 0, 0, 256, 256}, {256, 0, 0, 256, 256}, {512, 0, 0, 128, 256}, {}};
constexpr FmvTileLayout kLayout640[] = {
    {0, 0, 224, 256, 256},  {256, 0, 224, 256, 256},  {512, 0, 224, 128, 256},   //
    {0, 256, 96, 256, 128}, {256, 256, 96, 256, 128}, {512, 256, 96, 128, 128},  //
    {0, 384, 32, 256, 64},  {256, 384, 32, 256, 64},  {512, 384, 32, 128, 64},   //
    {0, 448, 0, 256, 32},   {256, 448, 0, 256, 32},   {512, 448, 0, 128, 32},    //
    {}};

constexpr int kMaxTiles = 12;
// The video sound ring.
constexpr uint32_t kSoundRingBytes = 65536;
// Node flags the scene tiles are drawn with: prelit.
constexpr uint32_t kTileNodeFlags = 0x10000;

struct FmvPlayer {
  bool enabled = false;
  bool paused = false;
  uint8_t audioDisabled = 0;
  bool screenMode = false;
  int32_t nominalWidth = 0, nominalHeight = 0;
  bool doubled = false;
  int32_t tileCount = 0;
  FmvTile* tiles[kMaxTiles] = {};
  // The cached texture of tile 0 and the key it was made for.
  N3D_TEXTURE* cachedTexture = nullptr;
  int32_t cacheWidth = 0, cacheHeight = 0, cache16 = 0;
  N3D_MATERIAL* material = nullptr;
  N3D_MATERIAL materialTemplate = {};
  uint8_t palette[kPaletteBytes] = {};
  float sceneMatrix[16] = {};
  float videoMatrix[16] = {};
  int32_t screenX = 0, screenY = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  uint32_t nextDisplayTime = 0;
  bool frameWaiting = false;
  bool pixelsChanged = false;
  bool soundRunning = false;
  uint32_t writePosition = 0;
  uint32_t lastCursor = 0;
  uint64_t wrapTotal = 0;
  char name[16] = {};
  // The last video did not open or ended on a damaged frame.
  bool failed = false;
};

FmvPlayer gFmv;
// The open stream, or none.
VideoTesselStream* gFmvStream = nullptr;

// The sound library without a device: nothing is ever made. The video asks
// for the device first, so a game that installed no sound service says so.
bool NoDevice() {
  platform::LogMissingServiceOnce("video sound", "HasDevice");
  return false;
}
int32_t NoBuffer(const FmvSoundFormat*, uint32_t) { return 0; }
void Nothing() {}
int32_t NoLock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) { return 0; }
int32_t NoUnlock(void*, uint32_t, void*, uint32_t) { return 0; }
int32_t NoPlay() { return 0; }
int32_t NoPosition(uint32_t*, uint32_t*) { return 0; }
void NoVolume(int32_t, int32_t) {}

constexpr FmvSoundService kSilentSound = {NoDevice, NoBuffer, Nothing, NoLock,  NoUnlock,   NoPlay,
                                          Nothing,  Nothing,  Nothing, NoPosition, NoVolume};
FmvSoundService gSound = kSilentSound;

const FmvTileLayout* ChooseLayout(int32_t width, int32_t height, int32_t* nominalW, int32_t* nominalH,
                                  bool* doubled) {
  *doubled = false;
  switch (width) {
    case 64: *nominalW = 64, *nominalH = 64; return kLayout64;
    case 128: *nominalW = 128, *nominalH = 64; return kLayout128;
    case 256:
      *nominalW = 256;
      *nominalH = height == 256 ? 256 : 128;
      return height == 256 ? kLayout256Square : kLayout256;
    case 320: *nominalW = 320, *nominalH = 240; return kLayout320;
    case 640:
      *nominalW = 640, *nominalH = 480;
      *doubled = height <= 240;
      return height <= 240 ? kLayout640Doubled : kLayout640;
    default: return nullptr;
  }
}

int BytesPerPixel() { return gFmvStream ? gFmvStream->pixelFormat & 15 : 1; }
bool Is16Bit() { return BytesPerPixel() == 2; }

// Half a texel in from the tile's edges, so the picture's border texels do
// not blend with the texture's other side.
float TexelMargin(int32_t width) {
  switch (width) {
    case 64: return 0.9921875f;
    case 128: return 0.99609375f;
    case 256: return 0.998046875f;
    default: return 1.0f;
  }
}

// A flat quad in the plane x = 0 covering the tile, its first texture row
// along the upper edge.
bool MakeTileMesh(FmvTile* tile) {
  const float X = float(tile->x), W = float(tile->width), B = float(tile->rowsBelow), H = float(tile->height);
  const float h = 0.5f / W, m = TexelMargin(tile->width);
  N3D_VERTEX vertices[5] = {
      {0, X, B, 1, 1, 1, h, m},
      {0, X + W, B, 255, 255, 255, m, m},
      {0, X, B + H, 255, 255, 255, h, h},
      {0, X + W, B + H, 255, 255, 255, m, h},
      {},
  };
  N3D_TRIANGLE triangles[2] = {{{0, 2, 1}, {0, 0, 0}}, {{1, 2, 3}, {0, 0, 0}}};
  N3D_TRIANGLESET description = {};
  description.vertices = vertices;
  description.triangles = triangles;
  description.vertexCount = 4;
  description.triangleCount = 2;
  N3D_TRIANGLESET* set = nullptr;
  if (!N3D_CreateTriangleSet(&set, &description, false, false, false, false)) return false;
  if (!N3D_CreateComponent(&tile->mesh, 1, gFmv.name)) {
    N3D_DestroyTriangleSet(set);
    return false;
  }
  tile->mesh->SetTriangleSet(set);
  tile->mesh->SetRange(gFmv.material, 2, 0);
  tile->mesh->SetTexture(tile->texture, 0);
  return true;
}

bool MakeTile(int index, const FmvTileLayout& row, FmvTile* tile) {
  const int32_t pictureHeight = gFmvStream->height;
  tile->x = row.x;
  tile->y = row.y;
  tile->width = row.width;
  tile->height = row.height;
  tile->rowsBelow = row.rowsBelow;
  tile->is16 = Is16Bit();
  if (!gFmv.doubled && tile->y + tile->height > pictureHeight) tile->height = pictureHeight - tile->y;
  if (gFmv.doubled && tile->y + 2 * tile->height > 2 * pictureHeight)
    tile->height = (2 * pictureHeight - tile->y) / 2;
  // A band wholly below a short picture covers no rows.
  tile->height = std::clamp(tile->height, 0, std::max(0, pictureHeight - tile->y));

  if (!gFmv.material && !N3D_CreateMaterial(&gFmv.material, &gFmv.materialTemplate, false)) return false;
  std::snprintf(gFmv.name, sizeof gFmv.name, "fmv_%d", index);
  if (index == 0 && gFmv.cachedTexture) {
    tile->texture = gFmv.cachedTexture;
  } else {
    const uint8_t* palette = tile->is16 ? nullptr : gFmv.palette;
    if (!N3D_CreateTexture(&tile->texture, gFmv.name, uint32_t(row.width), uint32_t(row.height), nullptr, palette,
                           tile->is16 ? 4 : 2, false))
      return false;
    if (index == 0) gFmv.cachedTexture = tile->texture;
  }
  std::memset(tile->texture->pixels, 0, size_t(row.width) * size_t(row.height) * (tile->is16 ? 2 : 1));
  if (gFmv.screenMode) {
    // Texel units in which the texture's longer side spans 256; the rows
    // drawn are the rows the tile covers.
    const float longer = float(std::max(row.width, row.height));
    tile->u = float(row.width) * 256.0f / longer - 0.5f;
    tile->v = float(tile->height) * 256.0f / longer - 0.5f;
    return true;
  }
  return MakeTileMesh(tile);
}

void ReleaseTile(FmvTile* tile) {
  if (tile->mesh) {
    N3D_TRIANGLESET* set = tile->mesh->triangleSet;
    N3D_DeleteComponent(tile->mesh);
    if (set) N3D_DestroyTriangleSet(set);
  }
  if (tile->texture && tile->texture != gFmv.cachedTexture) N3D_ReleaseTexture(tile->texture);
  delete tile;
}

// Bytes of one sample frame of the stream's sound.
uint32_t SoundFrameBytes() {
  const int32_t format = gFmvStream->soundFormat;
  const uint32_t bytes = (format & 0xFF) == 8 ? 1 : 2;
  return format & 0x100 ? 2 * bytes : bytes;
}

// The sound played so far in bytes, counting over the ring's wraps; false
// when the position cannot be read.
bool PlayedBytes(uint64_t* out) {
  uint32_t play = 0, write = 0;
  if (!gSound.GetFmvPosition(&play, &write)) return false;
  if (play < gFmv.lastCursor) gFmv.wrapTotal += kSoundRingBytes;
  gFmv.lastCursor = play;
  *out = gFmv.wrapTotal + play;
  return true;
}

// Milliseconds of the video: the sound's play position when its sound
// runs, else the frame loop's clock (the system clock, or the frames run
// through in the --fast run mode).
bool VideoClock(uint32_t* out) {
  if (!gFmv.soundRunning) {
    *out = FrameClockMs();
    return true;
  }
  uint64_t position = 0;
  if (!PlayedBytes(&position)) return false;
  const float ms = float(position) / float(SoundFrameBytes()) * 1000.0f;
  *out = uint32_t(uint64_t(ms) / gFmvStream->soundRate);
  return true;
}

// Copies bytes into the ring at the write position; a failed lock drops
// them. fill: silence of that value instead of data.
void QueueSound(const uint8_t* data, uint32_t bytes, int fill) {
  bytes = std::min(bytes, kSoundRingBytes);
  if (bytes == 0) return;
  void* piece[2] = {};
  uint32_t length[2] = {};
  if (!gSound.LockFmvBuffer(gFmv.writePosition % kSoundRingBytes, bytes, &piece[0], &length[0], &piece[1],
                            &length[1]))
    return;
  uint32_t done = 0;
  for (int i = 0; i < 2; ++i) {
    const uint32_t n = piece[i] ? std::min(length[i], bytes - done) : 0;
    if (n == 0) continue;
    if (fill >= 0)
      std::memset(piece[i], fill, n);
    else
      std::memcpy(piece[i], data + done, n);
    done += n;
  }
  gFmv.writePosition += done;
  gSound.UnlockFmvBuffer(piece[0], length[0], piece[1], length[1]);
}

// Makes and starts the video sound buffer with the first frame's sound.
void FmvStartAudio() {
  gFmv.soundRunning = false;
  const VideoTesselStream* s = gFmvStream;
  if (gFmv.audioDisabled || !gSound.HasDevice() || s->soundRate == 0) return;
  FmvSoundFormat format = {};
  format.channels = s->soundFormat & 0x100 ? 2 : 1;
  format.sampleRate = s->soundRate;
  format.bitsPerSample = (s->soundFormat & 0xFF) == 8 ? 8 : 16;
  format.blockAlign = uint16_t(SoundFrameBytes());
  format.bytesPerSecond = format.blockAlign * s->soundRate;
  if (!gSound.CreateFmvBuffer(&format, kSoundRingBytes)) return;
  void* piece[2] = {};
  uint32_t length[2] = {};
  if (!gSound.LockFmvBuffer(0, kSoundRingBytes, &piece[0], &length[0], &piece[1], &length[1])) {
    // No sound after all: the buffer goes at once.
    gSound.ReleaseFmvBuffer();
    return;
  }
  const uint32_t bytes = piece[0] ? std::min(s->soundBytes, length[0]) : 0;
  if (bytes) std::memcpy(piece[0], s->sound, bytes);
  gFmv.writePosition = bytes;
  gFmv.wrapTotal = 0;
  gFmv.lastCursor = 0;
  gSound.UnlockFmvBuffer(piece[0], length[0], piece[1], length[1]);
  gSound.PlayFmvBuffer();
  gFmv.soundRunning = true;
  // The first sound of a video on the screen and of one in the scene.
  static bool logged[2] = {};
  if (!logged[gFmv.screenMode]) {
    platform::DebugPrintf("Video: the video sound buffer plays the sound of the %s video (%u Hz, %u bits, %u channel%s)\n",
                          gFmv.screenMode ? "screen's" : "scene's", unsigned(format.sampleRate),
                          unsigned(format.bitsPerSample), unsigned(format.channels), format.channels == 1 ? "" : "s");
    logged[gFmv.screenMode] = true;
  }
}

// After the last frame's sound, silence over the part of the ring that
// holds no queued sound, so the ring does not play old sound again before
// the video closes.
void QueueSilence() {
  uint64_t played = 0;
  if (!PlayedBytes(&played)) played = gFmv.wrapTotal + gFmv.lastCursor;
  const uint64_t queued = gFmv.writePosition > played ? gFmv.writePosition - played : 0;
  if (queued >= kSoundRingBytes) return;
  QueueSound(nullptr, uint32_t(kSoundRingBytes - queued), (gFmvStream->soundFormat & 0xFF) == 8 ? 0x80 : 0);
}

void FmvUpdatePalette() {
  const VideoTesselStream* s = gFmvStream;
  if (!s || s->paletteCount == 0 || gFmv.tileCount == 0) return;
  for (int i = s->paletteFirst; i < s->paletteFirst + s->paletteCount && i < 256; ++i)
    std::memcpy(gFmv.palette + 4 * i, s->palette + 3 * i, 3);
  // Tiles made with equal palettes share one palette entry; a tile 0 kept
  // from an earlier video has its own, so every distinct entry is given the
  // colours.
  const N3D_PALETTEENTRY* done[kMaxTiles] = {};
  int count = 0;
  for (int t = 0; t < gFmv.tileCount; ++t) {
    N3D_TEXTURE* texture = gFmv.tiles[t]->texture;
    if (!texture->paletteEntry || std::find(done, done + count, texture->paletteEntry) != done + count) continue;
    done[count++] = texture->paletteEntry;
    N3D_SetTexturePalette(texture, gFmv.palette);
  }
}

void FmvCopyTilePixels(int index) {
  const VideoTesselStream* s = gFmvStream;
  if (!s || !s->picture) return;
  const FmvTile* tile = gFmv.tiles[index];
  const size_t bpp = size_t(BytesPerPixel());
  auto* out = static_cast<uint8_t*>(tile->texture->pixels);
  for (int32_t row = 0; row < tile->height; ++row)
    std::memcpy(out + size_t(row) * size_t(tile->width) * bpp,
                s->picture + (size_t(tile->y + row) * size_t(s->width) + size_t(tile->x)) * bpp,
                size_t(tile->width) * bpp);
}

}  // namespace

void FmvSetSoundService(const FmvSoundService* service) { gSound = service ? *service : kSilentSound; }
const FmvSoundService& FmvSound() { return gSound; }

int FmvInit() {
  gFmv.enabled = true;
  gFmv.paused = false;
  gFmv.failed = false;
  VideoLogForgetFailures();
  gFmv.material = nullptr;
  gFmv.cachedTexture = nullptr;
  gFmv.cacheWidth = gFmv.cacheHeight = 0;
  gFmv.materialTemplate = N3D_MATERIAL{};
  for (int i = 0; i < 4; ++i) gFmv.materialTemplate.diffuse[i] = 1.0f;
  gFmv.materialTemplate.transparency = 0.0f;
  gFmv.materialTemplate.shadingMode = 5;
  gFmv.materialTemplate.flags = 0x223;
  std::memset(gFmv.sceneMatrix, 0, sizeof gFmv.sceneMatrix);
  gFmv.sceneMatrix[0] = gFmv.sceneMatrix[5] = gFmv.sceneMatrix[10] = 0.01f;
  gFmv.sceneMatrix[14] = 10.0f;
  gFmv.sceneMatrix[15] = 1.0f;
  return 1;
}

void FmvShutdown() {
  FmvClose();
  gFmv.enabled = false;
  if (gFmv.cachedTexture) N3D_ReleaseTexture(gFmv.cachedTexture);
  gFmv.cachedTexture = nullptr;
}

bool FmvOpenInScene(const char* path) { return FmvOpen(path, true); }

bool FmvOpenOnScreen(const char* path, int32_t x, int32_t y, int32_t width, int32_t height) {
  // A refused open must not touch the key of the cached texture, which the
  // playing video may still be showing.
  if (!gFmv.enabled || gFmvStream) return FmvOpen(path, false);
  gFmv.cacheWidth = 0;
  gFmv.cacheHeight = 0;
  gFmv.cache16 = 2;
  if (!FmvOpen(path, false)) return false;
  gFmv.screenX = x;
  gFmv.screenY = y;
  const float w = float(width == -1 ? DisplayWidth() : width);
  const float h = float(height == -1 ? DisplayHeight() : height);
  gFmv.scaleX = w / float(gFmv.nominalWidth);
  gFmv.scaleY = h / float(gFmv.nominalHeight);
  return true;
}

bool FmvOpen(const char* path, bool inScene) {
  if (!gFmv.enabled) {
    gFmvStream = nullptr;
    return false;
  }
  if (gFmvStream) return false;
  gFmv.screenMode = !inScene;
  gFmv.failed = true;
  VideoTesselStream* stream = VideoTessel_Open(path);
  if (!stream) return false;
  const FmvTileLayout* layout =
      ChooseLayout(stream->width, stream->height, &gFmv.nominalWidth, &gFmv.nominalHeight, &gFmv.doubled);
  if (!layout) {
    VideoLogFailure("Video: %s is %d pixels wide, which no tile layout takes.\n", path, stream->width);
    VideoTessel_Close(stream);
    return false;
  }
  gFmvStream = stream;
  if (stream->pixelFormat == 1) std::memset(gFmv.palette, 0, sizeof gFmv.palette);
  const int32_t is16 = Is16Bit() ? 1 : 0;
  if (gFmv.cacheWidth != gFmv.nominalWidth || gFmv.cacheHeight != gFmv.nominalHeight || gFmv.cache16 != is16) {
    if (gFmv.cachedTexture) N3D_ReleaseTexture(gFmv.cachedTexture);
    gFmv.cachedTexture = nullptr;
  }
  gFmv.cacheWidth = gFmv.nominalWidth;
  gFmv.cacheHeight = gFmv.nominalHeight;
  gFmv.cache16 = is16;
  gFmv.tileCount = 0;
  for (int i = 0; layout[i].width != 0 && i < kMaxTiles; ++i) {
    auto* tile = new FmvTile{};
    gFmv.tiles[gFmv.tileCount++] = tile;
    if (!MakeTile(i, layout[i], tile)) {
      VideoLogFailure("Video: no texture or mesh for tile %d of %s.\n", i, path);
      FmvClose();
      return false;
    }
  }
  std::memcpy(gFmv.videoMatrix, gFmv.sceneMatrix, sizeof gFmv.videoMatrix);
  if (gFmv.doubled) gFmv.videoMatrix[10] *= 2.0f;
  gFmv.pixelsChanged = false;
  gFmv.frameWaiting = false;
  gFmv.failed = false;
  return true;
}

bool FmvTakeFailure() {
  const bool failed = gFmv.failed;
  gFmv.failed = false;
  return failed;
}

void FmvClose() {
  if (!gFmvStream) return;
  if (gFmv.soundRunning) {
    gSound.StopFmvBuffer();
    gSound.ReleaseFmvBuffer();
    gFmv.soundRunning = false;
  }
  gFmv.frameWaiting = false;
  VideoTessel_Close(gFmvStream);
  gFmvStream = nullptr;
  for (int i = 0; i < gFmv.tileCount; ++i) {
    ReleaseTile(gFmv.tiles[i]);
    gFmv.tiles[i] = nullptr;
  }
  gFmv.tileCount = 0;
  if (gFmv.material) N3D_ReleaseMaterial(gFmv.material, false);
  gFmv.material = nullptr;
}

void FmvUpdate() {
  if (!gFmv.enabled || gFmv.paused || !gFmvStream) return;
  VideoTesselStream* s = gFmvStream;
  uint32_t now = 0;
  if (!gFmv.frameWaiting) {
    if (s->currentFrame >= s->frameCount - 1) {
      if (!VideoClock(&now) || now >= gFmv.nextDisplayTime) FmvClose();
      return;
    }
    if (VideoTessel_NextFrame(s) != 0) {
      // A damaged record ends the video.
      FmvClose();
      gFmv.failed = true;
      return;
    }
    gFmv.pixelsChanged = true;
    const bool last = s->currentFrame == s->frameCount - 1;
    if (s->soundBytes) {
      // The clock is chosen at frame 0, so only its sound can start the
      // buffer; sound that begins later is not played.
      if (!gFmv.soundRunning) {
        if (s->currentFrame == 0) FmvStartAudio();
      } else {
        QueueSound(s->sound, s->soundBytes, -1);
      }
    }
    if (last && gFmv.soundRunning) QueueSilence();
    if (s->currentFrame == 0) gFmv.nextDisplayTime = gFmv.soundRunning ? 0 : FrameClockMs();
    gFmv.frameWaiting = true;
  }
  if (VideoClock(&now) && now < gFmv.nextDisplayTime) return;
  gFmv.frameWaiting = false;
  // A negative duration in a damaged file counts as none.
  gFmv.nextDisplayTime += uint32_t(std::max<int32_t>(0, s->frameDuration));
  FmvUpdatePalette();
  if (gFmv.pixelsChanged) {
    gFmv.pixelsChanged = false;
    for (int i = 0; i < gFmv.tileCount; ++i) FmvCopyTilePixels(i);
  }
}

void FmvDraw() {
  if (!gFmvStream || !gFmvStream->picture) return;
  for (int i = 0; i < gFmv.tileCount; ++i) N3D_ReloadTexture(gFmv.tiles[i]->texture);
  if (!gFmv.screenMode) {
    Mat4 matrix;
    std::memcpy(matrix.m, gFmv.videoMatrix, sizeof matrix.m);
    for (int i = 0; i < gFmv.tileCount; ++i) N3D_DrawComponent(gFmv.tiles[i]->mesh, &matrix, kTileNodeFlags);
    return;
  }
  if (!gDeviceApi.SetCurrentMaterial || !gDeviceApi.SetCurrentTexture || !gDeviceApi.RenderRect) return;
  gDeviceApi.SetCurrentMaterial(gFmv.material);
  const float sx = float(gFmv.screenX), sy = float(gFmv.screenY);
  for (int i = 0; i < gFmv.tileCount; ++i) {
    const FmvTile* t = gFmv.tiles[i];
    const float drawn = float(gFmv.doubled ? 2 * t->height : t->height);
    gDeviceApi.SetCurrentTexture(t->texture);
    gDeviceApi.RenderRect(sx + float(t->x) * gFmv.scaleX, sy + (float(t->rowsBelow) + drawn) * gFmv.scaleY,
                          sx + float(t->x + t->width) * gFmv.scaleX, sy + float(t->rowsBelow) * gFmv.scaleY, 0.5f,
                          0.5f, t->u, t->v);
  }
}

bool FmvIsPlaying() { return gFmv.enabled && gFmvStream; }

void FmvSetSceneMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(gFmv.sceneMatrix, matrix, sizeof gFmv.sceneMatrix);
}

N3D_TEXTURE* FmvGetTexture() { return gFmv.tileCount > 0 ? gFmv.tiles[0]->texture : nullptr; }

void FmvSetPaused(int32_t paused) {
  gFmv.paused = paused != 0;
  if (!gFmvStream || !gFmv.soundRunning) return;
  if (gFmv.paused)
    gSound.PauseFmvBuffer();
  else
    gSound.ResumeFmvBuffer();
}

void FmvSetAudioDisabled(int32_t flag) { gFmv.audioDisabled = flag != 0; }

int32_t FmvSetVolume(int32_t volume, int32_t apply) {
  if (apply && !(gFmvStream && gFmv.soundRunning)) return 0;
  gSound.SetFmvVolume(volume, apply);
  return 1;
}

FmvPlayerView FmvGetPlayerView() {
  return {gFmvStream,   gFmv.screenMode, gFmv.nominalWidth, gFmv.nominalHeight,  gFmv.doubled,     gFmv.tileCount,
          gFmv.tiles,    gFmv.material,   gFmv.videoMatrix,  gFmv.soundRunning,   gFmv.writePosition,
          gFmv.audioDisabled != 0};
}
