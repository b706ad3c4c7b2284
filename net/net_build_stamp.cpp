// This program's build stamp, which a joining cabinet must match.
#include <mutex>
#include <vector>

#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "net/simulation_digest.h"

using namespace net_game_parts;

static_assert(4 + kSimulationDigestWords + 1 == kBuildStampWords);

namespace {

std::mutex gDigestLock;
bool gDigestKnown = false;
uint32_t gDigest = 0;
uint32_t gReads = 0;

// The digest of the race data, read at the first call only.
uint32_t RaceDataDigest() {
  std::lock_guard<std::mutex> hold(gDigestLock);
  if (!gDigestKnown) {
    uint32_t data = 2166136261u;
    ReadRaceData([&data](const void* bytes, size_t size) {
      data = Fnv1a(static_cast<const uint8_t*>(bytes), size, data);
    });
    gDigest = data;
    gDigestKnown = true;
    gReads += 1;
  }
  return gDigest;
}

}  // namespace

void ForgetRaceDataDigest() {
  std::lock_guard<std::mutex> hold(gDigestLock);
  gDigestKnown = false;
}

uint32_t RaceDataReads() {
  std::lock_guard<std::mutex> hold(gDigestLock);
  return gReads;
}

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
  uint8_t race[4];
  LmWriteU32(race, RaceDataDigest());
  out[4 + kSimulationDigestWords] = Fnv1a(race, sizeof race, Fnv1a(cars.data(), cars.size()));
}
