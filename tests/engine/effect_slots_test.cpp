#include "engine/effect_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/lights.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/texture.h"
#include "tests/engine/engine_fixture.h"

using ::testing::ElementsAre;

namespace {

// A vertex at p with normal n, seen by an eye at the origin with the identity
// effect matrix: the generators see the view direction p reflected about n.
N3D_CACHEVERTEX Generate(N3D_TEXGEN generator, Vec3 p, Vec3 n) {
  const float eye[3] = {0, 0, 0};
  N3D_SetEffectEyePoint(eye);
  Mat4 identity;
  Mat4Identity(identity);
  N3D_SetEffectMatrix(identity);
  N3D_VERTEX v = {p.x, p.y, p.z, n.x, n.y, n.z, 0.3f, 0.3f};
  N3D_CACHEVERTEX out = {};
  out.r = out.g = out.b = 1.0f;
  generator(&out, &v);
  return out;
}

TEST(EffectGeneratorTest, ReflectionsMapToTheTexture) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    N3D_TEXGEN generator;
    Vec3 p, n;
    float u, v;
  } cases[] = {
      // Looking down at a floor: the reflection goes straight up.
      {"elevation, up", N3D_GenElevationTexCoords, {0, 0, -5}, {0, 0, 1}, 0.0f, 1.0f},
      {"elevation, down", N3D_GenElevationTexCoords, {0, 0, 5}, {0, 0, -1}, 0.0f, 0.0f},
      {"elevation, level", N3D_GenElevationTexCoords, {5, 0, 0}, {0, 0, 1}, 0.0f, 0.5f},
      {"hemisphere, up", N3D_GenHemisphereTexCoords, {0, 0, -5}, {0, 0, 1}, 0.5f, 0.5f},
      // Reflected along +x, level: the first-axis face, t' = 2.
      {"hemisphere, along x", N3D_GenHemisphereTexCoords, {5, 0, 0}, {0, 1, 0}, 0.5f,
       0.5f - 2.0f / 6},
      {"hemisphere, along -y", N3D_GenHemisphereTexCoords, {0, -5, 0}, {1, 0, 0},
       0.5f + 2.0f / 6, 0.5f},
      // Below the horizon counts as level.
      {"hemisphere, down along x", N3D_GenHemisphereTexCoords, {5, 0, 5}, {0, 0, -1}, 0.5f,
       0.5f - 2.0f / 6},
      // Sphere maps: h = unit(r + axis); r = +z gives h = (h, 0, h) about x.
      {"sphere x", N3D_GenSphereTexCoordsX, {0, 0, -5}, {0, 0, 1}, 0.5f, 0.5f - 0.3536f * h},
      {"sphere y", N3D_GenSphereTexCoordsY, {0, 0, -5}, {0, 0, 1}, 0.5f, 0.5f - 0.3536f * h},
      {"sphere z", N3D_GenSphereTexCoordsZ, {0, 0, -5}, {0, 0, 1}, 0.5f, 0.5f},
      {"sphere z, along x", N3D_GenSphereTexCoordsZ, {5, 0, 0}, {0, 1, 0}, 0.5f + 0.3536f * h,
       0.5f},
      {"scaled sphere x", N3D_GenSphereTexCoordsScaledX, {0, 0, -5}, {0, 0, 1},
       0.5f + 0.3536f * h, 0.5f},
  };
  for (const Case& c : cases) {
    N3D_CACHEVERTEX out = Generate(c.generator, c.p, c.n);
    EXPECT_NEAR(out.u, c.u, 1e-5) << c.what;
    EXPECT_NEAR(out.v, c.v, 1e-5) << c.what;
    EXPECT_EQ(out.r, 1.0f) << c.what;  // no material being drawn: colour kept
  }
}

