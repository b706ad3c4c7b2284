// Drawing components: the passes and what each range sends to the device,
// the facing test, rejection, lighting on demand and prelighting, effect
// slots, and the limits of the vertex cache and the visibility table.
#include <gtest/gtest.h>

#include "engine/backface_cull.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/lights.h"
#include "engine/vertex_cache.h"
#include "tests/engine/mesh_fixture.h"

namespace {

// Two triangles at depth 5 facing the eye, side by side.
std::vector<N3D_VERTEX> TwoFacing() {
  return {V(0, 0, 5), V(0, 1, 5), V(1, 0, 5), V(2, 0, 5), V(2, 1, 5), V(3, 0, 5)};
}
std::vector<N3D_TRIANGLE> TwoTriangles() { return {T(0, 1, 2), T(3, 4, 5)}; }

TEST_F(MeshDrawTest, OpaqueRangesGoFirstAndEachRangeIsOneCallWithItsMaterialAndTexture) {
  N3D_MATERIAL* glass = Material(kMaterialTranslucent);
  N3D_MATERIAL* paint = Material(0);
  N3D_TEXTURE* decal = Texture("decal");
  N3D_COMPONENT* c = MakeMesh(TwoFacing(), TwoTriangles(), {{glass, nullptr, 1}, {paint, decal, 1}});
  ASSERT_NE(c, nullptr);
  Mark();
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  EXPECT_EQ(LoggedSince({"SetCurrent", "RenderTriset"}),
            (std::vector<std::string>{"SetCurrentMaterial", "SetCurrentTexture texture",
                                      "RenderTrisetTL 1 3 3", "SetCurrentMaterial",
                                      "RenderTrisetTL 1 3 0"}));
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].material, paint);
  EXPECT_EQ(Draws()[0].triangles[0].v[0], 3);
  EXPECT_EQ(Draws()[1].material, glass);
  EXPECT_EQ(Draws()[1].texture, decal);  // no texture of its own: keeps the one before
  EXPECT_FLOAT_EQ(Draws()[1].Corner(0, 2).x, 1.0f);
  EXPECT_FLOAT_EQ(Draws()[1].Corner(0, 2).z, 5.0f);
}

TEST_F(MeshDrawTest, ASecondCoordinateSetGoesWithTexturedRangesOnly) {
  N3D_MATERIAL* m = Material(0);
  N3D_TEXTURE* t = Texture("t");
  std::vector<N3D_TRIANGLE> tris = {T(0, 1, 2, 1, 0, 1), T(3, 4, 5, 0, 0, 1)};
  N3D_COMPONENT* c = MakeMesh(TwoFacing(), tris, {{m, t, 1}, {m, nullptr, 1}},
                              {{0.5f, 0.25f}, {0.75f, 1.0f}});
  ASSERT_NE(c, nullptr);
  Mark();
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  EXPECT_EQ(LoggedSince({"RenderTriset"}),
            (std::vector<std::string>{"RenderTrisetTL_TEXVERT 1 3 2 0", "RenderTrisetTL 1 3 3"}));
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].triangles[0].t[0], 1);
  EXPECT_EQ(Draws()[0].texcoords[1].u, 0.75f);
}

TEST_F(MeshDrawTest, NothingIsDrawnWhenEveryTriangleFacesAwayOrLiesOutsideOnePlane) {
  N3D_MATERIAL* m = Material(0);
  struct Case {
    const char* what;
    std::vector<N3D_VERTEX> vertices;
  } cases[] = {
      {"facing away", {V(0, 0, 5), V(1, 0, 5), V(0, 1, 5)}},
      {"beside the right plane", {V(10, 0, 5), V(10, 1, 5), V(11, 0, 5)}},
      {"behind the eye", {V(0, 0, -5), V(1, 0, -5), V(0, 1, -5)}},
  };
  for (const Case& k : cases) {
    N3D_COMPONENT* c = MakeMesh(k.vertices, {T(0, 1, 2)}, {{m, nullptr, 1}});
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(N3D_DrawComponent(c, nullptr, 0)) << k.what;
  }
  EXPECT_TRUE(Draws().empty());
  // A two-sided material keeps the faces that look away.
  N3D_COMPONENT* c =
      MakeMesh({V(0, 0, 5), V(1, 0, 5), V(0, 1, 5)}, {T(0, 1, 2)}, {{Material(kMaterialTwoSided), nullptr, 1}});
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MeshDrawTest, TheFacingTestMarksStripsAndCullsAFaceSeenEdgeOn) {
  // A strip (0, 1, 2), (2, 1, 3), (2, 3, 4) in the z = 0 plane, normal +z.
  N3D_COMPONENT* c =
      MakeMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(0, 2, 0)},
               {T(0, 1, 2), T(2, 1, 3), T(2, 3, 4)}, {{Material(0), nullptr, 3}});
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 5; ++i) gVertexCache[i].flags = 0;
  uint32_t first = 0, last = 0;
  EXPECT_TRUE(N3D_CullTriangles(c, Vec3{0.3f, 0.3f, 4}, &first, &last));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 4u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(gVertexCache[i].flags & kCacheReferenced) << i;
  for (int t = 0; t < 3; ++t) EXPECT_EQ(gTriangleVisible[t], 1) << t;
  // An eye exactly in the faces' plane sees none of them.
  EXPECT_FALSE(N3D_CullTriangles(c, Vec3{5, 5, 0}, &first, &last));
  EXPECT_EQ(first, 65535u);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(gTriangleVisible[1], 0);
}

