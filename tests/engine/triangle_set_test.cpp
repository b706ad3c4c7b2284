// Triangle sets: copying or taking over the description, face planes and
// normals, welding, renumbering, refusing triangles that name missing
// vertices, and the pool.
#include "engine/triangle_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_fixture.h"

namespace {

// Normal and texture coordinates are zero, so two vertices made from the same position are
// identical to the welder.
N3D_VERTEX P(float x, float y, float z) { return {x, y, z, 0, 0, 0, 0, 0}; }

class TriangleSetTest : public EngineTest {};

// A description over the caller's vectors (vertices get their extra entry).
struct Description {
  Description(std::vector<N3D_VERTEX> v, std::vector<N3D_TRIANGLE> t,
              std::vector<N3D_TEXCOORD> uv = {})
      : vertices(std::move(v)), triangles(std::move(t)), texcoords(std::move(uv)) {
    // The extra entry must be added before data() is taken, because push_back may move the array.
    // vertexCount then leaves it out: three vertices give an array of four and a count of three.
    vertices.push_back({});
    set.vertices = vertices.data();
    set.triangles = triangles.data();
    // Without coordinates the pointer is explicitly null, since data() of an empty vector need not
    // be.
    set.texcoords = texcoords.empty() ? nullptr : texcoords.data();
    set.vertexCount = uint16_t(vertices.size() - 1);
    set.triangleCount = uint16_t(triangles.size());
    set.texcoordCount = uint16_t(texcoords.size());
    // An arbitrary marker that creation should carry over unchanged.
    set.passedThrough = 77;
  }
  std::vector<N3D_VERTEX> vertices;
  std::vector<N3D_TRIANGLE> triangles;
  std::vector<N3D_TEXCOORD> texcoords;
  // Points into the vectors above, so a copied Description would still refer to the original's
  // arrays.
  N3D_TRIANGLESET set = {};
};

// The last three indices name pairs of the second texture coordinate set and can stay zero when a
// test has none.
N3D_TRIANGLE Tri(uint16_t a, uint16_t b, uint16_t c, uint16_t ta = 0, uint16_t tb = 0,
                 uint16_t tc = 0) {
  return {{a, b, c}, {ta, tb, tc}};
}

TEST_F(TriangleSetTest, ComputedPlanesAndNormalsFollowTheWindingAndLeaveDegenerateFacesZero) {
  // A square in the z = 2 plane wound counter-clockwise seen from above, and a
  // triangle whose corners lie on one line.
  Description d({P(0, 0, 2), P(1, 0, 2), P(1, 1, 2), P(0, 1, 2), P(2, 0, 0), P(3, 0, 0), P(4, 0, 0)},
                {Tri(0, 1, 2), Tri(0, 2, 3), Tri(4, 5, 6)});
  N3D_TRIANGLESET* set = nullptr;
  // The four flags ask, in order, for computed planes and normals, welding, a second set of
  // texture coordinates, and taking over the caller's arrays.
  ASSERT_TRUE(N3D_CreateTriangleSet(&set, &d.set, true, false, false, false));
  EXPECT_NE(set->vertices, d.set.vertices);  // copied
  EXPECT_EQ(set->passedThrough, 77);
  EXPECT_EQ(set->flags, 0u);
  EXPECT_EQ(set->texcoords, nullptr);
  EXPECT_FLOAT_EQ(set->facePlanes[0].nz, 1.0f);
  // d is the dot product of the normal and a point of the plane: (0, 0, 1) with (0, 0, 2) gives 2.
  EXPECT_FLOAT_EQ(set->facePlanes[0].d, 2.0f);
  // The edges (1, 0, 0) and (2, 0, 0) are parallel, so their cross product is zero and there is no
  // direction to scale to unit length.
  EXPECT_EQ(set->facePlanes[2].nx, 0.0f);
  EXPECT_EQ(set->facePlanes[2].nz, 0.0f);
  EXPECT_EQ(set->facePlanes[2].d, 0.0f);
  // Vertex 0 belongs to both triangles of the square; two equal face normals still give a vertex
  // normal of length 1, not 2.
  EXPECT_FLOAT_EQ(set->vertices[0].nz, 1.0f);
  EXPECT_EQ(set->vertices[5].nz, 0.0f);  // only degenerate faces: stays zero
  EXPECT_EQ(gTriangleSetPool.IndexOf(set), 0);
  EXPECT_TRUE(N3D_DestroyTriangleSet(set));
  EXPECT_EQ(gTriangleSetPool.Used(), 0);
  EXPECT_FALSE(N3D_DestroyTriangleSet(nullptr));
}

TEST_F(TriangleSetTest, ASetWithoutPlanesGetsThemForTheFacingTest) {
  Description d({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {Tri(0, 1, 2)});
  // A normal of length 5 could not come from a computation, so it shows whether the caller's value
  // survived. The write reaches the set because set.vertices points at this vector.
  d.vertices[0].nx = 5;  // the caller's normals stay
  N3D_TRIANGLESET* set = nullptr;
  ASSERT_TRUE(N3D_CreateTriangleSet(&set, &d.set, false, false, false, false));
  ASSERT_NE(set->facePlanes, nullptr);
  EXPECT_FLOAT_EQ(set->facePlanes[0].nz, 1.0f);
  EXPECT_EQ(set->vertices[0].nx, 5.0f);
}

TEST_F(TriangleSetTest, TakenOverArraysAreKeptAndFreedWithTheSet) {
  // The arrays come from new[] because the set becomes their owner and frees them; the test must
  // not delete them. The description itself stays on the stack, as only its arrays are handed
  // over.
  auto* vertices = new N3D_VERTEX[4]{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), {}};
  auto* triangles = new N3D_TRIANGLE[1]{Tri(0, 1, 2)};
  // This normal opposes the winding, which would give +1, so a recomputed plane could not pass for
  // the given one.
  auto* planes = new N3D_FACEPLANE[1]{{0, 0, -1, 0}};
  N3D_TRIANGLESET d = {};
  d.vertices = vertices;
  d.triangles = triangles;
  d.facePlanes = planes;
  d.vertexCount = 3;
  d.triangleCount = 1;
  N3D_TRIANGLESET* set = nullptr;
  ASSERT_TRUE(N3D_CreateTriangleSet(&set, &d, false, false, false, true));
  EXPECT_EQ(set->vertices, vertices);
  EXPECT_EQ(set->facePlanes, planes);
  EXPECT_EQ(set->facePlanes[0].nz, -1.0f);  // the given plane, not recomputed
  N3D_ReleaseAll();                         // the sanitizer sees the arrays freed
  EXPECT_EQ(gTriangleSetPool.Used(), 0);
}

TEST_F(TriangleSetTest, TrianglesNamingMissingVerticesAreRefused) {
  // Each case has three vertices and two coordinate pairs, so vertex 3 and pair 2 are the first
  // indices past the end.
  struct Case {
    const char* what;
    N3D_TRIANGLE triangle;
    bool secondSet;
  } cases[] = {{"vertex at the count", Tri(0, 1, 3), false},
               {"vertex far past", Tri(9000, 1, 2), false},
               {"second-set pair past its count", Tri(0, 1, 2, 0, 0, 2), true}};
  for (const Case& c : cases) {
    Description d({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}, {c.triangle}, {{0, 0}, {1, 1}});
    // Starts as a non-null junk value to show that a refusal writes null to the output.
    N3D_TRIANGLESET* set = reinterpret_cast<N3D_TRIANGLESET*>(1);
    EXPECT_FALSE(N3D_CreateTriangleSet(&set, &d.set, true, true, c.secondSet, false)) << c.what;
    EXPECT_EQ(set, nullptr) << c.what;
  }
  // Taken-over arrays of a refused set are freed, not leaked.
  N3D_TRIANGLESET d = {};
  d.vertices = new N3D_VERTEX[2]();
  d.triangles = new N3D_TRIANGLE[1]{Tri(0, 0, 5)};
  d.vertexCount = 1;
  d.triangleCount = 1;
  N3D_TRIANGLESET* set = nullptr;
  EXPECT_FALSE(N3D_CreateTriangleSet(&set, &d, false, false, false, true));
  EXPECT_EQ(gTriangleSetPool.Used(), 0);
}

TEST_F(TriangleSetTest, WeldingMergesIdenticalVerticesAndDropsTheUnused) {
  // Vertices 2 and 3 are identical; 4 differs from 1 only in u.
  Description d({P(0, 0, 0), N3D_VERTEX{1, 0, 0, 0, 0, 1, 0.5f, 0}, P(0, 1, 0), P(0, 1, 0),
                 N3D_VERTEX{1, 0, 0, 0, 0, 1, 0.25f, 0}},
                {Tri(0, 1, 2), Tri(0, 3, 4)});
  // The counter is global and keeps running, so only its growth during this creation is compared.
  const uint32_t before = gWeldedVertexReferences;
  N3D_TRIANGLESET* set = nullptr;
  ASSERT_TRUE(N3D_CreateTriangleSet(&set, &d.set, false, true, false, false));
  EXPECT_EQ(set->vertexCount, 4);
  // What is counted is triangle corners redirected to a merged vertex: only the corner that named
  // 3 now names 2. The corner that moved from 4 to 3 was merely renumbered and does not count.
  EXPECT_EQ(gWeldedVertexReferences - before, 1u);
  EXPECT_EQ(set->triangles[1].v[1], 2);
  EXPECT_EQ(set->triangles[1].v[2], 3);  // the old vertex 4 moved down
  EXPECT_EQ(set->vertices[3].u, 0.25f);
}

TEST_F(TriangleSetTest, WithASecondSetWeldingIgnoresTheFirstCoordinatesAndMergesPairs) {
  // Vertices 1 and 3 differ only in u, v; pairs 0 and 2 are identical.
  Description d({P(0, 0, 0), N3D_VERTEX{1, 0, 0, 0, 0, 0, 0.5f, 0.5f}, P(0, 1, 0), N3D_VERTEX{1, 0, 0, 0, 0, 0, 0, 0}},
                {Tri(0, 1, 2, 0, 1, 2), Tri(2, 3, 0, 2, 1, 0)},
                {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.2f}});
  const uint32_t pairsBefore = gWeldedTexCoordReferences;
  N3D_TRIANGLESET* set = nullptr;
  ASSERT_TRUE(N3D_CreateTriangleSet(&set, &d.set, false, true, true, false));
  EXPECT_EQ(set->flags, kTriangleSetSecondTexCoords);
  // Vertices 1 and 3 merge although their u and v differ, because the triangles take their
  // coordinates from the pairs instead.
  EXPECT_EQ(set->vertexCount, 3);
  EXPECT_EQ(set->triangles[1].v[1], 1);
  EXPECT_EQ(set->texcoordCount, 2);
  // Pair 2 was named by two corners, the last of triangle 0 and the first of triangle 1, so one
  // dropped pair gives two redirected references.
  EXPECT_EQ(gWeldedTexCoordReferences - pairsBefore, 2u);
  EXPECT_EQ(set->triangles[0].t[2], 0);
  EXPECT_EQ(set->triangles[1].t[0], 0);
}

// Each x equals the vertex's old index, so the positions show the new order directly. First uses
// run 3, 1, 4, 0, which maps 3 to 0, 1 to 1, 4 to 2 and 0 to 3.
TEST_F(TriangleSetTest, RenumberingFollowsTheFirstUseOfEachVertex) {
  Description d({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0), P(4, 0, 0)},
                {Tri(3, 1, 4), Tri(4, 1, 0)});
  // Works in place on the caller's vertices and triangles, without creating a set.
  N3D_ReorderTriangleSetVertices(&d.set);
  EXPECT_EQ(d.vertices[0].x, 3.0f);
  EXPECT_EQ(d.vertices[1].x, 1.0f);
  EXPECT_EQ(d.vertices[2].x, 4.0f);
  EXPECT_EQ(d.vertices[3].x, 0.0f);
  EXPECT_EQ(d.vertices[4].x, 2.0f);  // unused: last
  EXPECT_EQ(d.triangles[0].v[0], 0);
  EXPECT_EQ(d.triangles[1].v[2], 3);
}

}  // namespace
