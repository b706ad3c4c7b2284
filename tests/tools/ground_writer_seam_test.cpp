// Ground triangles that share an edge leave no crack: a wheel exactly on the
// seam of two road triangles finds the road, however the game's test rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "physics/ground_grid.h"
#include "tests/fs/temp_folder.h"
#include "tools/ground_writer.h"

namespace {

TEST(GroundWriterSeams, PointsOnASharedEdgeFindTheGroundAndPointsBesideTheTriangleDoNot) {
  TempFolder folder;
  // A strip of road quads far from the origin, bending a little at every
  // quad as a track does, each quad split along its diagonal; the points
  // walk every shared edge.
  tools::GroundWriter writer(2000, 2000);
  const int kQuads = 24;
  Vec3 left[kQuads + 1], right[kQuads + 1];
  for (int k = 0; k <= kQuads; ++k) {
    float angle = 0.05f * k, along = 6.0f * k;
    Vec3 centre{-231.289719f + along * std::cos(angle), -246.5f + along * std::sin(angle), 0};
    Vec3 across{-std::sin(angle) * 11.0f, std::cos(angle) * 11.0f, 0};
    left[k] = Vec3Add(centre, across);
    right[k] = Vec3Sub(centre, across);
  }
  for (int k = 0; k < kQuads; ++k) {
    writer.AddTriangle(left[k], right[k], left[k + 1]);
    writer.AddTriangle(right[k], right[k + 1], left[k + 1]);
  }
  std::ofstream(folder.path() + "/road.gnd", std::ios::binary) << writer.Finish();
  ASSERT_TRUE(LoadGround("road"));
  auto lerp = [](Vec3 a, Vec3 b, float f) { return Vec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, 0.5f}; };
  int missed = 0;
  for (int k = 0; k < kQuads; ++k)
    for (int i = 1; i < 64; ++i) {
      float f = static_cast<float>(i) / 64.0f;
      missed += GroundHeightAt(lerp(right[k], left[k + 1], f)) != 0.0f;  // the diagonal
      if (k > 0) missed += GroundHeightAt(lerp(left[k], right[k], f)) != 0.0f;  // across
    }
  EXPECT_EQ(missed, 0);
  // The margin is far too small to be felt: a hundredth outside the road's
  // side there is no ground.
  Vec3 side = lerp(left[3], left[4], 0.5f);
  Vec3 out = Vec3Sub(left[3], right[3]);
  EXPECT_EQ(GroundHeightAt(Vec3Add(side, Vec3Scale(out, 0.01f / 22.0f))), kNoGround);
  EXPECT_EQ(GroundHeightAt(Vec3Sub(side, Vec3Scale(out, 0.01f / 22.0f))), 0.0f);
  FreeGround();
}

}  // namespace