TEST_F(MeshDrawTest, VerticesAreLitOnFirstUsePrelitOnesKeepTheirColours) {
  N3D_SetAmbientLight(0.2f, 0.3f, 1.5f);  // nothing else lights: passed on unclamped
  std::vector<N3D_VERTEX> v = {V(0, 0, 5), V(0, 1, 5), V(1, 0, 5)};
  v[0].nx = 0.9f, v[0].ny = 0.8f, v[0].nz = 0.7f;
  N3D_COMPONENT* c = MakeMesh(v, {T(0, 1, 2)}, {{Material(0), nullptr, 1}}, {}, false);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, kEntityPrelit));
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_FLOAT_EQ(Draws()[0].Corner(0, 0).r, 0.2f);
  EXPECT_FLOAT_EQ(Draws()[0].Corner(0, 0).b, 1.5f);
  EXPECT_FLOAT_EQ(Draws()[1].Corner(0, 0).r, 0.9f);
  EXPECT_FLOAT_EQ(Draws()[1].Corner(0, 0).b, 0.7f);

  // Prelighting writes the lit colours into the normal fields.
  N3D_SetAmbientLight(0.25f, 0.5f, 0.75f);
  EXPECT_TRUE(N3D_PrelightComponent(c, nullptr, 0));
  EXPECT_EQ(Draws().size(), 2u);  // draws nothing
  const N3D_VERTEX& lit = c->triangleSet->vertices[2];
  EXPECT_FLOAT_EQ(lit.nx, 0.25f);
  EXPECT_FLOAT_EQ(lit.nz, 0.75f);
}

TEST_F(MeshDrawTest, TheObjectMatrixPlacesTheMeshAndTheEyeFollowsIntoObjectSpace) {
  // Facing +z in object space; turned half round about y and pushed to z = 5
  // it faces the eye.
  N3D_COMPONENT* c = MakeMesh({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {T(0, 1, 2)},
                              {{Material(0), nullptr, 1}});
  Mat4 m;
  Mat4Identity(m);
  EXPECT_FALSE(N3D_DrawComponent(c, &m, 0));  // at the eye's own depth: culled
  m[0] = -1, m[10] = -1, m[14] = 5;
  ASSERT_TRUE(N3D_DrawComponent(c, &m, 0));
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_FLOAT_EQ(Draws()[0].Corner(0, 1).x, -1.0f);
  EXPECT_FLOAT_EQ(Draws()[0].Corner(0, 1).z, 5.0f);
  // Scaled by 2: the eye is found at the right place all the same.
  m[0] = -2, m[5] = 2, m[10] = -2;
  EXPECT_TRUE(N3D_DrawComponent(c, &m, kEntityScaled));
  EXPECT_FLOAT_EQ(gObjectEyePoint.z, 2.5f);
}

// A generator that marks what it wrote.
void QuarterGenerator(N3D_CACHEVERTEX* entry, const N3D_VERTEX*) {
  entry->u = 0.25f;
  entry->v = 0.75f;
}

TEST_F(MeshDrawTest, AnOverlaySlotDrawsTheOwnLookFirstAndTheSlotInTheTranslucentPass) {
  ASSERT_TRUE(N3D_DefineEffectSlot(3, kEffectGenCallback, 1, 0.0f));
  ASSERT_TRUE(N3D_SetEffectSlotGenerator(3, QuarterGenerator));
  N3D_TEXTURE* own = Texture("own");
  N3D_COMPONENT* c = MakeMesh(TwoFacing(), TwoTriangles(),
                              {{Material(0), own, 1}, {Material(kMaterialTranslucent), nullptr, 1}});
  ASSERT_TRUE(N3D_SetComponentEffectSlot(c, 3, 0, 0));
  N3D_MATERIAL* copy = c->materials[0];
  ASSERT_TRUE(copy->flags & kMaterialBothPasses);
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 3u);
  EXPECT_EQ(Draws()[0].material, copy);
  EXPECT_EQ(Draws()[0].Corner(0, 0).u, 0.0f);  // own look: no generated coordinates
  EXPECT_EQ(Draws()[1].material, gEffectSlots[3].material);
  EXPECT_EQ(Draws()[1].Corner(0, 0).u, 0.25f);
  EXPECT_EQ(Draws()[1].Corner(0, 2).v, 0.75f);
  EXPECT_EQ(Draws()[2].material, c->materials[1]);

  // Without the overlay the group is drawn through the slot only.
  ASSERT_TRUE(N3D_DefineEffectSlot(4, kEffectGenCallback, 0, 0.0f));
  ASSERT_TRUE(N3D_SetEffectSlotGenerator(4, QuarterGenerator));
  ASSERT_TRUE(N3D_SetComponentEffectSlot(c, 4, 0, 0));
  Draws().clear();
  ASSERT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].material, gEffectSlots[4].material);
  EXPECT_EQ(Draws()[0].Corner(0, 1).u, 0.25f);
}

