// Track description files (".track"): whatever a file holds, the reader
// keeps every list within its room and every name terminated; with the
// read start line and first grid place as track 0's, the player car (the
// data builder's demo car 0 on a flat ground) starts there and drives a
// few dozen frames, and stands somewhere at the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/fuzz_race.h"
#include "gamedata/track_info.h"

namespace {

// Frames the car is driven from the grid, on full throttle.
constexpr int kDrivenFrames = 30;
constexpr uint32_t kThrottle = 0x10;

void DriveFromTheGrid(const TrackInfo& read) {
  FuzzRacePlaceThePlayer();
  TrackInfo& info = gGameDb.tracks[0].info;
  std::memcpy(info.grid[0], read.grid[0], sizeof info.grid[0]);
  std::memcpy(info.startFinish, read.startFinish, sizeof info.startFinish);
  FuzzRaceStart(kRacePhaseGreen);
  if (!ProcessCreate(1, CarProcessEntry)) __builtin_trap();
  PlayerControl& control = gPlayerControls[1];
  control.frameValid = 1;
  for (int i = 0; i < kDrivenFrames; ++i) {
    control.output = {kThrottle, 0.0f, 0.0f};
    FuzzRaceFrame();
  }
  FuzzRaceCheckTheCar();
  FuzzRaceStop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  const std::string& path = FuzzInputFile(".track", data, size);
  static TrackInfo* info = new TrackInfo;
  ReadTrackInfo(path.c_str(), info);
  if (info->checkpointCount > kTrackCheckpoints || info->pickupCount > kTrackPickups ||
      info->lightCount > kTrackLights || info->localFogCount > kTrackLocalFogs ||
      info->cameraCount > kTrackCameras || info->textureAnimCount > kTrackTextureAnims ||
      info->treatmentCount > kTrackTextureTreatments || info->spriteCount > kTrackSprites ||
      info->emitterCount > kTrackEmitters)
    std::abort();
  if (!std::memchr(info->fmvName, 0, sizeof info->fmvName)) std::abort();
  for (const auto& t : info->textureAnims)
    if (!std::memchr(t.name, 0, sizeof t.name)) std::abort();
  for (const auto& t : info->treatments)
    if (!std::memchr(t.name, 0, sizeof t.name)) std::abort();
  for (const auto& s : info->sprites)
    if (!std::memchr(s.name, 0, sizeof s.name)) std::abort();
  for (const auto& e : info->emitters)
    if (!std::memchr(e.name, 0, sizeof e.name)) std::abort();
  DriveFromTheGrid(*info);
  return 0;
}
