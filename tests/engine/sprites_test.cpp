// Effect sprites: the shapes' quads, the depth window and offset, rotation,
// strip frames, the default materials and the full table.
#include "engine/sprites.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/triangle_set.h"
#include "tests/engine/effects_fixture.h"
#include "tests/engine/engine_fixture.h"

namespace {

class SpritesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    N3D_ClearParticleTables();
    // A camera at the origin looking along +x (S = +y across, U = +z up).
    Mat4Identity(camera_.local);
  }

  // The sprite's corners Q1..Q4 when it is the only one drawn; false when it
  // is not drawn.
  bool Draw(float q[4][3], float colour[3] = nullptr, float v[4] = nullptr) {
    N3D_TRIANGLESET* set = N3D_BuildSpriteMesh()->triangleSet;
    set->vertexCount = 0;
    N3D_DrawSprites(nullptr, &camera_);
    if (set->vertexCount == 0) return false;
    for (int k = 0; k < 4; ++k) {
      const N3D_VERTEX& vertex = set->vertices[k];
      q[k][0] = vertex.x, q[k][1] = vertex.y, q[k][2] = vertex.z;
      if (v) v[k] = vertex.v;
    }
    if (colour) colour[0] = set->vertices[0].nx, colour[1] = set->vertices[0].ny, colour[2] = set->vertices[0].nz;
    return true;
  }

  N3D_CAMERA camera_;
};

void ExpectPoint(const float q[3], float x, float y, float z, const char* what) {
  EXPECT_NEAR(q[0], x, 1e-5f) << what;
  EXPECT_NEAR(q[1], y, 1e-5f) << what;
  EXPECT_NEAR(q[2], z, 1e-5f) << what;
}

TEST_F(SpritesTest, ABallOfHalfSizeTwoByOneSpansFourAcrossAndTwoUp) {
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  N3D_SetSpriteSize(s, 2, 1);
  float q[4][3];
  ASSERT_TRUE(Draw(q));
  ExpectPoint(q[0], 10, 2, 1, "Q1");
  ExpectPoint(q[1], 10, -2, 1, "Q2");
  ExpectPoint(q[2], 10, -2, -1, "Q3");
  ExpectPoint(q[3], 10, 2, -1, "Q4");
}

TEST_F(SpritesTest, TheShapesTurnTheirQuads) {
  struct Case {
    const char* name;
    uint32_t shape;
    float axis[3];
    float rotation[2];
    float q1[3], q3[3];
  } cases[] = {
      // Turned a quarter: Q1 = p + si W S... with (co, si) = (0, 1).
      {"SPINNING", kSpriteSpinning, {0, 0, 0}, {0, 1}, {10, 0, 1}, {10, 0, -1}},
      // A band from p along the axis, across the line of sight.
      {"CYLINDER", kSpriteCylinder, {0, 0, 3}, {1, 0}, {10, -1, 0}, {10, 1, 3}},
      // Lying flat under an upright axis: a = unit(z x x) = +y, b = a x A.
      {"PLANE", kSpritePlane, {0, 0, 1}, {1, 0}, {11, 1, 0}, {9, -1, 0}},
      // An axis along the first world axis still gives a quad.
      {"PLANE along x", kSpritePlane, {1, 0, 0}, {1, 0}, {10, 1, 1}, {10, -1, -1}},
      // Stretched along the screen image of the axis (+y), at least 2 W long.
      {"ELLIPSE", kSpriteEllipse, {0, 3, 0}, {1, 0}, {10, 3, -1}, {10, -3, 1}},
      // Seen end on: a square W across.
      {"ELLIPSE end on", kSpriteEllipse, {5, 0, 0}, {1, 0}, {10, 1, -1}, {10, -1, 1}},
  };
  for (const Case& c : cases) {
    N3D_SPRITE* s = N3D_CreateSprite(c.shape, 0);
    N3D_SetSpritePositionXYZ(s, 10, 0, 0);
    N3D_SetSpriteAxis(s, c.axis);
    s->rotation[0] = c.rotation[0], s->rotation[1] = c.rotation[1];
    float q[4][3];
    ASSERT_TRUE(Draw(q)) << c.name;
    ExpectPoint(q[0], c.q1[0], c.q1[1], c.q1[2], c.name);
    ExpectPoint(q[2], c.q3[0], c.q3[1], c.q3[2], c.name);
    for (auto& corner : q)
      for (float x : corner) EXPECT_TRUE(std::isfinite(x)) << c.name;
    N3D_DeleteSprite(s);
  }
}

TEST_F(SpritesTest, TheCylinderFadesWhenSeenEndOn) {
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteCylinder, 0);
  N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  N3D_SetSpriteAxisXYZ(s, 1, 1, 0);  // 45 degrees off the line of sight: cos^2 = 0.5
  s->axisFade = 0.25f;
  float q[4][3], colour[3];
  ASSERT_TRUE(Draw(q, colour));
  EXPECT_NEAR(colour[0], (1.0f - 0.5f) / (1.0f - 0.25f), 1e-5f);
  s->axisFade = 0.75f;  // not past the fade
  ASSERT_TRUE(Draw(q, colour));
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
}

