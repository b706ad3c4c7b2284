/*
 * Checks how materials are created, shared, counted, made private and freed, and which of these
 * steps reach the device. The cases start from one template and pass it to N3D_CreateMaterial,
 * whose last argument asks for sharing with an equal material. Device cases count the calls logged
 * under "rec.so", while the others look at the records and at gCurrentMaterial, which must not
 * outlive the material it points to. The specular test at the end calls a plain function and needs
 * no fixture.
 */
#include "engine/material.h"

#include <gtest/gtest.h>

#include "engine/engine_objects.h"
#include "engine/lights.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/engine_fixture.h"

namespace {

// The empty initialiser leaves specularLog2 at 0, so the 3 that tests expect has to be worked out
// during creation: a power of 8 is 2 to the 3rd.
N3D_MATERIAL Template() {
  N3D_MATERIAL m = {};
  m.diffuse[0] = 0.5f;
  m.diffuse[3] = 1.0f;
  m.specularPower = 8.0f;
  m.shadingMode = 4;
  m.flags = kMaterialTwoSided;
  return m;
}

// Materials made and deleted through the recording device.
using MaterialDeviceTest = EngineDeviceTest;

TEST_F(MaterialDeviceTest, EqualTemplatesShareOneDeviceMaterial) {
  N3D_MATERIAL templ = Template();
  N3D_MATERIAL *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&a, &templ, true));
  // Words 0 and 18 are not compared.
  N3D_MATERIAL other = templ;
  other.effectSlot = 3;
  other.device = &other;
  ASSERT_TRUE(N3D_CreateMaterial(&b, &other, true));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_TRUE(a->flags & kMaterialShared);
  EXPECT_EQ(a->specularLog2, 3);
  EXPECT_EQ(CountCalls("rec.so", "CreateMaterial"), 1);

  // Without sharing, or with another colour, a new material.
  ASSERT_TRUE(N3D_CreateMaterial(&c, &templ, false));
  EXPECT_NE(c, a);
  EXPECT_EQ(CountCalls("rec.so", "CreateMaterial"), 2);

  // Two owners: the first release keeps it, the second deletes it.
  EXPECT_FALSE(N3D_ReleaseMaterial(a, false));
  // Index 0 shows the material still in the pool after the count fell from 2 to 1.
  EXPECT_EQ(gMaterialPool.IndexOf(a), 0);
  EXPECT_TRUE(N3D_ReleaseMaterial(a, false));
  EXPECT_EQ(gMaterialPool.IndexOf(a), -1);
  EXPECT_EQ(CountCalls("rec.so", "DeleteMaterial"), 1);
  // Releasing it again is harmless: nothing is read, nothing is deleted.
  EXPECT_FALSE(N3D_ReleaseMaterial(a, false));
  EXPECT_FALSE(N3D_ReleaseMaterial(a, true));
  EXPECT_EQ(CountCalls("rec.so", "DeleteMaterial"), 1);
}

TEST_F(MaterialDeviceTest, AForcedReleaseDeletesAtOnceAndUpdatesReachTheDevice) {
  N3D_MATERIAL templ = Template();
  N3D_MATERIAL *a = nullptr, *b = nullptr;
  N3D_CreateMaterial(&a, &templ, true);
  N3D_CreateMaterial(&b, &templ, true);
  const float red[4] = {1, 0, 0, 1};
  N3D_SetMaterialColour(a, red);
  N3D_SetMaterialTransparency(a, 0.25f);
  // The expected count of 1 spans both setters and this call, so a setter that sent its own update
  // would break the test.
  N3D_UpdateMaterial(a);
  EXPECT_EQ(a->diffuse[0], 1.0f);
  EXPECT_EQ(a->transparency, 0.25f);
  EXPECT_EQ(CountCalls("rec.so", "UpdateMaterial"), 1);
  // The count is 2 here, but the true argument overrides it and one release is enough to delete.
  EXPECT_TRUE(N3D_ReleaseMaterial(a, true));
  EXPECT_EQ(gMaterialPool.Count(), 0);
  EXPECT_EQ(CountCalls("rec.so", "DeleteMaterial"), 1);
}

