// Components: ranges filled by index or appended, growth, flags, look-up by
// name, the pool.
#include "engine/component.h"

#include <gtest/gtest.h>

#include "engine/material.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Only the position matters to the bounds, so the other five values stay zero.
N3D_VERTEX P(float x, float y, float z) { return {x, y, z, 0, 0, 0, 0, 0}; }

class ComponentTest : public EngineTest {};

TEST_F(ComponentTest, RangesFollowEachOtherAndGrowTheArrays) {
  N3D_COMPONENT* c = nullptr;
  ASSERT_TRUE(N3D_CreateComponent(&c, 2, "Body"));
  EXPECT_EQ(c->rangeCount, 2);
  EXPECT_EQ(c->capacity, 2);
  N3D_MATERIAL opaque = {};
  N3D_MATERIAL glass = {};
  glass.flags = kMaterialTranslucent;
  N3D_TEXTURE texture = {};
  // The arguments are material, triangle count and range index. A range starts where the one
  // before it ends, so the ranges are filled in rising order: 0, then 10, then 10 + 5 = 15.
  c->SetRange(&opaque, 10, 0);
  EXPECT_EQ(c->flags, 0u);
  c->SetRange(&glass, 5, 1);
  EXPECT_EQ(c->flags, kComponentTranslucent);
  EXPECT_TRUE(c->SetTexture(&texture, 4));  // past the capacity: grows to 5 + 4
  EXPECT_EQ(c->capacity, 9);
  EXPECT_EQ(c->rangeCount, 5);
  EXPECT_EQ(c->flags, kComponentTranslucent | kComponentTextured);
  c->SetRange(&opaque, 3, 2);
  EXPECT_EQ(c->firstTriangles[1], 10u);
  EXPECT_EQ(c->firstTriangles[2], 15u);
  EXPECT_EQ(c->materials[1], &glass);  // kept through the growth
  EXPECT_EQ(c->textures[3], nullptr);
  EXPECT_TRUE(c->AddRange(&opaque, &texture));
  EXPECT_EQ(c->rangeCount, 6);
  // An appended range starts empty at triangle 0, not at the end of the ranges before it.
  EXPECT_EQ(c->firstTriangles[5], 0u);
  EXPECT_EQ(c->triangleCounts[5], 0);
  EXPECT_FALSE(c->SetTexture(&texture, -1));
  // SetRange returns nothing, so a refused index shows only in the unchanged count.
  c->SetRange(&opaque, 3, -1);
  EXPECT_EQ(c->rangeCount, 6);
}

TEST_F(ComponentTest, AnEmptyComponentTakesRangesByAppending) {
  N3D_COMPONENT* c = nullptr;
  ASSERT_TRUE(N3D_CreateComponent(&c, 0, ""));
  // Starts from no capacity at all, so the first append already has to make room.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(c->AddRange(nullptr, nullptr));
  EXPECT_EQ(c->rangeCount, 7);
  EXPECT_GE(c->capacity, 7);
}

TEST_F(ComponentTest, FindingByNameIgnoresCaseAndStaysInTheSlotsGiven) {
  N3D_COMPONENT *a = nullptr, *b = nullptr, *found = nullptr;
  ASSERT_TRUE(N3D_CreateComponent(&a, 1, "Wheel"));
  ASSERT_TRUE(N3D_CreateComponent(&b, 1, "tyre"));
  EXPECT_TRUE(N3D_FindComponent(&found, "TYRE", 0, 2559));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(N3D_FindComponent(&found, "wheel", 1, 2559));
  // A failed search clears the result, so the pointer from the earlier match does not linger.
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(N3D_FindComponent(&found, "", 0, 2559));
  EXPECT_FALSE(N3D_FindComponent(&found, nullptr, 0, 2559));
  // Slot limits outside the pool are cut to it and are not an error.
  EXPECT_TRUE(N3D_FindComponent(&found, "wheel", -5, 99999));
  EXPECT_EQ(N3D_GetComponentIndex(b), 1);

  EXPECT_TRUE(N3D_DeleteComponent(a));
  // a and b differ, so this passes null, which is refused.
  EXPECT_FALSE(N3D_DeleteComponent(a == b ? a : nullptr));
  EXPECT_EQ(N3D_GetComponentIndex(a), -1);
  // A component on the stack does not belong to the pool, so the pool must not release it.
  N3D_COMPONENT outside;
  EXPECT_FALSE(N3D_DeleteComponent(&outside));
  N3D_DeleteAllComponents();
  EXPECT_EQ(gComponentPool.Used(), 0);
}

TEST_F(ComponentTest, BoundsCoverTheVertices) {
  N3D_VERTEX vertices[3] = {P(-1, 2, 0), P(3, -2, 4), {}};
  N3D_TRIANGLESET set = {};
  set.vertices = vertices;
  set.vertexCount = 2;
  N3D_COMPONENT c;
  // Starts at 9 so that the 0 written for a component without triangles can be seen.
  uint16_t count = 9;
  c.GetVertexCount(&count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(c.SetTriangleSet(&set));
  float box[6], radius, centre[3];
  c.GetBoundingBox(box);
  // The box holds the maxima first, then the minima. The sphere has the middle of the box (1, 0,
  // 2) as its centre and half the diagonal as its radius: sqrt(4 + 4 + 4) = 3.4641.
  c.GetBoundingSphere(&radius, centre);
  EXPECT_EQ(box[0], 3.0f);
  EXPECT_EQ(box[5], 0.0f);
  EXPECT_EQ(centre[0], 1.0f);
  EXPECT_FLOAT_EQ(radius, 3.4641016f);
}

}  // namespace
