// Seeds of the racing-line files: a small loop with a lane that leaves it
// and comes back, on a circuit that checks heights and on one that does not.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "race/racing_line.h"
#include "tools/racing_line_writer.h"

namespace {

// A circle of radius r (300 samples about one unit apart), counter-clockwise,
// its band -4..4; the lane runs 5 outside it over a quarter.
std::vector<std::string> RacingLineSeeds() {
  const float r = 47.75f;
  std::vector<RailSample> main, lane;
  for (int i = 0; i <= 304; ++i) {
    float a = float(i) / r;
    RailSample s{};
    s.position = {r * std::cos(a), r * std::sin(a), 1.0f};
    s.right = {std::cos(a), std::sin(a), 0.0f};
    s.orientation = tools::FrameQuaternion({-std::sin(a), std::cos(a), 0}, {-std::cos(a), -std::sin(a), 0}, {0, 0, 1});
    s.leftLimit = -4.0f;
    s.rightLimit = i > 100 && i < 160 ? 1.0f : 4.0f;
    main.push_back(s);
    if (i >= 80 && i <= 180) {
      float out = i < 100 ? float(i - 80) / 4.0f : i > 160 ? float(180 - i) / 4.0f : 5.0f;
      s.position = {(r + out) * std::cos(a), (r + out) * std::sin(a), 1.0f};
      s.leftLimit = -2.0f;
      s.rightLimit = 2.0f;
      lane.push_back(s);
    }
  }
  const std::string both = tools::RacingLineFile(main) + tools::RacingLineFile(lane);
  return {std::string(1, '\x10') + both, std::string(1, '\x03') + both, std::string(1, '\x00') + tools::RacingLineFile(main)};
}

FuzzSeeds racingLineSeeds("fuzz_racing_line", RacingLineSeeds);

}  // namespace
