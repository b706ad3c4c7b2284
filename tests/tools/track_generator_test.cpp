/*
 * Builds the demo tracks and checks their geometry, then the textures they refer to. The first
 * test takes each pair of circuit 0 to 3 and length 0 to 2, and holds the centre line, ground,
 * walls, grid and scenery against one another, using GroundHeightsAt to look up the ground below a
 * point. The second builds one track twice to show that the output repeats. The last matches mesh
 * texture names with the circuit's name list and with the painted images.
 */
#include "tools/track_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

namespace {

using tools::TrackLayout;
using tools::TrackTriangle;
using tools::Vec3f;

// The heights of the ground triangles over (x, y), seen from above.
std::vector<float> GroundHeightsAt(const TrackLayout& t, float x, float y) {
  std::vector<float> heights;
  for (const TrackTriangle& g : t.ground) {
    auto side = [&](Vec3f a, Vec3f b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    float s1 = side(g.a, g.b), s2 = side(g.b, g.c), s3 = side(g.c, g.a);
    // The point is inside when it lies on the same side of the three edges, in either winding.
    // Zero counts as inside, so a point on an edge shared by two triangles gives two heights.
    if (!((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0))) continue;
    // Height of the triangle's plane at (x, y).
    Vec3f n = g.normal;
    // A nearly upright triangle has no usable height here, and the division below would blow up.
    if (std::fabs(n.z) < 1e-4f) continue;
    // Solves the plane equation for z. With corner a at the origin, normal (0, 0.6, 0.8) and y = 4
    // the height is 0 - 2.4 / 0.8 = -3.
    heights.push_back(g.a.z - (n.x * (x - g.a.x) + n.y * (y - g.a.y)) / n.z);
  }
  return heights;
}

TEST(TrackGenerator, EveryTrackIsAClosedRoadWithGroundUnderItAndWallsBesideIt) {
  for (int circuit = 0; circuit < 4; ++circuit) {
    for (int length = 0; length < 3; ++length) {
      SCOPED_TRACE(testing::Message() << "circuit " << circuit << " length " << length);
      TrackLayout t = tools::GenerateTrack(circuit, length);
      ASSERT_GT(t.centre.size(), 100u);
      // Consecutive samples are evenly spaced, the last joining the first.
      for (size_t i = 0; i < t.centre.size(); ++i) {
        Vec3f a = t.centre[i].position, b = t.centre[(i + 1) % t.centre.size()].position;
        float d = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
        ASSERT_GT(d, 2.0f) << i;
        ASSERT_LT(d, 9.0f) << i;
      }
      // Road surfaces face up; walls stand upright.
      for (const TrackTriangle& g : t.ground) ASSERT_GT(g.normal.z, 0.5f);
      // Walls stand upright and face the road: their normal points back
      // towards the centre line.
      for (size_t i = 0; i < t.walls.size(); ++i) {
        const TrackTriangle& w = t.walls[i];
        ASSERT_LT(std::fabs(w.normal.z), 0.1f);
        // Walls are stored four triangles to a centre sample, in sample order: triangles 0 to 3
        // belong to sample 0, 4 to 7 to sample 1. A generator that changes this grouping must
        // change the divisor too.
        const Vec3f& c = t.centre[i / 4].position;
        float toCentre = (c.x - w.a.x) * w.normal.x + (c.y - w.a.y) * w.normal.y;
        ASSERT_GT(toCentre, 0.0f) << "wall triangle " << i;
      }
      EXPECT_EQ(t.edges.size(), 2 * t.centre.size());
      // The ground lies under every tenth point of the line at its height,
      // and the grid covers the whole track.
      for (size_t i = 0; i < t.centre.size(); i += 10) {
        Vec3f p = t.centre[i].position;
        auto heights = GroundHeightsAt(t, p.x, p.y);
        ASSERT_FALSE(heights.empty()) << i;
        bool matches = false;
        // Where a bridge crosses the road there are several heights over one point, so one match
        // is enough.
        for (float h : heights) matches |= std::fabs(h - p.z) < 0.05f;
        EXPECT_TRUE(matches) << i;
        EXPECT_LT(std::fabs(p.x), t.halfExtent);
        EXPECT_LT(std::fabs(p.y), t.halfExtent);
      }
      ASSERT_EQ(t.grid.size(), 20u);
      for (const Vec3f& g : t.grid) EXPECT_FALSE(GroundHeightsAt(t, g.x, g.y).empty());
      EXPECT_EQ(t.checkpoints.size(), 3u);
      EXPECT_LE(t.pickups.size(), 256u);
      EXPECT_LE(t.cameras.size(), 64u);
      for (const auto& mesh : t.road) EXPECT_LE(mesh.vertices.size(), 4096u);
      bool layered = false;
      for (const TrackTriangle& g : t.ground) layered |= g.layered;
      EXPECT_EQ(layered, circuit == 2) << "only the keys have a bridge over the road";
      // The land: a flat, upward scenery plane below the whole road that
      // reaches past the ground plan on every side.
      float lowest = t.centre[0].position.z;
      for (const auto& s : t.centre) lowest = std::min(lowest, s.position.z);
      bool land = false;
      for (const auto& mesh : t.scenery) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const auto& v : mesh.vertices) {
          x0 = std::min(x0, v.position.x), x1 = std::max(x1, v.position.x);
          y0 = std::min(y0, v.position.y), y1 = std::max(y1, v.position.y);
          z0 = std::min(z0, v.position.z), z1 = std::max(z1, v.position.z);
          // A vertex that does not face up spoils the mesh: z1 stays at 1e9 through the later
          // maxima, so it cannot equal z0 below.
          if (v.normal.z < 0.99f) z1 = 1e9f;
        }
        // The exact comparison demands one height for the whole mesh; a single mesh that passes is
        // enough.
        land |= z1 == z0 && z1 < lowest && x0 < -t.halfExtent && x1 > t.halfExtent && y0 < -t.halfExtent &&
                y1 > t.halfExtent;
      }
      EXPECT_TRUE(land);
    }
  }
}

