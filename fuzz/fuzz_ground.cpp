// The .gnd reader on any bytes: the file is refused or loads, every query
// over the grid (through the cache and without) stays inside its arrays and
// answers, and the demo car driven over a ground that loads keeps a motion
// that is a number and stays within what it can drive.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_race.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRaceFolder();
  const std::string& path = FuzzInputFile(".gnd", data, size);
  std::string track = path.substr(0, path.size() - 4);
  if (!LoadGround(track.c_str())) {
    if (GroundHeightAt({0, 0, 0}) != kNoGround) __builtin_trap();
    return 0;
  }
  uint32_t kept = 0;
  for (float x = -1000; x <= 1000; x += 73)
    for (float y = -1000; y <= 1000; y += 79) {
      Vec3 n;
      float h = GroundHeightNormalAt({x, y, 50}, &n);
      // With an empty cache the contact query is the same search.
      uint32_t fresh = 0;
      float c = GetGroundContact({x, y, 50}, &n, &fresh);
      if (!(h == c || (h != h && c != c))) __builtin_trap();
      GetGroundContact({x, y, 50}, &n, &kept);
      gGroundCurvedPatches = 0;
      GroundHeightAt({x, y, 0});
      gGroundCurvedPatches = 1;
    }
  FuzzRaceDriveOverTheTrack();
  FreeGround();
  return 0;
}
