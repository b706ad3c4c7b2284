/*
 * Exercises the object pools, then the order in which the engine tears its objects down. The first
 * three tests use no fixture; the last three run on the recording device, where two streams merge
 * into events_: device calls logged since Start, and marks left by the noted release steps and an
 * entity destructor. Each of those tests creates its objects, calls Start, runs one engine call,
 * marks the end and compares the whole list, so a missing, extra or misplaced step fails it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/pool.h"
#include "engine/texture.h"
#include "tests/engine/engine_fixture.h"

namespace {

// The lowest empty slot is filled first: a, b and c take 0, 1 and 2, removing a frees 0, and d
// goes there instead of to 3.
TEST(EnginePool, SlotsAreReusedAndTheMarkStaysTight) {
  N3D_POOL pool(8);
  int a, b, c, d;
  ASSERT_TRUE(pool.Add(&a));
  ASSERT_TRUE(pool.Add(&b));
  ASSERT_TRUE(pool.Add(&c));
  EXPECT_TRUE(pool.Remove(&a));
  EXPECT_EQ(pool.FirstFree(), 0);
  ASSERT_TRUE(pool.Add(&d));
  EXPECT_EQ(pool.IndexOf(&d), 0);
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.FirstFree(), 3);

  // Removing the highest shrinks the mark past every empty slot below it.
  EXPECT_TRUE(pool.Remove(&b));
  // Slot 1 is already empty when c leaves slot 2, so the mark falls from 3 to 1, just above d in
  // slot 0.
  EXPECT_TRUE(pool.Remove(&c));
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_EQ(pool.IndexOf(&a), -1);
  EXPECT_FALSE(pool.Remove(&a));
  EXPECT_EQ(pool.Count(), 1);
}

TEST(EnginePool, AFullPoolRefusesAndKeepsWhatItHolds) {
  // A pool made with 4 holds 3 objects, one fewer than its size.
  N3D_POOL pool(4);
  int objects[4];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.Add(&objects[i]));
  platform::DebugOutputSetQuiet(true);
  EXPECT_FALSE(pool.Add(&objects[3]));
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(pool.Used(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.IndexOf(&objects[i]), i);
  EXPECT_EQ(pool.IndexOf(&objects[3]), -1);
  // A freed slot takes an object again.
  EXPECT_TRUE(pool.Remove(&objects[1]));
  EXPECT_TRUE(pool.Add(&objects[3]));
  EXPECT_EQ(pool.IndexOf(&objects[3]), 1);
}

TEST(EnginePool, CreatorsFailCleanlyWhenTheirPoolIsFull) {
  platform::DebugOutputSetQuiet(true);
  N3D_ForgetDevice();
  N3D_ReleaseAll();
  N3D_MATERIAL templ = {};
  templ.flags = kMaterialPrivate;
  std::vector<N3D_MATERIAL*> made;
  N3D_MATERIAL* material = nullptr;
  while (N3D_CreateMaterial(&material, &templ, false)) made.push_back(material);
  // The loop ends only because the calls keep taking new slots; equal counts made and in use show
  // that no two of them shared a material.
  EXPECT_EQ(made.size(), 4095u);
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(gMaterialPool.Used(), 4095);
  N3D_ReleaseAll();
  EXPECT_EQ(gMaterialPool.Count(), 0);
  platform::DebugOutputSetQuiet(false);
}

// Release steps that note when they ran among the device's calls.
class ReleaseOrderTest;
// The step functions and NotedEntity's destructor are not handed the running test, so they reach
// it through this pointer.
ReleaseOrderTest* gTest = nullptr;

class ReleaseOrderTest : public EngineDeviceTest {
 protected:
  // Steps are cleared first because the base SetUp releases everything, and a noted step run then
  // would call through a null gTest.
  void SetUp() override {
    N3D_SetReleaseSteps(nullptr);
    EngineDeviceTest::SetUp();
    gTest = this;
  }
  // The steps go before gTest does, so a later release cannot call Mark through a null pointer.
  void TearDown() override {
    N3D_SetReleaseSteps(nullptr);
    gTest = nullptr;
    EngineDeviceTest::TearDown();
  }

 public:
  // The step's name after the device calls logged so far.
  void Mark(const char* step) {
    // Calls logged since the last mark go in ahead of the step, which keeps both in the order they
    // happened.
    size_t logged = Calls("rec.so").size();
    while (cursor_ < logged) events_.push_back(Calls("rec.so")[cursor_++]);
    events_.push_back(step);
  }
  // Skips the calls logged while the test was creating its objects.
  void Start() { cursor_ = Calls("rec.so").size(); }
  std::vector<std::string> events_;
  size_t cursor_ = 0;
};

const N3D_RELEASESTEPS kNotedSteps = {
    [] { gTest->Mark("particles and sprites"); }, [] { gTest->Mark("colliders"); },
    [] { gTest->Mark("viewports"); },             [] { gTest->Mark("triangle sets"); },
    [] { gTest->Mark("components"); },            [] { gTest->Mark("hierarchies"); },
    [] { gTest->Mark("particle tables"); },       [] { gTest->Mark("collision module"); },
    [] { gTest->Mark("effect slots"); }};

struct NotedEntity : N3D_ENTITY {
  ~NotedEntity() override { gTest->Mark("entity deleted"); }
};

TEST_F(ReleaseOrderTest, ReleaseAllRunsEveryStepInOrderAndResetsTheDeviceLast) {
  N3D_SetReleaseSteps(&kNotedSteps);
  auto* entity = new NotedEntity();
  ASSERT_TRUE(entity->Register());
  N3D_MATERIAL templ = {};
  N3D_MATERIAL* material = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, true));
  ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, true));  // two owners: still released
  N3D_TEXTURE* texture = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&texture, "t", 2, 2, nullptr, nullptr, 5, false));

  Start();
  EXPECT_TRUE(N3D_ReleaseAll());
  // Flushes the calls made after the final step, here Reset.
  Mark("end");
  // The two creates give one DeleteMaterial, since the second only added an owner.
  EXPECT_EQ(events_, (std::vector<std::string>{
                         "entity deleted", "particles and sprites", "colliders", "DeleteMaterial",
                         "viewports", "DeleteTexture", "triangle sets", "components",
                         "hierarchies", "particle tables", "collision module", "effect slots",
                         "Reset", "end"}));
  EXPECT_EQ(gEntityPool.Count(), 0);
  EXPECT_EQ(gMaterialPool.Count(), 0);
  EXPECT_EQ(gTexturePool.Count(), 0);
}

TEST_F(ReleaseOrderTest, TheSceneResetKeepsMaterialsAndTextures) {
  N3D_SetReleaseSteps(&kNotedSteps);
  auto* entity = new NotedEntity();
  ASSERT_TRUE(entity->Register());
  N3D_MATERIAL templ = {};
  N3D_MATERIAL* material = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, true));
  N3D_TEXTURE* texture = nullptr;
  ASSERT_TRUE(N3D_CreateTexture(&texture, "t", 2, 2, nullptr, nullptr, 5, false));

  Start();
  EXPECT_TRUE(N3D_ResetScene());
  Mark("end");
  // Compared with the full release, the viewport, triangle set, component and hierarchy steps are
  // absent, and the device gets no call at all.
  EXPECT_EQ(events_, (std::vector<std::string>{"entity deleted", "particles and sprites",
                                               "colliders", "particle tables", "collision module",
                                               "effect slots", "end"}));
  EXPECT_EQ(gMaterialPool.IndexOf(material), 0);
  EXPECT_EQ(gTexturePool.IndexOf(texture), 0);
  N3D_SetReleaseSteps(nullptr);
  N3D_ReleaseAll();
}

TEST_F(ReleaseOrderTest, ApplyingADisplayModeReleasesEngineObjects) {
  N3D_MATERIAL templ = {};
  N3D_MATERIAL* material = nullptr;
  ASSERT_TRUE(N3D_CreateMaterial(&material, &templ, false));
  N3D_DISPLAYMODE mode = GameMode();
  Start();
  EXPECT_TRUE(N3D_ApplyModeOptions(&mode));
  Mark("end");
  // The mask is replaced (the depth pair off, then on again) before the
  // release.
  EXPECT_EQ(events_, (std::vector<std::string>{"SetRenderOption 0x1 0", "SetRenderOption 0x2 0",
                                               "SetRenderOption 0x1 1", "SetRenderOption 0x2 1",
                                               "DeleteMaterial", "Reset", "end"}));
  EXPECT_EQ(gMaterialPool.Count(), 0);
}

}  // namespace
