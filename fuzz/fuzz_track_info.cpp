// Track description files (".track"): whatever a file holds, the reader
// keeps every list within its room and every name terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/track_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  return 0;
}