TEST(EffectGeneratorTest, TheEffectMatrixAndEyePointTakePart) {
  // The eye above a floor vertex at the origin: reflected straight up.
  const float eye[3] = {0, 0, 5};
  N3D_SetEffectEyePoint(eye);
  // The mesh lies on its side in the world: its +y is world +z.
  const float rows[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  Mat4 matrix;
  for (int i = 0; i < 16; ++i) matrix[i] = rows[i];
  N3D_SetEffectMatrix(matrix);
  N3D_VERTEX v = {0, 0, 0, 0, 0, 1, 0, 0};
  // Object +z is world -y: level, so v = 0.5.
  const Vec3 r = N3D_ReflectToWorld(v);
  EXPECT_NEAR(r.y, -1.0f, 1e-6);
  N3D_CACHEVERTEX out = {};
  N3D_GenElevationTexCoords(&out, &v);
  EXPECT_NEAR(out.v, 0.5f, 1e-6);
}

TEST(EffectGeneratorTest, ScaledSphereMapsDarkenByTheMaterialsSpecularRed) {
  N3D_MATERIAL material = {};
  material.specular[0] = 0.25f;
  gCurrentMaterial = &material;
  N3D_CACHEVERTEX out = Generate(N3D_GenSphereTexCoordsScaledZ, {0, 0, -5}, {0, 0, 1});
  EXPECT_FLOAT_EQ(out.r, 0.25f);
  EXPECT_FLOAT_EQ(out.b, 0.25f);
  out = Generate(N3D_GenSphereTexCoordsZ, {0, 0, -5}, {0, 0, 1});
  EXPECT_FLOAT_EQ(out.g, 1.0f);
  gCurrentMaterial = nullptr;
}

// Slots and groups through the recording device.
class EffectSlotTest : public EngineDeviceTest {
 protected:
  void TearDown() override {
    N3D_ClearEffectSlots();
    EngineDeviceTest::TearDown();
  }
  N3D_MATERIAL* Material(uint32_t flags, float transparency = 0.0f) {
    N3D_MATERIAL templ = {};
    templ.diffuse[0] = 1.0f;
    templ.shadingMode = 9;
    templ.flags = flags;
    templ.transparency = transparency;
    N3D_MATERIAL* material = nullptr;
    EXPECT_TRUE(N3D_CreateMaterial(&material, &templ, true));
    return material;
  }
  // A component of four groups: opaque, translucent, opaque, faintly
  // transparent.
  N3D_COMPONENT* FourGroups() {
    N3D_COMPONENT* component = nullptr;
    EXPECT_TRUE(N3D_CreateComponent(&component, 4, "car"));
    component->SetRange(Material(0), 1, 0);
    component->SetRange(Material(kMaterialTranslucent), 1, 1);
    component->SetRange(Material(0), 1, 2);
    component->SetRange(Material(0, 0.01f), 1, 3);
    return component;
  }
};

TEST_F(EffectSlotTest, SlotMaterialsFollowTheOverlayAndTheBlendTheDeviceHas) {
  ASSERT_TRUE(N3D_DefineEffectSlot(1, kEffectGenHemisphere, 0, 0.0f));
  ASSERT_TRUE(N3D_DefineEffectSlot(2, kEffectGenSphere, 0, 0.4f));
  ASSERT_TRUE(N3D_DefineEffectSlot(3, kEffectGenElevation, 1, 0.3f));
  const N3D_MATERIAL* own = gEffectSlots[1].material;
  EXPECT_EQ(own->shadingMode, 9u);
  EXPECT_EQ(own->flags, 0xa00u);
  // No capability record: additive blending.
  EXPECT_EQ(gEffectSlots[2].material->flags, 0xa01u | 0x80u);
  EXPECT_FLOAT_EQ(gEffectSlots[2].material->transparency, 0.4f);
  EXPECT_EQ(gEffectSlots[3].material->shadingMode, 10u);
  EXPECT_EQ(gEffectSlots[3].material->flags, 0xa63u | 0x80u);
  EXPECT_FLOAT_EQ(gEffectSlots[3].material->diffuse[1], 1.0f);
  EXPECT_EQ(gEffectSlots[3].overlay, 1);

  // Slot 0 means none and is never defined; there are 15 slots.
  EXPECT_FALSE(N3D_DefineEffectSlot(0, 0, 0, 0));
  EXPECT_FALSE(N3D_DefineEffectSlot(16, 0, 0, 0));
  EXPECT_FALSE(N3D_SetEffectSlotTexture(-1, nullptr));

  N3D_ClearEffectSlots();
  EXPECT_EQ(gEffectSlots[3].material, nullptr);
  EXPECT_EQ(gEffectSlots[3].overlay, 0);
}

TEST_F(EffectSlotTest, GroupsGetPrivateCopiesAndTheOverlayRule) {
  N3D_COMPONENT* component = FourGroups();
  N3D_MATERIAL* shared = component->materials[0];
  shared->refCount = 2;  // a second owner elsewhere keeps the shared one
  ASSERT_TRUE(N3D_DefineEffectSlot(5, kEffectGenSphere, 1, 0.0f));
  const int updatesBefore = CountCalls("rec.so", "UpdateMaterial");

  // Groups -3..100 clamp to the four groups.
  ASSERT_TRUE(N3D_SetComponentEffectSlot(component, 5, -3, 100));
  EXPECT_EQ(CountCalls("rec.so", "UpdateMaterial") - updatesBefore, 4);
  N3D_MATERIAL* copy = component->materials[0];
  EXPECT_NE(copy, shared);
  EXPECT_EQ(shared->effectSlot, 0);
  for (int g = 0; g < 4; ++g) {
    const N3D_MATERIAL* m = component->materials[g];
    EXPECT_TRUE(m->flags & kMaterialEffectCopy) << g;
    EXPECT_TRUE(m->flags & kMaterialUsesEffectSlot) << g;
    EXPECT_EQ(m->effectSlot, 5) << g;
  }
  // Overlay on opaque groups: own material first, the slot over it.
  EXPECT_TRUE(component->materials[0]->flags & kMaterialBothPasses);
  EXPECT_TRUE(component->materials[2]->flags & kMaterialBothPasses);
  // Translucent or not quite opaque: drawn only through the slot.
  EXPECT_FALSE(component->materials[1]->flags & kMaterialBothPasses);
  EXPECT_FALSE(component->materials[3]->flags & kMaterialBothPasses);

  // Again: the private copies are kept, not copied anew.
  const int materials = gMaterialPool.Used();
  ASSERT_TRUE(N3D_SetComponentEffectSlot(component, 5, 0, kAllEffectGroups));
  EXPECT_EQ(gMaterialPool.Used(), materials);
  EXPECT_EQ(component->materials[0], copy);

  // Slot 0 takes them out; the copies stay.
  ASSERT_TRUE(N3D_SetComponentEffectSlot(component, 0, 0, kAllEffectGroups));
  EXPECT_EQ(component->materials[0], copy);
  EXPECT_FALSE(copy->flags & (kMaterialUsesEffectSlot | kMaterialBothPasses));
  EXPECT_TRUE(copy->flags & kMaterialEffectCopy);
  EXPECT_EQ(copy->effectSlot, 0);

  EXPECT_FALSE(N3D_SetComponentEffectSlot(nullptr, 5, 0, 1));
  EXPECT_FALSE(N3D_SetComponentEffectSlot(component, 16, 0, 1));
}

TEST_F(EffectSlotTest, MeshNodesAndGroupsPutEveryLevelIntoTheSlot) {
  ASSERT_TRUE(N3D_DefineEffectSlot(2, kEffectGenHemisphere, 0, 0.0f));
  N3D_COMPONENT* level0 = FourGroups();
  N3D_COMPONENT* level1 = FourGroups();
  N3D_MESHNODE* node = nullptr;
  ASSERT_TRUE(N3D_CreateMeshNode(&node, level0, "body"));
  node->SetAlternative(level1, 3, 100);
  ASSERT_TRUE(N3D_SetMeshNodeEffectSlot(node, 2));
  EXPECT_EQ(level0->materials[2]->effectSlot, 2);
  EXPECT_EQ(level1->materials[2]->effectSlot, 2);

  N3D_LODGROUP* group = nullptr;
  ASSERT_TRUE(N3D_CreateLodGroup(&group, nullptr));
  group->SetLevel(level1, 1, 50);
  ASSERT_TRUE(N3D_SetLodGroupEffectSlot(group, 0));
  EXPECT_EQ(level1->materials[2]->effectSlot, 0);
  EXPECT_EQ(level0->materials[2]->effectSlot, 2);
}

TEST_F(EffectSlotTest, SelectingASlotSetsItsLookAndGenerator) {
  N3D_TEXTURE* chrome = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&chrome, "chrome", 2, 2, nullptr, nullptr, 5, false));
  N3D_COMPONENT* component = FourGroups();
  ASSERT_TRUE(N3D_DefineEffectSlot(4, kEffectGenSphere, 0, 0.0f));
  N3D_SetEffectSlotTexture(4, chrome);
  N3D_SetEffectSlotAxis(4, 1, 7);
  N3D_SetEffectSlotFlags(4, 1);
  N3D_SetComponentEffectSlot(component, 4, 0, 0);

  const size_t before = Calls("rec.so").size();
  ASSERT_TRUE(N3D_SelectEffectSlot(component->materials[0], nullptr));
  std::vector<std::string> calls = Calls("rec.so");
  EXPECT_EQ(std::vector<std::string>(calls.begin() + long(before), calls.end()),
            (std::vector<std::string>{"SetCurrentMaterial", "SetCurrentTexture texture"}));
  EXPECT_EQ(gEffectTexGen, N3D_GenSphereTexCoordsScaledY);

  // A slot without a texture leaves the group's; a callback replaces the
  // generator; an unknown mode keeps the current one.
  N3D_SetEffectSlotTexture(4, nullptr);
  N3D_SetEffectSlotGenerator(4, N3D_GenHemisphereTexCoords);
  N3D_SelectEffectSlot(component->materials[0], nullptr);
  EXPECT_EQ(Calls("rec.so").back(), "SetCurrentTexture null");
  EXPECT_EQ(gEffectTexGen, N3D_GenHemisphereTexCoords);
  gEffectSlots[4].mode = 9;
  N3D_SelectEffectSlot(component->materials[0], nullptr);
  EXPECT_EQ(gEffectTexGen, N3D_GenHemisphereTexCoords);
}

