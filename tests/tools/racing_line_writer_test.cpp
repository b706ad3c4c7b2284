#include "tools/racing_line_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fs/little_endian.h"
#include "math/quaternion.h"
#include "race/player_controls.h"

namespace {

float Distance(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

float NearestOnLine(const std::vector<RailSample>& line, const Vec3& p) {
  float best = 1e30f;
  for (const RailSample& s : line) best = std::min(best, Distance(s.position, p));
  return best;
}

// Every demo track's lines fit the game's buffers with samples one unit
// apart, each posed along the line; the main line runs round and on over
// its first samples, the lane leaves it and comes back onto it.
TEST(RacingLineWriter, EveryTrackHasBothLinesOneUnitApart) {
  for (int circuit = 0; circuit < 4; ++circuit) {
    for (int length = 0; length < 3; ++length) {
      SCOPED_TRACE(testing::Message() << "circuit " << circuit << " length " << length);
      const tools::TrackLayout t = tools::GenerateTrack(circuit, length);
      const tools::TrackRacingLines lines = tools::MakeRacingLines(t);
      ASSERT_LE(lines.main.size(), size_t(kRailMaxSamples));
      ASSERT_GT(lines.lane.size(), 100u);
      const size_t lap = lines.main.size() - 5;
      const Vec3 start{t.startFinish.x, t.startFinish.y, t.startFinish.z + 1.0f};
      EXPECT_LT(Distance(lines.main[0].position, start), 0.01f);
      for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines.main[lap + i].position.x, lines.main[i].position.x);
      for (const std::vector<RailSample>* line : {&lines.main, &lines.lane}) {
        for (size_t i = 0; i + 1 < line->size(); ++i) {
          const RailSample& s = (*line)[i];
          ASSERT_NEAR(Distance(s.position, (*line)[i + 1].position), 1.0f, 0.05f) << i;
          // The pose's rows: forward along the line, left across, up.
          Mat3 m;
          QuatToMatrix3(m, s.orientation);
          const Vec3 forward = Vec3Normalized(Vec3Sub((*line)[i + 1].position, s.position));
          ASSERT_GT(Vec3Dot(Vec3{m.m[0], m.m[1], m.m[2]}, forward), 0.99f) << i;
          ASSERT_NEAR(m.m[3], -s.right.x, 1e-3f) << i;
          ASSERT_NEAR(m.m[4], -s.right.y, 1e-3f) << i;
          ASSERT_GT(m.m[8], 0.9f) << i;
          ASSERT_LT(s.leftLimit, 0.0f);
          ASSERT_GT(s.rightLimit, 0.0f);
          // The band reaches the walls and no further.
          ASSERT_LE(s.rightLimit - s.leftLimit, t.roadWidth + 2.0f * tools::kTrackWallOffset + 1e-4f);
        }
      }
      EXPECT_LT(NearestOnLine(lines.main, lines.lane.front().position), 0.6f);
      EXPECT_LT(NearestOnLine(lines.main, lines.lane.back().position), 1.1f);
      EXPECT_GT(NearestOnLine(lines.main, lines.lane[lines.lane.size() / 2].position), 5.0f);
    }
  }
}

// The file: the byte count, then each sample's twelve floats in order,
// little-endian; the same track always gives the same bytes.
TEST(RacingLineWriter, WritesTheRailFileLayout) {
  RailSample s{{1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, -1, 0}, -4, 5};
  const std::string file = tools::RacingLineFile({s, s});
  ASSERT_EQ(file.size(), 4u + 96u);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(GetLe32(bytes), 96u);
  const float expected[12] = {1, 2, 3, 0.5f, 0.5f, 0.5f, 0.5f, 0, -1, 0, -4, 5};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(GetLeFloat(bytes + 4 + 48 + 4 * k), expected[k]) << k;

  const tools::TrackLayout t = tools::GenerateTrack(3, 0);
  const tools::TrackRacingLines a = tools::MakeRacingLines(t), b = tools::MakeRacingLines(t);
  EXPECT_EQ(tools::RacingLineFile(a.main), tools::RacingLineFile(b.main));
  EXPECT_EQ(tools::RacingLineFile(a.lane), tools::RacingLineFile(b.lane));
}

}  // namespace
