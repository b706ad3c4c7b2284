// The track's sky list ("sky.lst" of its sky folder): whatever it holds,
// the sky loads at most its room of models, each named by a line of the
// list, from a sky folder the data builder wrote.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/engine_objects.h"
#include "engine/mesh_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "race/sky.h"
#include "tools/sky_generator.h"

namespace {

constexpr const char* kFolder = "data/models/tracks/TheMoon/Iridium/sky/";

bool MakeSky() {
  FuzzUseGameFolder();
  N3D_SetLegacyModelTextureHook([](const char*) -> N3D_TEXTURE* { return nullptr; });
  gGameDb.Reset();
  gGameDb.ResetDisplaySettings();  // the sky option on
  gGameDb.GetRaceSetup()->currentTrack = 7;
  std::strcpy(gGameDb.tracks[7].displayName, "TheMoon");
  gRaceSelection.circuit = 3;
  gRaceSelection.length = 1;
  std::string problem;
  // With the cloud layer, so that a damaged sky reaches its cloud model too.
  return tools::WriteSky(FuzzFolder() + "/" + kFolder, 3, 300.0f, true, &problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = MakeSky();
  if (!made) __builtin_trap();
  FuzzWriteFile(std::string(kFolder) + "sky.lst", data, size);
  LoadSky();
  if (gSkyCount < 0 || gSkyCount > kMaxSkyNodes) __builtin_trap();
  for (int i = 0; i < gSkyCount; ++i)
    if (!gSkyNodes[i]) __builtin_trap();
  ResetSky();
  N3D_ReleaseAll();
  return 0;
}