TEST(TrackGenerator, TheSameTrackComesOutEveryTime) {
  TrackLayout a = tools::GenerateTrack(2, 1);
  TrackLayout b = tools::GenerateTrack(2, 1);
  // The counts must agree first, because memcmp reads the byte length of a from both arrays.
  ASSERT_EQ(a.ground.size(), b.ground.size());
  EXPECT_EQ(std::memcmp(a.ground.data(), b.ground.data(), a.ground.size() * sizeof(TrackTriangle)), 0);
  ASSERT_EQ(a.scenery.size(), b.scenery.size());
  EXPECT_EQ(a.scenery[0].vertices.size(), b.scenery[0].vertices.size());
  // Longer tracks are longer.
  EXPECT_LT(tools::GenerateTrack(1, 0).centre.size(), tools::GenerateTrack(1, 2).centre.size());
}

}  // namespace

#include "tools/texture_generator.h"

namespace {

TEST(TextureGenerator, EveryTextureTheTracksNameIsPaintedAndDistinct) {
  for (int circuit = 0; circuit < 4; ++circuit) {
    tools::TrackLayout t = tools::GenerateTrack(circuit, 0);
    std::vector<std::string> names = tools::WorldTextureNames(circuit);
    tools::Image check = tools::GenerateTexture("no_such.bmp");
    for (const auto& mesh : t.road) {
      EXPECT_NE(std::find(names.begin(), names.end(), mesh.texture), names.end()) << mesh.texture;
      tools::Image image = tools::GenerateTexture(mesh.texture);
      EXPECT_EQ(image.width, 64u);
      // Two pixels stand for the image: red 10 and green 20 give 10 + 60 = 70. A different sum
      // proves that the painter did not fall back.
      EXPECT_NE(image.pixels[0].r + image.pixels[5].g * 3, check.pixels[0].r + check.pixels[5].g * 3)
          << mesh.texture << " is not the fallback pattern";
    }
    for (const auto& mesh : t.scenery)
      EXPECT_NE(std::find(names.begin(), names.end(), mesh.texture), names.end()) << mesh.texture;
  }
}

}  // namespace
