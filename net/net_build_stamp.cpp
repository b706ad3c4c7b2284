// This program's build stamp, which a joining cabinet must match.
#include <vector>

#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "net/net_game_parts.h"
#include "net/net_settings.h"

using namespace net_game_parts;

namespace {

// The program's version in the build stamp.
constexpr uint32_t kProgramVersion = 0x00010000;

}  // namespace

void BuildStamp(uint32_t out[kBuildStampWords], const GameDb& db) {
  std::vector<uint8_t> cars(static_cast<size_t>(kCarRecords) * 1128);
  db.CopyCarSection(cars.data());
  out[0] = 40;
  out[1] = 37;
  out[2] = 0;
  out[3] = 80;
  out[4] = kProgramVersion;
  out[5] = Fnv1a(cars.data(), cars.size());
  out[6] = kSetupBytes;
  out[7] = kPlayerRecordBytes;
  out[8] = kNetSettingsBytes;
  out[9] = kSlotTableBytes;
}
