// De-res files (".deres"): whatever a file holds, the loader refuses it with
// an empty grid or gives one whose every walk stays inside its arrays, and
// the demo car driven across its surfaces on a flat ground (taken off and
// put back where it crosses one) keeps a motion that is a number and stays
// within what it can drive.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_race.h"
#include "physics/wall_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  std::string path = FuzzInputFile(".deres", data, size);
  path.resize(path.size() - 6);
  const bool loaded = LoadDeresGrid(path.c_str());
  const Vec3 starts[] = {{0, 0, 1}, {-100, -90, 2}, {37, -12, 0}, {120, 120, 5}};
  const Vec3 moves[] = {{10, 0, 0}, {150, 170, -1}, {-3, 2, 0.5f}, {-240, -200, 0}};
  for (const Vec3& p : starts)
    for (const Vec3& v : moves) SegmentCrossesDeres(p, v);
  if (loaded) FuzzRaceDriveOverTheTrack();
  FreeDeresGrid();
  return 0;
}