using MaterialTest = EngineTest;

TEST_F(MaterialTest, AFreedMaterialIsNoLongerTheOneBeingDrawn) {
  N3D_MATERIAL templ = Template();
  N3D_MATERIAL *a = nullptr, *b = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&a, &templ, false));
  ASSERT_TRUE(N3D_CreateMaterial(&b, &templ, false));
  gCurrentMaterial = b;
  // Freeing a material that is not current must leave the current pointer alone; only freeing b
  // clears it.
  N3D_ReleaseMaterial(a, true);
  EXPECT_EQ(gCurrentMaterial, b);
  N3D_ReleaseMaterial(b, true);
  EXPECT_EQ(gCurrentMaterial, nullptr);
  ASSERT_TRUE(N3D_CreateMaterial(&a, &templ, false));
  gCurrentMaterial = a;
  N3D_ReleaseAllMaterials();
  EXPECT_EQ(gCurrentMaterial, nullptr);
}

TEST_F(MaterialTest, PrivateTemplatesAndPrivateMaterialsNeverShare) {
  N3D_MATERIAL templ = Template();
  N3D_MATERIAL* owned = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&owned, &templ, true));
  // An unshared material becomes private in place.
  EXPECT_EQ(N3D_MakeMaterialPrivate(owned), owned);
  EXPECT_TRUE(owned->flags & kMaterialPrivate);
  // The template itself is not private and matches in its values, so null here means the search
  // passes over private materials.
  EXPECT_EQ(N3D_FindSharedMaterial(&templ), nullptr);

  N3D_MATERIAL privateTempl = templ;
  privateTempl.flags |= kMaterialPrivate;
  N3D_MATERIAL *p1 = nullptr, *p2 = nullptr;
  N3D_CreateMaterial(&p1, &privateTempl, true);
  // Sharing is requested both times, yet the private flag in the template wins and each call makes
  // its own record.
  N3D_CreateMaterial(&p2, &privateTempl, true);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(p1->refCount, 1);
}

TEST_F(MaterialTest, ChangingASharedMaterialTakesAPrivateCopy) {
  N3D_MATERIAL templ = Template();
  N3D_MATERIAL *a = nullptr, *b = nullptr;
  N3D_CreateMaterial(&a, &templ, true);
  N3D_CreateMaterial(&b, &templ, true);
  // With two owners the change cannot be made in place, as it was for a count of 1, so a copy
  // comes back.
  N3D_MATERIAL* mine = N3D_MakeMaterialPrivate(b);
  ASSERT_NE(mine, a);
  EXPECT_EQ(a->refCount, 2);  // the shared one keeps its count and users
  EXPECT_EQ(mine->refCount, 1);
  EXPECT_TRUE(mine->flags & kMaterialPrivate);
  EXPECT_EQ(mine->specularLog2, 3);
  const float green[4] = {0, 1, 0, 1};
  N3D_SetMaterialColour(mine, green);
  EXPECT_EQ(a->diffuse[0], 0.5f);
  // The copy is never handed out by sharing.
  N3D_MATERIAL* c = nullptr;
  N3D_CreateMaterial(&c, &templ, true);
  EXPECT_EQ(c, a);
}

// The result is the logarithm rounded down: 65 lies between 64 and 128 and gives 6. Powers below 1
// give -1, and 1e12, nearly 2 to the 40th, stops at 32.
TEST(MaterialSpecular, Log2OfThePower) {
  const struct {
    float power;
    int32_t log2;
  } cases[] = {{0.0f, -1}, {0.5f, -1}, {1.0f, 0}, {1.99f, 0}, {3.0f, 1},
               {64.0f, 6}, {65.0f, 6}, {1e12f, 32}};
  for (const auto& c : cases) EXPECT_EQ(N3D_SpecularLog2(c.power), c.log2) << c.power;
}

}  // namespace
