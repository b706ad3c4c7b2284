// Seeds of the ground grid reader: small grounds of each kind the data
// builder writes.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "physics/ground_grid.h"
#include "tools/ground_writer.h"

namespace {

std::vector<std::string> GroundSeeds() {
  tools::GroundWriter flat(200, 200);
  flat.AddRectangle(-50, -50, 50, 50, 0);
  tools::GroundWriter decks(400, 300, 10, -20);
  decks.AddRectangle(-10, -50, 10, 50, 8, kGroundLayered);
  decks.AddRectangle(-60, -60, 60, 60, 0, kGroundNoCache);
  decks.AddSlope(60, -60, 100, 60, 0, 12);
  tools::GroundWriter curved(100, 100, 0, 0, false);
  const float k[6] = {0.1f, 0.2f, 0.01f, 0.02f, 0.03f, 1};
  curved.AddRectangle(-20, -20, 20, 20, 1, 0, curved.AddPatch(0, 0, k));
  return {flat.Finish(), decks.Finish(), curved.Finish()};
}

FuzzSeeds groundSeeds("fuzz_ground", GroundSeeds);

}  // namespace
