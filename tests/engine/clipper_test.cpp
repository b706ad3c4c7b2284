// The clipper: triangles cut against each plane keep their facing, lie
// inside the view volume afterwards and share clip vertices along shared
// edges; vertices beyond the far plane are flagged, not cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/vertex_cache.h"
#include "tests/engine/mesh_fixture.h"

namespace {

class ClipperTest : public MeshDrawTest {
 protected:
  // The vertices in an order that faces the eye at the origin.
  static std::vector<N3D_VERTEX> Facing(N3D_VERTEX a, N3D_VERTEX b, N3D_VERTEX c) {
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    const float d = n[0] * a.x + n[1] * a.y + n[2] * a.z;
    if (d < 0) return {a, b, c};
    return {a, c, b};
  }
  // Twice the signed area of a caught triangle in (x'/z', y'/z'); the screen
  // mirrors x', so a triangle facing the eye has a negative one.
  static float ScreenArea(const CaughtDraw& d, size_t t) {
    float p[3][2];
    for (int k = 0; k < 3; ++k) {
      const N3D_CACHEVERTEX& v = d.Corner(t, k);
      p[k][0] = v.x / v.z;
      p[k][1] = v.y / v.z;
    }
    return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
  }
  static void ExpectInside(const CaughtDraw& d, const char* what) {
    constexpr float kSlack = 1e-4f;
    for (size_t t = 0; t < d.triangles.size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        const N3D_CACHEVERTEX& v = d.Corner(t, k);
        EXPECT_GE(v.z, 1.0f - kSlack) << what;
        EXPECT_LE(std::abs(v.x), v.z + kSlack) << what;
        EXPECT_LE(std::abs(v.y), v.z + kSlack) << what;
      }
    }
  }
};

TEST_F(ClipperTest, EachPlaneCutsOneCornerIntoTwoTrianglesAndTwoCornersIntoOne) {
  N3D_MATERIAL* m = Material(0);
  struct Case {
    const char* what;
    N3D_VERTEX a, b, c;
    size_t pieces;
  } cases[] = {
      {"near, one out", V(0, 0, 0.5f), V(0, 1, 5), V(1, 0, 5), 2},
      {"near, two out", V(0, 0, 0.5f), V(0.2f, 0, 0.5f), V(1, 1, 5), 1},
      {"right, one out", V(0, 0, 5), V(0, 1, 5), V(8, 0, 5), 2},
      {"right, two out", V(8, 0, 5), V(8, 1, 5), V(0, 0, 5), 1},
      {"left, one out", V(0, 0, 5), V(0, 1, 5), V(-8, 0, 5), 2},
      {"left, two out", V(-8, 0, 5), V(-8, 1, 5), V(0, 0, 5), 1},
      {"above, one out", V(0, 0, 5), V(1, 0, 5), V(0, 8, 5), 2},
      {"above, two out", V(0, 8, 5), V(1, 8, 5), V(0, 0, 5), 1},
      {"below, one out", V(0, 0, 5), V(1, 0, 5), V(0, -8, 5), 2},
      {"below, two out", V(0, -8, 5), V(1, -8, 5), V(0, 0, 5), 1},
      {"inside", V(0, 0, 5), V(1, 0, 5), V(0, 1, 5), 1},
  };
  for (const Case& k : cases) {
    Draws().clear();
    N3D_COMPONENT* c = MakeMesh(Facing(k.a, k.b, k.c), {T(0, 1, 2)}, {{m, nullptr, 1}});
    ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0)) << k.what;
    ASSERT_EQ(Draws().size(), 1u) << k.what;
    const CaughtDraw& d = Draws()[0];
    EXPECT_EQ(d.triangles.size(), k.pieces) << k.what;
    ExpectInside(d, k.what);
    // Every piece keeps the facing of the whole; every clip vertex is
    // marked transformed.
    for (size_t t = 0; t < d.triangles.size(); ++t) {
      EXPECT_LT(ScreenArea(d, t), 0.0f) << k.what << " piece " << t;
      for (int n = 0; n < 3; ++n)
        if (d.triangles[t].v[n] >= 3) {
          EXPECT_EQ(d.Corner(t, n).flags & 0x80u, 0x80u) << k.what;
        }
    }
  }
}

