// The video player's own reading of a stream, beyond the decoder: the tile
// layout its picture size takes, its pixel format and its sound format.
// Whatever a file holds, the player refuses it, or lays tiles that cover the
// picture's rows within their textures, and plays it frame by frame (into a
// sound buffer in memory) until it ends or a record is refused.
//
// Input: byte 0 odd plays the video on the screen, even in the scene; with
// bit 1 of byte 0 the scene changes first, as the game's scene loop changes
// it (the player stops, the engine releases its objects, the player starts
// again), so the next video of the same size cannot find the texture the
// player kept; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/engine_objects.h"
#include "engine/texture.h"
#include "fuzz/fuzz_input_file.h"
#include "platform/clock.h"
#include "video/fmv.h"
#include "video/fmv_sound.h"
#include "video/video_tessel.h"

namespace {

// The video sound buffer: a ring in memory whose play cursor follows the
// clock.
std::vector<uint8_t> gRing;
platform::ManualClock gClock;

FmvSoundService MemorySound() {
  FmvSoundService s;
  s.HasDevice = [] { return true; };
  s.CreateFmvBuffer = [](const FmvSoundFormat*, uint32_t bytes) {
    if (bytes == 0 || bytes > (1u << 24)) return int32_t(0);
    gRing.assign(bytes, 0);
    return int32_t(1);
  };
  s.ReleaseFmvBuffer = [] { std::vector<uint8_t>().swap(gRing); };
  s.LockFmvBuffer = [](uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
    const uint32_t size = uint32_t(gRing.size());
    if (offset >= size || bytes > size) return int32_t(0);
    *p1 = gRing.data() + offset;
    *n1 = std::min(bytes, size - offset);
    *p2 = bytes > *n1 ? gRing.data() : nullptr;
    *n2 = bytes - *n1;
    return int32_t(1);
  };
  s.UnlockFmvBuffer = [](void*, uint32_t, void*, uint32_t) { return int32_t(1); };
  s.PlayFmvBuffer = [] { return int32_t(1); };
  s.StopFmvBuffer = [] {};
  s.PauseFmvBuffer = [] {};
  s.ResumeFmvBuffer = [] {};
  s.GetFmvPosition = [](uint32_t* play, uint32_t* write) {
    const uint32_t size = uint32_t(gRing.size());
    *play = *write = size ? uint32_t(gClock.Now() / 1000) % size : 0;
    return int32_t(1);
  };
  s.SetFmvVolume = [](int32_t, int32_t) {};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FmvSoundService sound = MemorySound();
  static bool ready = (platform::DebugOutputSetQuiet(true), platform::ClockInstall(&gClock),
                       FmvSetSoundService(&sound), FmvInit() == 1);
  if (!ready || size < 1) return 0;
  if (data[0] & 2) {
    FmvShutdown();
    N3D_ReleaseAll();
    if (FmvInit() != 1) __builtin_trap();
  }
  const std::string& path = FuzzInputFile(".vtc", data + 1, size - 1);
  if (!FmvOpen(path.c_str(), !(data[0] & 1))) {
    if (FmvIsPlaying()) __builtin_trap();
    return 0;
  }
  const FmvPlayerView view = FmvGetPlayerView();
  if (view.tileCount < 1) __builtin_trap();
  for (int i = 0; i < view.tileCount; ++i) {
    const FmvTile* t = view.tiles[i];
    if (!t->texture || t->height < 0 || t->height > int32_t(t->texture->height) ||
        t->width > int32_t(t->texture->width))
      __builtin_trap();
  }
  for (int i = 0; i < 200 && FmvIsPlaying(); ++i) {
    FmvUpdate();
    gClock.Advance(40'000);
  }
  // The player frees what it made; it keeps the first tile's texture for
  // the next video of the same size.
  FmvClose();
  return 0;
}
