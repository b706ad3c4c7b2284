// The track's scene-object list ("<track>.lst" of its length folder), read
// by the scenery loader ten lines a frame: whatever it holds, the loader
// reaches the end of the list and race phase 1, with a scene object for
// each line that names a model of the track folder.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine_objects.h"
#include "fuzz/fuzz_input_file.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/process.h"
#include "race/race_control.h"
#include "race/track_scenery.h"
#include "tools/model_writer.h"

namespace {

const std::string kTrack = "data/models/tracks/TheCity/Platinum/";

// A square model named as a list line names it.
std::string Square(const std::string& name) {
  tools::ModelComponent c;
  c.name = name;
  c.vertices = {{0, -1, -1, -1, 0, 0, 0, 0}, {0, 1, -1, -1, 0, 0, 1, 0}, {0, 1, 1, -1, 0, 0, 1, 1},
                {0, -1, 1, -1, 0, 0, 0, 1}};
  c.triangles = {{{0, 2, 1}, {-1, 0, 0}}, {{0, 3, 2}, {-1, 0, 0}}};
  c.groups = tools::ModelGroupRuns({2});
  tools::Model model;
  model.components = {c};
  tools::ModelHierarchy h;
  h.parts = {{name, {0, 0, 0}}};
  model.hierarchies = {h};
  return tools::ModelWrite(model);
}

bool MakeTrack() {
  FuzzUseGameFolder();
  gGameDb.Reset();
  gGameDb.SetDefaults();
  gRaceSelection.circuit = 0;
  gRaceSelection.length = 0;
  gRaceSelection.networkGame = 0;
  gGameDb.GetRaceSetup()->currentTrack = 0;
  std::snprintf(gGameDb.GetTrackRecord(0)->displayName, sizeof gGameDb.GetTrackRecord(0)->displayName, "TheCity");
  for (const char* name : {"road", "VID_screen", "glass"}) {
    const std::string model = Square(name);
    FuzzWriteFile(kTrack + name + ".qz4", model.data(), model.size());
  }
  return ProcessSystemStart(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = MakeTrack();
  if (!made) __builtin_trap();
  FuzzWriteFile(kTrack + "TheCity.lst", data, size);
  gRacePhase = 0;
  ProcessCreate(0, LoadTrackScene);
  // Ten lines a frame, and a line is at least one byte.
  const size_t frames = size / 9 + 6;
  for (size_t i = 0; i < frames && gRacePhase != 1; ++i) RunProcesses(0);
  if (gRacePhase != 1) __builtin_trap();
  FreeTrackScene();
  ProcessSystemStop();
  if (!ProcessSystemStart(0)) __builtin_trap();
  N3D_ReleaseAll();
  return 0;
}
