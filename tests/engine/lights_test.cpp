#include "engine/lights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/viewport.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Lights hang under a current viewport; each case starts without lights.
class LightsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    N3D_VIEWPORTDESC desc;
    desc.width = desc.height = 64;
    ASSERT_TRUE(N3D_CreateViewport(&viewport_, &desc));
    gCurrentMaterial = nullptr;
  }
  void TearDown() override {
    gCurrentMaterial = nullptr;
    EngineTest::TearDown();
  }
  N3D_LIGHT* Light(uint32_t kind, const float rgb[3], float range = 0.0f) {
    N3D_LIGHT* light = nullptr;
    EXPECT_TRUE(N3D_CreateLight(&light, kind));
    const float rgba[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    light->SetColour(rgba);
    light->SetRange(range);
    return light;
  }
  // The cache colour of a vertex at p with normal n after lighting.
  N3D_CACHEVERTEX Lit(const float p[3], const float n[3], const N3D_ENTITY* node = nullptr,
                      const Mat4* matrix = nullptr) {
    N3D_TransformLights(node, matrix);
    N3D_VERTEX v = {p[0], p[1], p[2], n[0], n[1], n[2], 0, 0};
    N3D_CACHEVERTEX out = {};
    N3D_LightVertex(&out, &v);
    return out;
  }
  N3D_VIEWPORT* viewport_ = nullptr;
};

const float kWhite[3] = {1, 1, 1};
const float kOrigin[3] = {0, 0, 0};
const float kUp[3] = {0, 0, 1};

TEST_F(LightsTest, EveryKindAddsItsShare) {
  struct Case {
    const char* what;
    uint32_t kind;
    float position[3];
    float range;
    uint32_t falloff;
    float added;  // fraction of the light's colour
  } cases[] = {
      {"ambient child", kLightAmbient, {0, 0, 0}, 0, 0, 1.0f},
      {"directional from above", kLightDirectional, {0, 0, 10}, 0, 0, 1.0f},
      {"directional at 60 degrees", kLightDirectional, {0, 8.660254f, 5}, 0, 0, 0.5f},
      {"directional from below", kLightDirectional, {0, 0, -10}, 0, 0, 0.0f},
      {"local directional, q 0.25", kLightLocalDirectional, {0, 0, 2}, 4, 0, 0.8f},
      {"local directional, too far", kLightLocalDirectional, {0, 0, 100}, 4, 0, 0.0f},
      {"point-no-light", kLightPointUnlit, {0, 0, 1}, 1, 0, 0.0f},
      {"inert", kLightInert, {0, 0, 1}, 10, 0, 0.0f},
      {"point at the vertex", kLightPoint, {0, 0, 0}, 4, 0, 1.0f},
      {"point at its range", kLightPoint, {0, 0, 4}, 4, 0, 0.0f},
      {"point beyond its range", kLightPoint, {0, 0, 5}, 4, 0, 0.0f},
      {"point at half range", kLightPoint, {0, 0, 2}, 4, 0, 0.6f},
      {"point at half range, curve 1", kLightPoint, {0, 0, 2}, 4, 1, 0.84f},
      {"point at half range, curve 2", kLightPoint, {0, 0, 2}, 4, 2, 0.9744f},
      {"flat point inside", kLightPointFlat, {3, 0, 0}, 4, 0, 1.0f},
      {"flat point outside", kLightPointFlat, {5, 0, 0}, 4, 0, 0.0f},
  };
  const float colour[3] = {0.2f, 0.4f, 0.6f};
  for (const Case& c : cases) {
    N3D_LIGHT* light = Light(c.kind, colour, c.range);
    light->SetPosition(c.position);
    light->falloff = c.falloff;
    N3D_CACHEVERTEX out = Lit(kOrigin, kUp);
    EXPECT_NEAR(out.r, 0.2f * c.added, 1e-5) << c.what;
    EXPECT_NEAR(out.b, 0.6f * c.added, 1e-5) << c.what;
    EXPECT_EQ(out.specular, 0.0f) << c.what;
    N3D_DeleteEntity(light);
  }
}

TEST_F(LightsTest, SpecularNeedsAPowerAndAPassedCutOff) {
  N3D_LIGHT* light = Light(kLightDirectionalSpecular, kWhite);
  N3D_MATERIAL material = {};
  gCurrentMaterial = &material;
  struct Case {
    int32_t log2;
    float d;
    float specular;
  } cases[] = {
      {-1, 0.8f, 0.0f},        // no specular power
      {0, 0.8f, 0.0f},         // power 1: k below 1
      {1, 0.8f, 0.64f},        // power 3: d squared
      {1, 0.06f, 0.0f},        // not above 0.0625
      {1, 0.07f, 0.0049f},
      {3, 0.9f, 0.43046721f},  // d^8
      {3, 0.5f, 0.0f},         // the cut-off is 0.5
      {40, 0.9999f, 0.0f},     // beyond the table: never
  };
  for (const Case& c : cases) {
    material.specularLog2 = c.log2;
    const float s = std::sqrt(1 - c.d * c.d);
    light->direction[0] = 0;
    light->direction[1] = s;
    light->direction[2] = c.d;
    N3D_CACHEVERTEX out = Lit(kOrigin, kUp);
    EXPECT_NEAR(out.r, c.d, 1e-5) << c.log2 << " " << c.d;
    // White light: luminance 1.
    EXPECT_NEAR(out.specular, c.specular, 1e-5) << c.log2 << " " << c.d;
  }
}