TEST_F(SpritesTest, OnlyVisibleSpritesInsideTheWindowAreDrawn) {
  struct Case {
    float depth;
    bool visible, drawn;
  } cases[] = {{0.5f, true, false}, {1.0f, true, true}, {400.0f, true, true},
               {401.0f, true, false}, {10.0f, false, false}};
  for (const Case& c : cases) {
    N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
    N3D_SetSpritePositionXYZ(s, c.depth, 3, 0);
    if (!c.visible) N3D_HideSprite(s);
    float q[4][3];
    EXPECT_EQ(Draw(q), c.drawn) << c.depth;
    N3D_DeleteSprite(s);
  }
  // Hidden sprites keep their settings and come back when shown.
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  N3D_SetSpriteSize(s, 3, 3);
  N3D_HideSprite(s);
  N3D_ShowSprite(s);
  float q[4][3];
  ASSERT_TRUE(Draw(q));
  ExpectPoint(q[0], 10, 3, 3, "shown again");
}

TEST_F(SpritesTest, ADepthOffsetPullsTheQuadTowardsTheCamera) {
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
  N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  N3D_SetSpriteDepthOffset(s, 2);
  float q[4][3];
  ASSERT_TRUE(Draw(q));
  ExpectPoint(q[0], 8, 1, 1, "Q1");
}

TEST_F(SpritesTest, RotationAndStripFrames) {
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteSpinning, 4);
  N3D_RotateSprite(s, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(s->rotation[0], 0.0f);
  EXPECT_FLOAT_EQ(s->rotation[1], -1.0f);
  N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  N3D_SetSpriteFrame(s, 2);
  float q[4][3], v[4];
  ASSERT_TRUE(Draw(q, nullptr, v));
  EXPECT_FLOAT_EQ(v[0], 0.75f);
  EXPECT_FLOAT_EQ(v[1], 0.75f);
  EXPECT_FLOAT_EQ(v[2], 0.5f);
  EXPECT_FLOAT_EQ(v[3], 0.5f);
}

TEST_F(SpritesTest, TexturesMoveSpritesBetweenTheDefaultMaterialsOnly) {
  N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
  EXPECT_EQ(s->material, gSpriteMaterialUntextured);
  EXPECT_EQ(gSpriteMaterialUntextured->shadingMode, 3u);
  EXPECT_EQ(gSpriteMaterialTextured->shadingMode, 9u);
  // No device open: additive.
  EXPECT_EQ(gSpriteMaterialTextured->flags, 0x202u | 0x81u);
  N3D_TEXTURE texture = {};
  N3D_SetSpriteTexture(s, &texture);
  EXPECT_EQ(s->material, gSpriteMaterialTextured);
  N3D_SetSpriteTexture(s, nullptr);
  EXPECT_EQ(s->material, gSpriteMaterialUntextured);
  N3D_MATERIAL own = {};
  N3D_SetSpriteMaterial(s, &own);
  N3D_SetSpriteTexture(s, &texture);
  EXPECT_EQ(s->material, &own);
  EXPECT_EQ(s->texture, &texture);
}

TEST_F(SpritesTest, TheTableHoldsTwoHundredAndFiftySixAndFreesWhatIsDeleted) {
  N3D_SPRITE* first = nullptr;
  for (int i = 0; i < kSpriteCount; ++i) {
    N3D_SPRITE* s = N3D_CreateSprite(kSpriteBall, 0);
    ASSERT_NE(s, nullptr);
    if (!first) first = s;
    N3D_SetSpritePositionXYZ(s, 10, 0, 0);
  }
  EXPECT_EQ(N3D_CreateSprite(kSpriteBall, 0), nullptr);
  N3D_DrawSprites(nullptr, &camera_);
  N3D_COMPONENT* mesh = N3D_BuildSpriteMesh();
  EXPECT_EQ(mesh->rangeCount, kSpriteCount);
  EXPECT_EQ(mesh->triangleSet->triangleCount, 2 * kSpriteCount);
  EXPECT_EQ(mesh->firstTriangles[kSpriteCount - 1], uint32_t(2 * (kSpriteCount - 1)));
  N3D_DeleteSprite(first);
  N3D_DeleteSprite(first);  // not in use any more: nothing
  EXPECT_EQ(N3D_SpritesInUse(), kSpriteCount - 1);
  EXPECT_EQ(N3D_CreateSprite(kSpritePlane, 0), first);
  N3D_SetSpriteSize(nullptr, 1, 1);  // setters ignore null
  N3D_RotateSprite(nullptr, 0, 1);
}

TEST_F(SpritesTest, KeywordsNameTheShapes) {
  EXPECT_EQ(N3D_SpriteShapeFromKeyword("BALL"), 0);
  EXPECT_EQ(N3D_SpriteShapeFromKeyword("ellipse"), 4);
  EXPECT_EQ(N3D_SpriteShapeFromKeyword("CUBE"), -1);
  EXPECT_EQ(N3D_SpriteShapeFromKeyword(nullptr), -1);
}

class SpriteBlendTest : public EngineDeviceCapsTest {};

TEST_F(SpriteBlendTest, TheDefaultMaterialsTakeTheDevicesBlend) {
  struct Case {
    uint32_t group1, flags;
  } cases[] = {{0x100, 0x81}, {0x800, 0x80001}, {0x0, 0x1}};
  for (const Case& c : cases) {
    StartWithCaps(c.group1);
    N3D_ClearParticleTables();
    ASSERT_NE(N3D_BuildSpriteMesh(), nullptr);
    EXPECT_EQ(gSpriteMaterialUntextured->flags, 0x202u | c.flags) << c.group1;
    N3D_FreeParticles();
    Stop();
  }
}

}  // namespace