TEST_F(MeshDrawTest, SetsTooBigForTheCacheOrTheVisibilityTableAreRefusedWhole) {
  N3D_MATERIAL* m = Material(0);
  struct Case {
    const char* what;
    uint16_t vertices, triangles;
  } cases[] = {{"4096 vertices", 4096, 1}, {"6145 triangles", 3, 6145}};
  for (const Case& k : cases) {
    std::vector<N3D_VERTEX> v(k.vertices, V(0, 0, 5));
    v[1] = V(0, 1, 5);
    v[2] = V(1, 0, 5);
    std::vector<N3D_TRIANGLE> t(k.triangles, T(0, 1, 2));
    N3D_COMPONENT* c = MakeMesh(v, t, {{m, nullptr, k.triangles}});
    ASSERT_NE(c, nullptr) << k.what;
    EXPECT_FALSE(N3D_DrawComponent(c, nullptr, 0)) << k.what;
    EXPECT_FALSE(N3D_PrelightComponent(c, nullptr, 0)) << k.what;
  }
  EXPECT_TRUE(Draws().empty());
  // The largest that fit are drawn.
  std::vector<N3D_VERTEX> v(4095, V(0, 0, 5));
  v[4094] = V(0, 1, 5);
  v[2] = V(1, 0, 5);
  std::vector<N3D_TRIANGLE> t(6144, T(0, 4094, 2));
  N3D_COMPONENT* c = MakeMesh(v, t, {{m, nullptr, 6144}});
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].triangles.size(), 6144u);
}

TEST_F(MeshDrawTest, RangesReachingPastTheTrianglesAreCutToTheSet) {
  N3D_COMPONENT* c = MakeMesh(TwoFacing(), TwoTriangles(), {{Material(0), nullptr, 1}});
  c->SetRange(c->materials[0], 500, 1);  // claims 500 triangles from triangle 1
  c->AddRange(c->materials[0], nullptr);
  c->firstTriangles[2] = 40000;
  c->triangleCounts[2] = 3;
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[1].triangles.size(), 1u);

  // Counts and indices written straight into the records after they were
  // built (as particles and sprites do) never reach past the arrays or the
  // vertex cache.
  c->rangeCount = 50;
  c->triangleSet->triangles[0].v[1] = 9000;
  Draws().clear();
  EXPECT_TRUE(N3D_DrawComponent(c, nullptr, 0));
  for (const CaughtDraw& d : Draws())
    for (const N3D_TRIANGLE& t : d.triangles) EXPECT_LT(t.v[1], 6);
  EXPECT_TRUE(N3D_PrelightComponent(c, nullptr, 0));
}

TEST_F(MeshDrawTest, ReleasingEmptiesTheHierarchyPools) {
  struct Counted : N3D_HIERARCHY {
    explicit Counted(int* n) : n(n) {}
    ~Counted() override { ++*n; }
    int* n;
  };
  int deleted = 0;
  auto* record = new N3D_HierCache{new char[64]};
  ASSERT_TRUE(gHierCachePool.Add(record));
  ASSERT_TRUE(gHierarchyPool.Add(new Counted(&deleted)));
  ASSERT_TRUE(gHierarchyPool.Add(new Counted(&deleted)));
  N3D_ReleaseAll();  // the sanitizer sees the buffer and the records freed
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(gHierCachePool.Used(), 0);
  EXPECT_EQ(gHierarchyPool.Used(), 0);
}

}  // namespace