// A device that reports which blends it has.
class EffectSlotBlendTest : public DeviceTest {
 protected:
  void Start(const std::string& config) {
    AddLibrary("rec.so", config);
    ASSERT_TRUE(N3D_SetDeviceLibraryName("rec.so"));
    N3D_DISPLAYMODE mode = GameMode();
    ASSERT_TRUE(N3D_OpenDevice(&caps_, &mode));
    ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  }
  void TearDown() override {
    N3D_ClearEffectSlots();
    N3D_ReleaseAll();
    DeviceTest::TearDown();
  }
  N3D_DEVICECAPS caps_;
};

TEST_F(EffectSlotBlendTest, ScreenBlendingWhereAdditiveIsMissing) {
  Start("present1 0x800\n");
  ASSERT_TRUE(N3D_DefineEffectSlot(1, 0, 1, 0.2f));
  EXPECT_EQ(gEffectSlots[1].material->flags, 0xa63u | 0x80000u);
  EXPECT_FLOAT_EQ(gEffectSlots[1].material->transparency, 0.2f);
}

TEST_F(EffectSlotBlendTest, HalfTransparentWithoutEitherBlend) {
  Start("present1 0x400\n");
  ASSERT_TRUE(N3D_DefineEffectSlot(1, 0, 0, 0.2f));
  EXPECT_EQ(gEffectSlots[1].material->flags, 0xa01u);
  EXPECT_FLOAT_EQ(gEffectSlots[1].material->transparency, 0.5f);
}

}  // namespace