TEST_F(ClipperTest, TrianglesSharingACutEdgeShareItsClipVertex) {
  // A quad leaning from behind the near plane into view; its diagonal 0-2
  // crosses the near plane and both halves cut it.
  std::vector<N3D_VERTEX> v = {V(-0.2f, 0, 0.5f), V(0.2f, 0, 0.5f), V(1, 1, 5), V(-1, 1, 5)};
  std::vector<N3D_TRIANGLE> t = {T(0, 2, 1), T(0, 3, 2)};
  N3D_COMPONENT* c = MakeMesh(v, t, {{Material(0), nullptr, 2}});
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 1u);
  const CaughtDraw& d = Draws()[0];
  EXPECT_EQ(d.triangles.size(), 3u);
  std::set<uint16_t> made;
  for (const N3D_TRIANGLE& tri : d.triangles)
    for (uint16_t i : tri.v)
      if (i > 3) made.insert(i);
  EXPECT_EQ(made.size(), 3u);  // edges 0-2, 0-1 and 0-3 cut, 0-2 once
  EXPECT_EQ(*made.begin(), 4u);  // right after the highest referenced vertex
  ExpectInside(d, "quad");
}

TEST_F(ClipperTest, ACornerPastTwoPlanesIsCutByBoth) {
  N3D_COMPONENT* c =
      MakeMesh(Facing(V(0, 0, 5), V(1, 0, 5), V(9, 9, 5)), {T(0, 1, 2)}, {{Material(0), nullptr, 1}});
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  const CaughtDraw& d = Draws()[0];
  ExpectInside(d, "corner");
  bool onRight = false, onTop = false;
  for (size_t t = 0; t < d.triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      onRight |= std::abs(d.Corner(t, k).x - 5.0f) < 1e-4f;
      onTop |= std::abs(d.Corner(t, k).y - 5.0f) < 1e-4f;
    }
  EXPECT_TRUE(onRight);
  EXPECT_TRUE(onTop);
}

TEST_F(ClipperTest, VerticesBeyondTheFarPlaneAreFlaggedNotCut) {
  N3D_COMPONENT* c =
      MakeMesh(Facing(V(0, 0, 5), V(1, 0, 5), V(0, 1, 150)), {T(0, 1, 2)}, {{Material(0), nullptr, 1}});
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  const CaughtDraw& d = Draws()[0];
  ASSERT_EQ(d.triangles.size(), 1u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(d.triangles[0].v[k], 3);
    const N3D_CACHEVERTEX& corner = d.Corner(0, k);
    EXPECT_EQ(corner.flags & kCacheFar, corner.z > 100 ? kCacheFar : 0u) << k;
  }
}

TEST_F(ClipperTest, TheTwoSetPathGivesClipVerticesPairsOfTheirOwn) {
  // Pair 0 is used by an untouched triangle too: the clip pairs must not
  // overwrite it.
  std::vector<N3D_VERTEX> v = {V(0, 0, 0.5f), V(0, 1, 5), V(1, 0, 5), V(2, 0, 5), V(2, 1, 5),
                               V(3, 0, 5)};
  std::vector<N3D_TRIANGLE> t = {T(0, 1, 2, 0, 1, 2), T(3, 4, 5, 0, 0, 0)};
  N3D_COMPONENT* c = MakeMesh(v, t, {{Material(0), Texture("t"), 2}},
                              {{0, 0}, {0, 1}, {1, 0}});
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 1u);
  const CaughtDraw& d = Draws()[0];
  ASSERT_TRUE(d.texvert);
  EXPECT_EQ(d.triangles.size(), 3u);
  EXPECT_EQ(d.texcoordCount, 5u);  // three of the set, two made by clipping
  EXPECT_EQ(d.texcoords[0].u, 0.0f);
  EXPECT_EQ(d.texcoords[0].v, 0.0f);
  for (const N3D_TRIANGLE& tri : d.triangles)
    for (uint16_t k : tri.t) EXPECT_LT(k, d.texcoordCount);
  ExpectInside(d, "two sets");
}

}  // namespace