TEST_F(LightsTest, ColoursAreClampedOnlyWhenSomeLightCounted) {
  ASSERT_TRUE(N3D_SetAmbientLight(1.5f, 0.5f, -0.5f));
  N3D_CACHEVERTEX alone = Lit(kOrigin, kUp);
  EXPECT_FLOAT_EQ(alone.r, 1.5f);
  EXPECT_FLOAT_EQ(alone.b, -0.5f);

  // A point-no-light light adds nothing but counts: the sums are clamped.
  N3D_LIGHT* unlit = Light(kLightPointUnlit, kWhite, 1);
  N3D_CACHEVERTEX clamped = Lit(kOrigin, kUp);
  EXPECT_FLOAT_EQ(clamped.r, 1.0f);
  EXPECT_FLOAT_EQ(clamped.g, 0.5f);
  EXPECT_FLOAT_EQ(clamped.b, 0.0f);

  // Switched off, it is skipped again.
  unlit->kind |= kLightSwitchedOff;
  EXPECT_FLOAT_EQ(Lit(kOrigin, kUp).r, 1.5f);

  // Two strong lights clamp at 1; specular is cut at 1.
  N3D_SetAmbientLight(0, 0, 0);
  N3D_MATERIAL material = {};
  material.specularLog2 = 1;
  gCurrentMaterial = &material;
  const float bright[3] = {3, 3, 3};
  Light(kLightDirectionalSpecular, bright)->direction[2] = 1.0f;
  N3D_CACHEVERTEX hot = Lit(kOrigin, kUp);
  EXPECT_FLOAT_EQ(hot.r, 1.0f);
  EXPECT_FLOAT_EQ(hot.specular, 1.0f);
}

TEST_F(LightsTest, LightsMoveIntoTheMeshsObjectSpaceAndFarOnesAreSkipped) {
  N3D_ENTITY node;  // bounding sphere of radius 1 about the object origin
  node.radius = 1.0f;
  Mat4 world;
  Mat4Identity(world);
  world[12] = 100.0f;  // the mesh stands at x = 100

  N3D_LIGHT* point = Light(kLightPoint, kWhite, 2);
  const float at[3] = {100, 0, 1};
  point->SetPosition(at);
  N3D_CACHEVERTEX out = Lit(kUp, kUp, &node, &world);  // the vertex at the light
  EXPECT_FLOAT_EQ(out.r, 1.0f);
  EXPECT_FLOAT_EQ(point->objectSpace[0], 0.0f);

  // Out of reach: (radius + range)² below the distance² to the sphere centre.
  const float far[3] = {100, 0, 3.5f};
  point->SetPosition(far);
  out = Lit(kUp, kUp, &node, &world);
  EXPECT_TRUE(point->kind & kLightOutOfRange);
  EXPECT_FLOAT_EQ(out.r, 0.0f);
  // Without a node nothing is out of range, and the bit is cleared again.
  N3D_TransformLights(nullptr, &world);
  EXPECT_FALSE(point->kind & kLightOutOfRange);
  N3D_DeleteEntity(point);

  // A directional light's direction is turned into object space: the mesh
  // is turned a quarter about z, so world +y is its +x.
  const float rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Mat4 turned;
  for (int i = 0; i < 16; ++i) turned[i] = rows[i];
  N3D_LIGHT* sun = Light(kLightDirectionalSpecular, kWhite);
  sun->direction[1] = 1.0f;
  const float side[3] = {1, 0, 0};
  EXPECT_FLOAT_EQ(Lit(kOrigin, side, &node, &turned).r, 1.0f);
}

TEST_F(LightsTest, CreationTakesOneOfTheEightKinds) {
  N3D_LIGHT* light = nullptr;
  for (uint32_t kind : {0u, 3u, 0x100u, 0x80000001u}) {
    EXPECT_FALSE(N3D_CreateLight(&light, kind)) << kind;
    EXPECT_EQ(light, nullptr);
  }
  const float yellow[4] = {1, 1, 0, 0};
  ASSERT_TRUE(N3D_CreateLight(&light, kLightDirectionalSpecular));
  EXPECT_EQ(light->link.parent, &viewport_->light);
  light->SetColour(yellow);
  EXPECT_FLOAT_EQ(light->luminance, 0.886f);
  light->SetRange(0);
  EXPECT_FLOAT_EQ(light->rangeSquared, 1.0f);
  light->SetRange(4);
  EXPECT_FLOAT_EQ(light->inverseRangeSquared, 1.0f / 16);

  // Aiming: the direction is the third row of the frame looking at the
  // target with up (0, 1, 0).
  const float target[3] = {10, 0, 0};
  light->SetDirection(target);
  EXPECT_NEAR(light->direction[1], 1.0f, 1e-6);
  // Point lights are not aimed.
  N3D_LIGHT* point = nullptr;
  ASSERT_TRUE(N3D_CreateLight(&point, kLightPoint));
  point->SetDirection(target);
  EXPECT_EQ(point->direction[1], 0.0f);
}

}  // namespace
