// Seeds of the ghost files: a short and a long capture, and one larger than
// the loaded-ghost buffer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "race/ghost.h"
#include "tools/ghost_writer.h"

namespace {

std::vector<std::string> GhostSeeds() {
  GhostInfo info;
  std::memcpy(info.playerName, "FUZZ", 4);
  info.track = 5;
  info.car = 3;
  info.lapRecord = 61.5f;
  return {tools::GhostFileBytes(1, info), tools::GhostFileBytes(90, info),
          tools::GhostFileBytes(kGhostMaxSamples + 1, info)};
}

FuzzSeeds ghostSeeds("fuzz_ghost_read", GhostSeeds);

}  // namespace
