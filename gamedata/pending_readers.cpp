// Stand-ins for the readers of the car handling files and the game files by
// kind, which are written with their own formats. Until then the database
// sees every handling file as missing (the built-in values stay), reads the
// car data files whole and gives each car shape the shared contact values
// without a hull.
#include <cstring>
#include <vector>

#include "fs/little_endian.h"
#include "gamedata/car_handling.h"
#include "gamedata/data_file.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/track_info.h"
#include "physics/rigid_body_shape.h"

bool ReadCarParameters(RigidBodyShape*, CarHandling*, const char*) { return false; }

int32_t ReadGameFile(int kind, void* buffer, int32_t size, int32_t index) {
  if (kind == kGameFileCarData) {
    if (size != static_cast<int32_t>(kCarDataBytes)) return 0;
    std::vector<uint8_t> bytes;
    if (!ReadGameDataFile(CarFilePath(index, "qzcar.dat").c_str(), &bytes, kCarDataBytes)) return 0;
    auto* data = static_cast<CarData*>(buffer);
    bool whole = bytes.size() == kCarDataBytes;
    bytes.resize(kCarDataBytes, 0);
    for (int i = 0; i < kCarDataWords; ++i) data->words[i] = GetLe32(&bytes[4 * i]);
    return whole ? 1 : 0;
  }
  if (kind == kGameFileCollisionHull) {
    auto* shape = static_cast<RigidBodyShape*>(buffer);
    shape->flags |= kShapeSharedCornerValues;
    shape->groundBounce = 0;
    shape->groundFriction = 0;
    shape->wallBounce = 0.3f;
    shape->wallFriction = 0.5f;
    shape->colliderBounce = 0.3f;
    shape->colliderSecond = 0;
    shape->edgeBounce = 0;
    shape->edgeFriction = 0.5f;
    return 0;
  }
  return 0;
}
