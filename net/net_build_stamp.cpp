// This program's build stamp, which a joining cabinet must match.
#include <vector>

#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "net/simulation_digest.h"

using namespace net_game_parts;

static_assert(4 + kSimulationDigestWords + 1 == kBuildStampWords);

void BuildStamp(uint32_t out[kBuildStampWords], const GameDb& db) {
  std::vector<uint8_t> cars(static_cast<size_t>(kCarRecords) * 1128);
  db.CopyCarSection(cars.data());
  out[0] = 40;
  out[1] = 37;
  out[2] = 0;
  out[3] = 80;
  for (uint32_t i = 0; i < kSimulationDigestWords; ++i) out[4 + i] = kSimulationDigest[i];
  // The car records as built, and the rest of the data the race reads from
  // the game folder: cabinets whose races would part on other time tables,
  // tracks or handling refuse each other's join, by the stamp.
  uint32_t data = Fnv1a(cars.data(), cars.size());
  ReadRaceData([&data](const void* bytes, size_t size) {
    data = Fnv1a(static_cast<const uint8_t*>(bytes), size, data);
  });
  out[4 + kSimulationDigestWords] = data;
}
