/*
 * Tests the clipping of a segment against a convex hull given as planes, and the check of a point
 * against the same planes. The clip names the planes where the line enters and leaves, and gives
 * both places as fractions of the segment. Both tests share one cube, whose planes hold a distance
 * first and the outward normal after it.
 */
#include "physics/segment_clip.h"

#include <gtest/gtest.h>

namespace {

// The cube from -1 to 1 on every axis.
const HullPlane kCube[6] = {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}, {1, -1, 0, 0}, {1, 0, -1, 0}, {1, 0, 0, -1}};

TEST(SegmentClipTest, SegmentsAgainstACube) {
  struct Case {
    const char* what;
    Vec3 start, end;
    bool passes;
    int entryPlane, exitPlane;
    // Fractions of the way from start to end, measured on the endless line, so they may leave
    // 0..1: from z = 0 to 4 the faces z = -1 and z = 1 lie at -0.25 and 0.25.
    float entry, exit;
  } cases[] = {
      {"right through along x", {-3, 0, 0}, {3, 0, 0}, true, 3, 0, 1.0f / 3, 2.0f / 3},
      {"backwards", {3, 0, 0}, {-3, 0, 0}, true, 0, 3, 1.0f / 3, 2.0f / 3},
      {"starts inside", {0, 0, 0}, {0, 0, 4}, true, 5, 2, -0.25f, 0.25f},
      {"ends inside", {0, 0, 5}, {0, 0, 0}, true, 2, 5, 0.8f, 1.2f},
      {"wholly inside", {0, 0, -0.5f}, {0, 0, 0.5f}, true, 5, 2, -0.5f, 1.5f},
      {"both ends beyond one plane", {2, -3, 0}, {2, 3, 0}, false, 0, 0, 0, 0},
      {"short of the cube", {-5, 0, 0}, {-3, 0, 0}, false, 0, 0, 0, 0},
      {"past the cube", {3, 0, 0}, {5, 0, 0}, false, 0, 0, 0, 0},
      {"misses beside it", {-3, 2, 0}, {3, 1.5f, 0}, false, 0, 0, 0, 0},
      {"diagonal through two faces", {-2, -0.5f, 0}, {0, 1.5f, 0}, true, 3, 1, 0.5f, 0.75f},
      {"no length", {0, 0, 0}, {0, 0, 0}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int entryPlane = -9, exitPlane = -9;
    float entry = -9, exit = -9;
    ASSERT_EQ(N3D_ClipSegmentToConvex(c.start, c.end, kCube, 6, &entryPlane, &exitPlane, &entry, &exit), c.passes);
    if (!c.passes) continue;
    EXPECT_EQ(entryPlane, c.entryPlane);
    EXPECT_EQ(exitPlane, c.exitPlane);
    EXPECT_NEAR(entry, c.entry, 1e-5);
    EXPECT_NEAR(exit, c.exit, 1e-5);
  }
  // Each output may be null when only the answer is wanted.
  EXPECT_TRUE(N3D_ClipSegmentToConvex({-3, 0, 0}, {3, 0, 0}, kCube, 6, nullptr, nullptr, nullptr, nullptr));
}

TEST(SegmentClipTest, PointsInsidePlanes) {
  EXPECT_TRUE(PointInsideHullPlanes({0, 0, 0}, kCube, 6));
  EXPECT_TRUE(PointInsideHullPlanes({1, 1, 1}, kCube, 6));  // on the faces counts
  EXPECT_FALSE(PointInsideHullPlanes({1.01f, 0, 0}, kCube, 6));
  // With a count of 0 no plane can shut the point out.
  EXPECT_TRUE(PointInsideHullPlanes({99, 99, 99}, kCube, 0));
}

}  // namespace
